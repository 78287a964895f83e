"""The binding layer's argument handling, as every callable of the module shows it."""

import array
import collections
import sys

import numpy
import pytest

import vastorin
from vastorin import _vastorin, bodies, saal
from vastorin.elements import CartesianVector
from vastorin.saal import astro_func_interface as astro
from vastorin.enums import SAALKeyMode, TimeSystem
from vastorin.time import TimeComponents, TimeSpan

from conftest import run_python


@pytest.mark.parametrize("call, message", [
    (lambda: TimeSpan.from_days(), "TimeSpan.from_days() missing 1 required positional argument: 'days'"),
    (lambda: TimeSpan.from_days(1, 2), "TimeSpan.from_days() takes 1 positional arguments but 2 were given"),
    (lambda: TimeSpan.from_days(1, days=2), "TimeSpan.from_days() got multiple values for argument 'days'"),
    (lambda: TimeSpan.from_days(hours=2), "TimeSpan.from_days() got an unexpected keyword argument 'hours'"),
    (lambda: TimeComponents(2024, 1), "TimeComponents.__new__() missing 4 required positional arguments: "
                                      "'day', 'hour', 'minute', and 'second'"),
    (lambda: TimeComponents(2024, 1, 1, 0), "TimeComponents.__new__() missing 2 required positional arguments: "
                                            "'minute' and 'second'"),
    (lambda: vastorin.set_thread_count(), "set_thread_count() missing 1 required positional argument: 'count'"),
    (lambda: saal.set_key_mode(key=1), "set_key_mode() got an unexpected keyword argument 'key'"),
    (lambda: saal.set_key_mode(1), "argument 'key_mode': 'int' object cannot be converted to 'SAALKeyMode'"),
    (lambda: saal.set_key_mode(TimeSystem.UTC), "argument 'key_mode': 'TimeSystem' object cannot be converted "
                                                "to 'SAALKeyMode'"),
    (lambda: TimeSpan.from_hours(None), "argument 'hours': must be real number, not NoneType"),
])
def test_argument_messages(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_keywords_fill_parameters_in_any_order():
    c = TimeComponents(second=1.5, minute=2, hour=3, day=4, month=5, year=2006)
    assert (c.year, c.month, c.day, c.hour, c.minute, c.second) == (2006, 5, 4, 3, 2, 1.5)
    assert TimeSpan.from_minutes(minutes=90).in_hours() == 1.5


def test_one_positional_argument_too_many_says_was():
    with pytest.raises(TypeError, match=r"^TimeSpan.in_days\(\) takes no arguments \(1 given\)$"):
        TimeSpan.from_days(1).in_days(2)
    with pytest.raises(TypeError, match=r"takes 1 positional arguments but 3 were given$"):
        TimeSpan.from_hours(1, 2, 3)


def test_conversion_type_error_is_wrapped_with_its_cause():
    with pytest.raises(TypeError) as info:
        TimeComponents(2024, "1", 1, 0, 0, 0.0)
    assert str(info.value).startswith("argument 'month': ")
    assert type(info.value.__cause__) is TypeError
    assert str(info.value) == "argument 'month': " + str(info.value.__cause__)


def test_other_conversion_errors_pass_through_unchanged():
    class Broken:
        def __float__(self):
            raise ValueError("no float here")

    with pytest.raises(ValueError, match="^no float here$"):
        TimeSpan.from_days(Broken())
    with pytest.raises(OverflowError) as info:
        vastorin.set_thread_count(-5)
    assert "argument" not in str(info.value)


def test_numbers_convert_through_their_protocols():
    class Days:
        def __float__(self):
            return 2.0

    class Index:
        def __index__(self):
            return 7

    assert TimeSpan.from_days(Days()).in_days() == 2.0
    assert TimeSpan.from_days(True).in_days() == 1.0
    assert TimeComponents(Index(), 1, 1, 0, 0, 0).year == 7


def test_static_methods_need_no_instance():
    assert bodies.Earth.get_equatorial_radius() == 6378.135
    assert bodies.Earth.get_ke() == 0.07436691613317342
    assert bodies.Earth.get_ke.__text_signature__ == "()"
    with pytest.raises(TypeError, match="^No constructor defined for Earth$"):
        bodies.Earth()


def test_key_mode_round_trip():
    assert saal.get_key_mode() == SAALKeyMode.DirectMemoryAccess
    try:
        assert saal.set_key_mode(SAALKeyMode.NoDuplicates) is None
        assert saal.get_key_mode() == SAALKeyMode.NoDuplicates
    finally:
        saal.set_key_mode(SAALKeyMode.DirectMemoryAccess)
    assert saal.get_key_mode() == SAALKeyMode.DirectMemoryAccess
    assert saal.set_key_mode.__text_signature__ == "(key_mode)"


# ---------------------------------------------------------------------------------------------
# Hostile arguments: sequences that lie about their length, change while they are read, or are
# text; keyword names that are not plain C strings.

POSITION = [7000.0, -1200.5, 300.25]


class Items:
    """A sequence whose __len__ says `length` and whose items run out after `count` (never,
    for None); without __len__ when `length` is None."""

    def __init__(self, length, count):
        self.length, self.count = length, count

    def __getitem__(self, index):
        if self.count is not None and index >= self.count:
            raise IndexError(index)
        return float(index)


class Sized(Items):
    def __len__(self):
        return self.length


class FailingLength(Items):
    def __len__(self):
        raise RuntimeError("no length")


@pytest.mark.parametrize("value, error, message", [
    ("abc", TypeError, "argument 'teme_pos': 'str' object cannot be converted to 'Sequence'"),
    (b"abc", TypeError, "argument 'teme_pos': 'bytes' object cannot be converted to 'Sequence'"),
    (bytearray(b"abc"), TypeError, "argument 'teme_pos': 'bytearray' object cannot be converted to 'Sequence'"),
    ({1.0, 2.0, 3.0}, TypeError, "argument 'teme_pos': 'set' object cannot be converted to 'Sequence'"),
    (iter(POSITION), TypeError, "argument 'teme_pos': 'list_iterator' object cannot be converted to 'Sequence'"),
    ([1.0, "x", 2.0], TypeError, "argument 'teme_pos': must be real number, not str"),
    ([1.0, b"x", 2.0], TypeError, "argument 'teme_pos': must be real number, not bytes"),
    # Sized: the length is refused before any item is read, whatever it claims.
    (range(3 * 10**7), ValueError, "expected a sequence of length 3 (got 30000000)"),
    (range(2**62), ValueError, f"expected a sequence of length 3 (got {2**62})"),
    (range(2**64), ValueError, "expected a sequence of length 3 (got more than 3)"),
    (Sized(sys.maxsize, None), ValueError, f"expected a sequence of length 3 (got {sys.maxsize})"),
    # A length that lies is found out by reading at most one item past three.
    (Sized(3, None), ValueError, "expected a sequence of length 3 (got more than 3)"),
    (Sized(3, 2), ValueError, "expected a sequence of length 3 (got 2)"),
    (Items(None, None), ValueError, "expected a sequence of length 3 (got more than 3)"),
    (Items(None, 1), ValueError, "expected a sequence of length 3 (got 1)"),
    (FailingLength(3, 3), RuntimeError, "no length"),
])
def test_fixed_length_sequence_refusals(value, error, message):
    with pytest.raises(error) as info:
        astro.theta_teme_to_lla(0.0, value)
    assert type(info.value) is error and str(info.value) == message


@pytest.mark.parametrize("value", [
    tuple(POSITION), array.array("d", POSITION), collections.deque(POSITION),
    Sized(3, 3), Items(None, 3), numpy.array(POSITION),
])
def test_fixed_length_sequences_of_any_kind(value):
    expected = Items(None, 3) if isinstance(value, Items) else POSITION
    assert astro.theta_teme_to_lla(0.0, value) == astro.theta_teme_to_lla(0.0, list(expected))


class Mutating(float):
    """A number whose conversion runs the caller's code on the list that holds it."""

    def __new__(cls, value, action):
        number = super().__new__(cls, value)
        number.action = action
        return number

    def __float__(self):
        self.action()
        return float(self.real)


class MutatingIndex:
    def __init__(self, value, action):
        self.value, self.action = value, action

    def __float__(self):
        self.action()
        return self.value


@pytest.mark.parametrize("mutate", [
    lambda items: items.clear(),
    lambda items: items.__delitem__(slice(1, None)),
    lambda items: items.extend([0.0] * 1000),
    lambda items: items.__setitem__(slice(None), [1.0]),
])
def test_a_list_changed_by_its_own_items_converts_as_it_was(mutate):
    # Every item is converted from the binding's own snapshot: what the caller's code does to
    # the list meanwhile neither reaches freed memory nor changes the values read.
    expected = astro.theta_teme_to_lla(0.0, POSITION)
    for position in range(3):
        items = list(POSITION)
        items[position] = MutatingIndex(POSITION[position], lambda: mutate(items))
        assert astro.theta_teme_to_lla(0.0, items) == expected
    items = list(POSITION)
    items[0] = MutatingIndex(POSITION[0], lambda: mutate(items))
    assert _vastorin._list_of_floats(items) == POSITION


def test_two_threads_sharing_a_list_never_crash():
    # One thread converts a shared list while another clears and refills it; before snapshots
    # this crashed within milliseconds. Each call either converts three numbers or refuses the
    # length; the process ends normally.
    result = run_python("""
        import sys, threading, time
        from vastorin.saal import astro_func_interface as astro
        from vastorin import _vastorin
        sys.setswitchinterval(1e-6)

        class Number:
            def __init__(self, value):
                self.value = value
            def __float__(self):
                return self.value

        shared = [Number(7000.0), Number(1.0), Number(2.0)]
        stop = time.monotonic() + 1.5
        outcomes = set()

        def convert():
            while time.monotonic() < stop:
                try:
                    astro.theta_teme_to_lla(0.0, shared)
                    _vastorin._list_of_floats(shared)
                    outcomes.add("converted")
                except ValueError:
                    outcomes.add("refused")

        worker = threading.Thread(target=convert)
        worker.start()
        while time.monotonic() < stop:
            shared.clear()
            shared.extend([Number(7000.0), Number(1.0), Number(2.0)])
        worker.join()
        print(sorted(outcomes))
    """)
    assert result.returncode == 0, result.stderr
    assert "converted" in result.stdout


@pytest.mark.parametrize("value, error, message", [
    ("abc", TypeError, "argument 'values': Can't extract `str` to `Vec`"),
    (b"abc", TypeError, "argument 'values': Can't extract `bytes` to `Vec`"),
    (bytearray(b"abc"), TypeError, "argument 'values': Can't extract `bytearray` to `Vec`"),
    (5, TypeError, "argument 'values': 'int' object cannot be converted to 'Sequence'"),
    (iter(POSITION), TypeError, "argument 'values': 'list_iterator' object cannot be converted to 'Sequence'"),
    ([1.0, "x"], TypeError, "argument 'values': must be real number, not str"),
    (FailingLength(3, 3), None, [0.0, 1.0, 2.0]),
    # A list is as long as the items it yields, whatever __len__ claims: no MemoryError.
    (Sized(sys.maxsize, 2), None, [0.0, 1.0]),
    (Sized(0, 3), None, [0.0, 1.0, 2.0]),
    (range(5), None, [0.0, 1.0, 2.0, 3.0, 4.0]),
    ((), None, []),
])
def test_list_conversions(value, error, message):
    if error is None:
        assert _vastorin._list_of_floats(value) == message
        return
    with pytest.raises(error) as info:
        _vastorin._list_of_floats(value)
    assert str(info.value) == message


def test_a_list_of_bound_objects_refuses_other_items_by_name():
    assert _vastorin._list_of_vectors([CartesianVector(1, 2, 3)] * 4) == 4
    with pytest.raises(TypeError, match="^argument 'vectors': 'float' object cannot be converted to "
                                        "'CartesianVector'$"):
        _vastorin._list_of_vectors([CartesianVector(1, 2, 3), 1.0])


@pytest.mark.parametrize("call, name", [
    (lambda kw: CartesianVector(1.0, 2.0, **kw), "CartesianVector.__new__()"),
    (lambda kw: TimeSpan.from_days(**kw), "TimeSpan.from_days()"),
])
@pytest.mark.parametrize("keyword", ["z\x00anything", "days\x00", "\x00", "z\ud800", "\udcff", "\u00e9t\u00e9"])
def test_keyword_names_are_compared_whole(call, name, keyword):
    with pytest.raises(TypeError) as info:
        call({keyword: 3.0})
    assert str(info.value) == f"{name} got an unexpected keyword argument '{keyword}'"


def test_keyword_names_that_match_fill_their_parameter():
    class Name(str):
        pass

    assert CartesianVector(1.0, 2.0, **{Name("z"): 3.0}).z == 3.0
    assert TimeSpan.from_days(**{"da" + "ys": 2.0}).in_days() == 2.0
