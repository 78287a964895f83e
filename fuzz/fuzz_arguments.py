"""The binding layer's argument conversion, fed hostile objects.

Each input picks one callable (a function, a static or bound method, a constructor or an
attribute) of a representative set that covers every kind of parameter the binding converts
(double, signed and unsigned integers, bool, str, optional, enumerations, bound classes,
fixed-length sequences, lists), and builds each argument from the input bytes: plain values
of the right or the wrong type, huge integers, text and bytes, and objects whose __float__,
__index__, __len__, __iter__ or __getitem__ raise, lie or change the list that holds them.
Arguments go by position or by keyword, with keyword names that may hold a NUL or a lone
surrogate.

A call may succeed or raise what argument conversion raises (TypeError, ValueError,
OverflowError) or what a hostile object raised itself; anything else is a fault, and so is a
crash, a hang, a MemoryError, or a result that differs from the one computed from the values
the binding saw.
"""
import math
import sys

import atheris

with atheris.instrument_imports():
    from vastorin import _vastorin
    from vastorin.elements import (TLE, CartesianState, CartesianVector, KeplerianElements, SphericalVector,
                                   TopocentricElements)
    from vastorin.enums import KeplerianType, ReferenceFrame, TimeSystem
    from vastorin.exceptions import InternalError
    from vastorin.saal import astro_func_interface as astro
    from vastorin.saal import time_func_interface as tfi
    from vastorin.time import Epoch, TimeComponents, TimeSpan

from common import run


class Hostile(Exception):
    """Raised by the hostile objects themselves; passes through the binding unchanged."""


ISS_LINES = ("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
             "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537")
EPOCH = Epoch.from_days_since_1950(27000.5, TimeSystem.UTC)
VECTOR = CartesianVector(7000.0, 100.0, -50.0)
STATE = CartesianState(EPOCH, VECTOR, CartesianVector(0.1, 7.5, 0.2), ReferenceFrame.TEME)
TEXTS = ["", "abc", "2023-09-01T12:34:56.789", "\x00", "a\x00b", "\ud800", "\u00e9t\u00e9",
         ISS_LINES[0], ISS_LINES[1], "0 ISS (ZARYA)", "x" * 600]
FLOATS = [0.0, -0.0, 1.0, -1.0, 1.5, 7000.0, 1e300, -1e300, 5e-324, math.inf, -math.inf, math.nan]
INTS = [0, 1, -1, 7, 2023, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**32, 2**63 - 1, 2**63, 2**64,
        -2**63 - 1, 10**30, -10**30]


class Number:
    """A number by protocol: __float__ and __index__ return, raise, lie or run an action."""

    def __init__(self, value, mode, action=None):
        self.value, self.mode, self.action = value, mode, action

    def _run(self):
        if self.action is not None:
            self.action()
        if self.mode == "raise":
            raise Hostile("number")
        if self.mode == "type":
            raise TypeError("not a number after all")

    def __float__(self):
        self._run()
        return self.value if self.mode != "lie" else "not a float"

    def __index__(self):
        self._run()
        return int(self.value) if self.mode != "lie" else 1.5


class Sequence:
    """A sequence whose __len__ and items are chosen by the input; it may mutate its own items
    or raise while it is read."""

    def __init__(self, items, length, mode):
        self.items, self.length, self.mode = items, length, mode

    def __len__(self):
        if self.mode == "len-raise":
            raise Hostile("len")
        if self.mode == "len-type":
            return "three"
        return self.length

    def __getitem__(self, index):
        if self.mode == "getitem-raise" and index == 1:
            raise Hostile("getitem")
        if self.mode == "endless":
            return 1.0
        if self.mode == "shrink":
            self.items.clear()
        if index >= len(self.items):
            raise IndexError(index)
        return self.items[index]


class Iterable(Sequence):
    def __iter__(self):
        if self.mode == "iter-raise":
            raise Hostile("iter")
        if self.mode == "iter-none":
            return None
        return iter(list(self.items) + ([1.0] * 5 if self.mode == "endless" else []))


class Value:
    """Builds one argument from the input."""

    def __init__(self, fdp):
        self.fdp = fdp

    def choice(self, options):
        return options[self.fdp.ConsumeIntInRange(0, len(options) - 1)]

    def number(self, integer):
        kind = self.fdp.ConsumeIntInRange(0, 5)
        if kind == 0:
            return self.choice(INTS) if integer else self.choice(FLOATS)
        if kind == 1:
            return self.fdp.ConsumeInt(8) if integer else self.fdp.ConsumeRegularFloat()
        if kind == 2:
            return self.fdp.ConsumeBool()
        if kind == 3:
            return Number(self.choice(FLOATS[:6]), self.choice(["ok", "raise", "type", "lie"]))
        if kind == 4:
            return self.choice(INTS) if not integer else self.choice(FLOATS)
        return self.other()

    def other(self):
        return self.choice([None, "1.0", b"1.0", bytearray(b"12"), [1.0], (), {}, object(), EPOCH, VECTOR,
                            TimeSystem.UTC, ReferenceFrame.J2000, 1j, Hostile, sys.maxsize, -sys.maxsize])

    def text(self):
        kind = self.fdp.ConsumeIntInRange(0, 3)
        if kind == 0:
            return self.choice(TEXTS)
        if kind == 1:
            return self.fdp.ConsumeUnicodeNoSurrogates(self.fdp.ConsumeIntInRange(0, 80))
        if kind == 2:
            return self.fdp.ConsumeBytes(self.fdp.ConsumeIntInRange(0, 20))
        return self.other()

    def sequence(self, item, length, fixed=True):
        count = self.choice([length, length, length - 1, length + 1, 0, 100])
        items = [item() for _ in range(max(count, 0))]
        kind = self.fdp.ConsumeIntInRange(0, 9)
        if kind <= 2:
            holder = items
            self.mutate_through_items(holder)
            return holder
        if kind == 3:
            return tuple(items)
        if kind == 4:
            # Ranges too long to read are refused by length where the length is fixed; a list
            # of them is as long in Python.
            huge = [range(3 * 10**7), range(2**62), range(2**64)] if fixed else [range(5)]
            return self.choice(["abc", b"abc", bytearray(b"abc"), iter(items), set(), {1: 2}, 5, None, *huge])
        claimed = self.choice([len(items), length, sys.maxsize, 2**40, 0, -1])
        # An endless sequence is a fault only where a fixed length is expected: a list of it
        # is endless in Python too.
        mode = self.choice(["plain", "len-raise", "len-type", "getitem-raise", "shrink", "iter-raise",
                            "iter-none"] + (["endless"] if fixed else []))
        cls = Iterable if kind >= 8 else Sequence
        return cls(items, claimed, mode)

    def mutate_through_items(self, holder):
        """Lets one item of the list change the list while it is converted."""
        if not holder or not self.fdp.ConsumeBool():
            return
        action = self.choice([holder.clear, lambda: holder.__delitem__(slice(1, None)),
                              lambda: holder.extend([0.0] * 50), lambda: holder.reverse(),
                              lambda: holder.__setitem__(slice(None), [Number(2.0, "ok")])])
        position = self.fdp.ConsumeIntInRange(0, len(holder) - 1)
        original = holder[position]
        holder[position] = Number(original if isinstance(original, float) else 1.0, "ok", action)

    def keyword_name(self, names):
        kind = self.fdp.ConsumeIntInRange(0, 7)
        if kind <= 3 or not names:
            return names[kind % len(names)] if names else "x"
        name = self.choice(names)
        return self.choice([name + "\x00", name + "\x00tail", "\x00" + name, name[:-1], name + "\ud800",
                            "\udcff", name.upper(), name + "\u00e9"])


# Kinds of argument; each builds a value from the input.
def double(v): return v.number(False)
def integer(v): return v.number(True)
def text(v): return v.text()
def epoch(v): return v.choice([EPOCH, EPOCH, TimeSpan.from_days(1.0), 27000.5, None, VECTOR])
def vector(v): return v.choice([VECTOR, VECTOR, STATE, (1.0, 2.0, 3.0), None, Number(1.0, "ok")])
def system(v): return v.choice([TimeSystem.UTC, TimeSystem.TAI, ReferenceFrame.TEME, 0, 1, "UTC", None])
def frame(v): return v.choice([ReferenceFrame.TEME, ReferenceFrame.J2000, ReferenceFrame.EFG,
                               ReferenceFrame.ECR, TimeSystem.UTC, 2, None])
def kind(v): return v.choice([KeplerianType.MeanKozaiGP, KeplerianType.Osculating, 0, None])
def three(v): return v.sequence(lambda: v.number(False), 3)
def floats(v): return v.sequence(lambda: v.number(False), v.fdp.ConsumeIntInRange(0, 4), fixed=False)
def vectors(v): return v.sequence(lambda: vector(v), v.fdp.ConsumeIntInRange(0, 4), fixed=False)
def boolean(v): return v.choice([True, False, 0, 1, None, Number(1.0, "ok"), "True"])
def line(v): return v.choice([*ISS_LINES, "0 ISS (ZARYA)", None, ISS_LINES[0].encode(), Number(1.0, "ok"), 5])
def maybe_double(v): return None if v.fdp.ConsumeBool() else v.number(False)


def setter(cls_value, name):
    def assign(value):
        target = cls_value()
        setattr(target, name, value)
        return getattr(target, name)
    return assign


def deleter(cls_value, name):
    def remove():
        try:
            delattr(cls_value(), name)
        except AttributeError as error:
            assert str(error) == "can't delete attribute", error
            return
        raise AssertionError(f"{name} was deleted")
    return remove


# (callable, parameter names, kinds, number of required parameters, whether the result is
# a pure function of the numbers given, so that it can be checked against a plain list)
TARGETS = [
    (TimeSpan.from_days, ["days"], [double], 1, False),
    (Epoch.from_days_since_1950, ["days_since_1950", "time_system"], [double, system], 2, False),
    (Epoch.from_iso, ["iso", "time_system"], [text, system], 2, False),
    (EPOCH.to_system, ["time_system"], [system], 1, False),
    (TimeComponents, ["year", "month", "day", "hour", "minute", "second"],
     [integer, integer, integer, integer, integer, double], 6, False),
    (TimeComponents.from_iso, ["iso"], [text], 1, False),
    (tfi.ymd_components_to_ds50, ["year", "month", "day", "hour", "minute", "second"],
     [integer, integer, integer, integer, integer, double], 6, False),
    (tfi.ds50_utc_to_ut1, ["ds50_utc"], [double], 1, False),
    (CartesianVector, ["x", "y", "z"], [double, double, double], 3, False),
    (VECTOR.dot, ["other"], [vector], 1, False),
    (CartesianState, ["epoch", "position", "velocity", "frame"], [epoch, vector, vector, frame], 4, False),
    (STATE.to_frame, ["frame"], [frame], 1, False),
    (KeplerianElements(7000.0, 0.001, 51.6, 10.0, 20.0, 30.0).get_mean_motion, ["element_type"], [kind], 1,
     False),
    (astro.theta_teme_to_lla, ["theta", "teme_pos"], [double, three], 2, True),
    (astro.teme_to_topo, ["theta", "lat", "sen_pos", "sat_pos", "sat_vel"],
     [double, double, three, three, three], 5, True),
    (astro.mean_motion_to_sma, ["mean_motion"], [double], 1, True),
    (astro.topo_date_to_equinox, ["yr_of_equinox", "ds50utc", "ra", "dec"], [integer, double, double, double],
     4, False),
    # The lines themselves are fixed: the harness for TLE text fuzzes their content.
    (TLE.from_lines, ["line_1", "line_2", "line_3"], [line, line, line], 2, False),
    (_vastorin._list_of_floats, ["values"], [floats], 1, True),
    (_vastorin._list_of_vectors, ["vectors"], [vectors], 1, False),
    (_vastorin._scalars, ["flag", "count", "key", "offset", "value"],
     [boolean, integer, integer, integer, maybe_double], 4, False),
    (setter(lambda: SphericalVector(1.0, 2.0, 3.0), "range"), ["value"], [double], 1, False),
    (setter(lambda: TimeComponents(2023, 1, 2, 3, 4, 5.0), "month"), ["value"], [integer], 1, False),
    (setter(lambda: TopocentricElements(1.0, 2.0), "declination"), ["value"], [double], 1, False),
    (deleter(lambda: SphericalVector(1.0, 2.0, 3.0), "range"), [], [], 0, False),
]

PASSED = (TypeError, ValueError, OverflowError, Hostile)


def seeds():
    return [bytes([i]) * 64 for i in range(len(TARGETS))] + [bytes(range(256))]


def plain(value):
    """The list the binding is expected to have seen for a value that converts."""
    if isinstance(value, list):
        return [plain(x) for x in value]
    if isinstance(value, Number):
        return float(value.value)
    return value


def one_input(data: bytes) -> None:
    fdp = atheris.FuzzedDataProvider(data)
    v = Value(fdp)
    function, names, kinds, required, pure = TARGETS[fdp.ConsumeIntInRange(0, len(TARGETS) - 1)]
    count = fdp.ConsumeIntInRange(max(required - 1, 0), len(names) + 1)
    values = [kinds[i % len(kinds)](v) if kinds else None for i in range(count)]
    snapshot = [plain(x) if isinstance(x, list) else x for x in values]
    positional = fdp.ConsumeIntInRange(0, count)
    args = values[:positional]
    kwargs = {}
    for i in range(positional, count):
        kwargs[v.keyword_name(names) if i >= len(names) or fdp.ConsumeBool() else names[i]] = values[i]
    try:
        result = function(*args, **kwargs)
    except PASSED as error:
        check_message(error, names, kwargs)
        return
    except RuntimeError as error:
        # Only time-system conversions the system does not support fail this way here.
        assert function is EPOCH.to_system, (function, error)
        return
    except InternalError as error:
        # Unreadable ISO text or TLE lines, and text holding a NUL where a C string is needed.
        assert function in (Epoch.from_iso, TimeComponents.from_iso, TLE.from_lines), (function, error)
        return
    if pure and not kwargs and all(isinstance(x, (float, int, list, tuple)) for x in snapshot):
        try:
            again = function(*snapshot)
        except PASSED:
            again = None
        if again is not None:
            assert same(result, again), (function, snapshot, result, again)


def same(a, b):
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return a == b


def check_message(error, names, kwargs):
    """An unknown keyword is named whole in the message."""
    text = str(error)
    if "unexpected keyword argument" in text:
        assert isinstance(error, TypeError)
        assert any(text.endswith(f"unexpected keyword argument '{k}'") for k in kwargs if k not in names), text


if __name__ == "__main__":
    run("arguments", seeds, one_input)
