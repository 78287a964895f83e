"""Ephemerides held in the engine's external-ephemeris store: registration, lookups, the line
written on a failed lookup, and the release of every registration."""

import pytest

from vastorin import _vastorin
from vastorin.elements import CartesianState, CartesianVector, Ephemeris
from vastorin.enums import ReferenceFrame, TimeSystem
from vastorin.exceptions import InternalError
from vastorin.time import Epoch

from conftest import run_python

# 2024-03-05 07:08:09.250 UTC as days since 1950 (MJD 60374 - 33281 = 27093).
DAY = 27093.0 + (7 * 3600 + 8 * 60 + 9.25) / 86400.0


def state(days, x=7000.0, frame=ReferenceFrame.TEME, system=TimeSystem.UTC):
    """A circular-ish state whose position moves with time, so that samples differ."""
    return CartesianState(Epoch.from_days_since_1950(days, system), CartesianVector(x + 10.0 * (days - DAY), 0.0, 0.0),
                          CartesianVector(0.0, 7.5, 0.1), frame)


def components(vector):
    return (vector.x, vector.y, vector.z)


def test_new_ephemeris_holds_its_first_state_under_its_own_key():
    ephemerides = [Ephemeris(text, state(DAY)) for text in ("", "sat", "ünïcode id")]
    assert [e.number_of_states for e in ephemerides] == [1, 1, 1]
    assert [e.satellite_id for e in ephemerides] == ["", "sat", "ünïcode id"]
    assert len({e.key for e in ephemerides}) == 3


def test_stored_states_come_back_exactly_labelled_teme_with_the_given_epoch():
    ephemeris = Ephemeris("sat", state(DAY, frame=ReferenceFrame.J2000))
    for k in range(1, 5):
        ephemeris.add_state(state(DAY + k / 144.0, frame=ReferenceFrame.J2000))
    assert ephemeris.number_of_states == 5
    # A TAI epoch is looked up with its day count taken as UTC and keeps its own system.
    epoch = Epoch.from_days_since_1950(DAY + 2 / 144.0, TimeSystem.TAI)
    found = ephemeris.get_state_at_epoch(epoch)
    assert found.get_frame() == ReferenceFrame.TEME
    assert (found.epoch.days_since_1950, found.epoch.time_system) == (DAY + 2 / 144.0, TimeSystem.TAI)
    expected = state(DAY + 2 / 144.0)
    assert components(found.position) == components(expected.position)
    assert components(found.velocity) == components(expected.velocity)


def test_states_added_out_of_order_are_kept_in_time_order():
    ephemeris = Ephemeris("sat", state(DAY + 2 / 144.0))
    ephemeris.add_state(state(DAY))
    ephemeris.add_state(state(DAY + 1 / 144.0))
    assert ephemeris.number_of_states == 3
    assert ephemeris.get_state_at_epoch(Epoch.from_days_since_1950(DAY, TimeSystem.UTC)).position.x == 7000.0


def test_a_refused_state_is_an_internal_error_and_earlier_states_stay():
    ephemeris = Ephemeris("sat", state(DAY))
    with pytest.raises(InternalError, match="."):
        ephemeris.add_state(state(DAY))
    with pytest.raises(InternalError):
        ephemeris.add_state(CartesianState(Epoch.from_days_since_1950(DAY + 1, TimeSystem.UTC),
                                           CartesianVector(float("nan"), 0.0, 0.0), CartesianVector(0.0, 7.5, 0.0),
                                           ReferenceFrame.TEME))
    assert ephemeris.number_of_states == 1


def test_a_refused_first_state_makes_no_object_and_keeps_no_registration():
    before = _vastorin._ephemeris_key_count()
    bad = CartesianState(Epoch.from_days_since_1950(DAY, TimeSystem.UTC), CartesianVector(float("inf"), 0.0, 0.0),
                         CartesianVector(0.0, 7.5, 0.0), ReferenceFrame.TEME)
    with pytest.raises(InternalError):
        Ephemeris("sat", bad)
    assert _vastorin._ephemeris_key_count() == before


def test_a_failed_lookup_prints_one_line_and_answers_none(capfd):
    ephemeris = Ephemeris("sat", state(DAY - 1.0))
    ephemeris.add_state(state(DAY - 0.5))
    assert ephemeris.get_state_at_epoch(Epoch.from_days_since_1950(DAY, TimeSystem.TAI)) is None
    out = capfd.readouterr().out
    assert out.startswith("Error getting state at epoch 2024-03-05T07:08:09.250: ")
    assert out.endswith("\n") and out.count("\n") == 1 and len(out) > len("Error getting state at epoch 2024-03-05T07:08:09.250: \n")


def test_the_failed_lookup_line_is_flushed_at_once_into_a_pipe():
    # os._exit skips every flush at exit: the line must already have left the process.
    result = run_python("""
        import os
        from vastorin.elements import CartesianState, CartesianVector, Ephemeris
        from vastorin.enums import ReferenceFrame, TimeSystem
        from vastorin.time import Epoch
        first = CartesianState(Epoch.from_days_since_1950(27093.0, TimeSystem.UTC), CartesianVector(7000.0, 0.0, 0.0),
                               CartesianVector(0.0, 7.5, 0.0), ReferenceFrame.TEME)
        Ephemeris("sat", first).get_state_at_epoch(Epoch.from_days_since_1950(27094.5, TimeSystem.UTC))
        os._exit(0)
    """)
    assert result.stdout.startswith("Error getting state at epoch 2024-03-06T12:00:00.000: ")


def test_arguments_of_the_wrong_type_name_the_parameter():
    with pytest.raises(TypeError, match="state"):
        Ephemeris("sat", 1.0)
    with pytest.raises(TypeError, match="satellite_id"):
        Ephemeris(None, state(DAY))
    with pytest.raises(TypeError, match="epoch"):
        Ephemeris("sat", state(DAY)).get_state_at_epoch(DAY)


def test_ten_thousand_ephemerides_leave_no_registration_behind():
    before = _vastorin._ephemeris_key_count()
    kept = [Ephemeris("sat", state(DAY)) for _ in range(10_000)]
    assert _vastorin._ephemeris_key_count() == before + 10_000
    del kept
    assert _vastorin._ephemeris_key_count() == before
