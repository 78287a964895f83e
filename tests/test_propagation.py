"""Force properties and SGP4 propagation, against python sgp4 as the reference."""

import math
from fractions import Fraction

import erfa
import pytest
from sgp4.api import WGS72, Satrec

from vastorin import _vastorin
from vastorin.elements import KeplerianElements, TLE
from vastorin.enums import KeplerianType, ReferenceFrame, TimeSystem
from vastorin.propagation import (
    ForceProperties,
    InertialPropagator,
    SGP4Output,
    b_star_to_drag_coefficient,
    drag_coefficient_to_b_star,
)
from vastorin.time import Epoch

from conftest import run_python
from tle_data import three_line_sets, verification_cases

ISS = ("1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
       "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010")


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def exact_epoch_ds50(line_1: str) -> float:
    """The epoch of the text as the double nearest to its exact day count since 1950 January 0."""
    year = int(line_1[18:20])
    year += 2000 if year < 57 else 1900
    first_of_january = int(erfa.cal2jd(year, 1, 1)[1]) - 33281  # ds50 = MJD - 33281
    return float(first_of_january - 1 + Fraction(line_1[20:32].strip()))


def reference_satellite(line_1: str, line_2: str) -> Satrec:
    """python sgp4 initialised in the AFSPC-compatible mode with WGS-72 from its own reading of
    the lines, at the exact epoch of the text: python's twoline2rv splits the day into hours,
    minutes and seconds and lands up to some 20 microseconds off for some sets, which moves the
    near-parabolic verification case 23333 by 4 mm at its epoch."""
    parsed = Satrec.twoline2rv(line_1, line_2, WGS72)
    sat = Satrec()
    sat.sgp4init(WGS72, "a", parsed.satnum, exact_epoch_ds50(line_1), parsed.bstar,
                 parsed.ndot, parsed.nddot, parsed.ecco, parsed.argpo, parsed.inclo, parsed.mo, parsed.no_kozai,
                 parsed.nodeo)
    return sat


# ---------------------------------------------------------------------------------------------
# Force properties

def test_force_properties_terms():
    fp = ForceProperties(0.03, 1.0, 0.01, 1.0, 1.0, 0.0, 0.0)
    assert (fp.drag_term, fp.srp_term, fp.b_star) == (0.01, 0.03, 0.01 / 12.741621)
    fp.mass = 2.0
    assert (fp.drag_term, fp.srp_term) == (1.0 / 2.0 * 0.01, 1.0 / 2.0 * 0.03)
    fp.srp_area = 2.0
    assert fp.srp_term == 2.0 / 2.0 * 0.03
    with pytest.raises(AttributeError):
        fp.srp_area  # noqa: B018 - write-only
    fp.mass = 0.0
    assert math.isinf(fp.drag_term)
    fp.drag_area = 0.0
    assert math.isnan(fp.drag_term)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del fp.mass
    with pytest.raises(TypeError, match="^argument 'mass': "):
        ForceProperties(0, 1, 0, 1, "1", 0, 0)


def test_b_star_conversions():
    assert b_star_to_drag_coefficient(1e-4) == 1e-4 * 12.741621
    assert drag_coefficient_to_b_star(0.5) == 0.5 / 12.741621
    for x in (1e-4, -3.2e-5, 0.0):
        assert drag_coefficient_to_b_star(b_star_to_drag_coefficient(x)) == pytest.approx(x, rel=1e-15)
    assert b_star_to_drag_coefficient.__text_signature__ == "(b_star)"


# ---------------------------------------------------------------------------------------------
# The propagator

def test_propagator_owns_a_copy_of_the_record():
    tle = TLE.from_lines(*ISS)
    before = _vastorin._engine_key_counts()
    propagator = InertialPropagator.from_tle(tle)
    assert _vastorin._engine_key_counts() == (before[0] + 1, before[1] + 1)
    assert tle.mean_motion == pytest.approx(15.50207987, abs=1e-12)  # still usable
    ks = propagator.keplerian_state
    assert ks.epoch == tle.epoch and ks.type == KeplerianType.MeanKozaiGP and ks.mean_motion == pytest.approx(15.50207987)
    assert propagator.force_properties.b_star == pytest.approx(0.22936e-3, rel=1e-15)
    del propagator
    assert _vastorin._engine_key_counts() == before


def test_states_at_epoch():
    tle = TLE.from_lines(*ISS)
    propagator = InertialPropagator.from_tle(tle)
    tai = Epoch.from_days_since_1950(tle.epoch.days_since_1950, TimeSystem.TAI)
    state = propagator.get_cartesian_state_at_epoch(tai)
    assert state.epoch == tai and state.get_frame() == ReferenceFrame.TEME
    error, r, v = reference_satellite(*ISS).sgp4_tsince(0.0)
    assert [state.position.x, state.position.y, state.position.z] == pytest.approx(r, abs=1e-6)
    assert [state.velocity.x, state.velocity.y, state.velocity.z] == pytest.approx(v, abs=1e-9)
    # The two-body state of the mean elements is not the SGP4 state.
    assert tle.cartesian_state.position.distance(state.position) > 1.0

    later = utc(tle.epoch.days_since_1950 + 1.0)
    mean = propagator.get_keplerian_state_at_epoch(later)
    assert mean.type == KeplerianType.MeanKozaiGP and mean.frame == ReferenceFrame.TEME and mean.epoch == later
    assert mean.eccentricity == pytest.approx(tle.eccentricity, abs=1e-4)
    assert mean.inclination == pytest.approx(tle.inclination, abs=0.01)
    assert propagator.keplerian_state.epoch == tle.epoch


def test_failed_propagation_answers_none():
    propagator = InertialPropagator.from_tle(TLE.from_lines(*ISS))
    far = utc(propagator.keplerian_state.epoch.days_since_1950 + 3000.0)  # long decayed
    assert propagator.get_cartesian_state_at_epoch(far) is None
    assert propagator.get_keplerian_state_at_epoch(far) is None
    assert propagator.get_cartesian_state_at_epoch(propagator.keplerian_state.epoch) is not None


def test_propagator_interface():
    with pytest.raises(TypeError, match="^No constructor defined for InertialPropagator$"):
        InertialPropagator()
    with pytest.raises(TypeError, match="^No constructor defined for SGP4Output$"):
        SGP4Output()
    with pytest.raises(TypeError, match="^argument 'tle': 'str' object cannot be converted to 'TLE'$"):
        InertialPropagator.from_tle("1 25544U")
    propagator = InertialPropagator.from_tle(TLE.from_lines(*ISS))
    with pytest.raises(TypeError, match="^argument 'epoch': "):
        propagator.get_cartesian_state_at_epoch(27000.0)
    assert InertialPropagator.get_cartesian_state_at_epoch.__text_signature__ == "($self, epoch)"


# ---------------------------------------------------------------------------------------------
# SGP4 against python sgp4: 1 mm and 1 mm/s

def compare_at(propagator, epoch_days, reference, tsince_minutes):
    """Propagates both at the same instant; the reference gets the minutes our day count stands
    for, so that the comparison is not blurred by the resolution of a day count."""
    t = epoch_days + tsince_minutes / 1440.0
    state = propagator.get_cartesian_state_at_epoch(utc(t))
    error, r, v = reference.sgp4_tsince((t - epoch_days) * 1440.0)
    return state, error, r, v


@pytest.mark.parametrize("case", verification_cases())
def test_verification_set(case):
    line_1, line_2, start, stop, step = case
    reference = reference_satellite(line_1, line_2)
    tle = TLE.from_lines(line_1, line_2)
    propagator = InertialPropagator.from_tle(tle)
    epoch_days = tle.epoch.days_since_1950
    minutes = start
    checked = 0
    while minutes <= stop + 1e-9:
        state, error, r, v = compare_at(propagator, epoch_days, reference, minutes)
        if error:
            assert state is None, f"python sgp4 fails with error {error} at {minutes} min; we propagate"
        else:
            assert state is not None, f"we fail at {minutes} min; python sgp4 does not"
            assert [state.position.x, state.position.y, state.position.z] == pytest.approx(r, abs=1e-6)
            assert [state.velocity.x, state.velocity.y, state.velocity.z] == pytest.approx(v, abs=1e-6)
            checked += 1
        minutes += step
    assert checked > 0 or reference.error != 0


def test_whole_catalog_from_minus_three_to_plus_three_days():
    # A state ten times farther out than the set's apoapsis means SGP4's drag polynomial has
    # blown up (one re-entering set with a B* of 1.7 reaches 1e9 km three days back); there the
    # polynomial amplifies the last bit of the mean motion, which the record derives from its
    # semi-major axis, by ten orders of magnitude, and only success or failure is compared.
    sets = three_line_sets("catalog_3le_2023-09.txt")
    failures, blown_up = [], []
    for _, line_1, line_2 in sets:
        reference = reference_satellite(line_1, line_2)
        tle = TLE.from_lines(line_1, line_2)
        propagator = InertialPropagator.from_tle(tle)
        apoapsis = propagator.keplerian_state.apoapsis
        epoch_days = tle.epoch.days_since_1950
        for k in range(-12, 13):
            state, error, r, v = compare_at(propagator, epoch_days, reference, k * 360.0)
            assert (state is None) == (error != 0), (line_1, k)
            if state is None:
                continue
            if math.dist(r, (0, 0, 0)) > 10 * apoapsis:
                blown_up.append(line_1[2:7])
                continue
            position = (state.position.x, state.position.y, state.position.z)
            velocity = (state.velocity.x, state.velocity.y, state.velocity.z)
            if max(map(abs, (a - b for a, b in zip(position, r)))) > 1e-6 or \
                    max(map(abs, (a - b for a, b in zip(velocity, v)))) > 1e-6:
                failures.append((line_1, k))
    assert failures == []
    assert set(blown_up) <= {"55740"}




# ---------------------------------------------------------------------------------------------
# Stepping, cloning and re-epoching (through the private hooks until satellites expose them)

from vastorin.elements import KeplerianState  # noqa: E402
from vastorin.enums import Classification  # noqa: E402


def position(state):
    return (state.position.x, state.position.y, state.position.z)


def test_step_to_epoch_replaces_the_record():
    tle = TLE.from_lines("0 ISS (ZARYA)", *ISS)
    propagator = InertialPropagator.from_tle(tle)
    before = _vastorin._engine_key_counts()
    new_epoch = tle.epoch.days_since_1950 + 0.5
    expected = propagator.get_cartesian_state_at_epoch(utc(new_epoch))
    _vastorin._step_to_epoch(propagator, new_epoch)
    assert _vastorin._engine_key_counts() == before  # the old key and its SGP4 state are gone
    ks = propagator.keplerian_state
    assert ks.epoch.days_since_1950 == pytest.approx(new_epoch, abs=1e-8)  # the text keeps 1e-8 day
    stepped = propagator.get_cartesian_state_at_epoch(utc(new_epoch))
    assert math.dist(position(stepped), position(expected)) < 0.05


def test_failed_step_keeps_the_record():
    propagator = InertialPropagator.from_tle(TLE.from_lines(*ISS))
    epoch = propagator.keplerian_state.epoch
    with pytest.raises(ValueError):
        _vastorin._step_to_epoch(propagator, epoch.days_since_1950 + 3000.0)  # decayed by then
    assert propagator.keplerian_state.epoch == epoch
    assert propagator.get_cartesian_state_at_epoch(epoch) is not None


def test_clone_at_epoch():
    tle = TLE.from_lines("0 ISS (ZARYA)", *ISS)
    propagator = InertialPropagator.from_tle(tle)
    later = utc(tle.epoch.days_since_1950 + 0.25)
    clone = _vastorin._clone_at_epoch(propagator, later)
    assert clone.keplerian_state.epoch == later and clone.keplerian_state.type == KeplerianType.MeanKozaiGP
    assert propagator.keplerian_state.epoch == tle.epoch  # the source is untouched
    mean = propagator.get_keplerian_state_at_epoch(later)
    assert clone.keplerian_state.mean_anomaly == mean.mean_anomaly
    with pytest.raises(ValueError):
        _vastorin._clone_at_epoch(propagator, utc(tle.epoch.days_since_1950 + 3000.0))


def test_reepoch_reproduces_the_state_at_the_new_epoch():
    # Moved one day either way, written as text and read again, the new set's own SGP4 position
    # at its epoch stays within the text's precision of the original's: 1e-4 degree is 12 m in
    # low orbit and 74 m at geostationary radius.
    sets = three_line_sets("catalog_3le_2023-09.txt")[::5]
    misses = []
    for _, line_1, line_2 in sets:
        original = InertialPropagator.from_tle(TLE.from_lines(line_1, line_2))
        epoch = original.keplerian_state.epoch.days_since_1950
        for shift in (-1.0, 1.0):
            if original.get_cartesian_state_at_epoch(utc(epoch + shift)) is None:
                continue
            moved = InertialPropagator.from_tle(TLE.from_lines(line_1, line_2))
            try:
                _vastorin._step_to_epoch(moved, epoch + shift)
            except ValueError:
                misses.append((line_1[2:7], shift, math.inf))
                continue
            got = moved.get_cartesian_state_at_epoch(moved.keplerian_state.epoch)
            expected = original.get_cartesian_state_at_epoch(moved.keplerian_state.epoch)
            misses.append((line_1[2:7], shift, math.dist(position(got), position(expected)) * 1000))
    distances = sorted(d for _, _, d in misses)
    assert distances[len(distances) // 2] < 20.0          # median, metres
    assert distances[int(len(distances) * 0.98)] < 50.0   # all but the far-apogee outliers


def test_radiation_pressure_moves_only_the_extended_theory():
    line_1 = "1 25544U 98067A   23248.54842295  .01200000  00000-0  25000-1 4  9990"
    with_srp = InertialPropagator.from_tle(TLE.from_lines(line_1, ISS[1]))
    without = InertialPropagator.from_tle(TLE.from_lines(line_1.replace(".01200000", ".00000000"), ISS[1]))
    later = utc(with_srp.keplerian_state.epoch.days_since_1950 + 2.0)
    assert math.dist(position(with_srp.get_cartesian_state_at_epoch(later)),
                     position(without.get_cartesian_state_at_epoch(later))) > 0.001

    ks = InertialPropagator.from_tle(TLE.from_lines(*ISS)).keplerian_state
    for kind in (KeplerianType.MeanKozaiGP, KeplerianType.MeanBrouwerGP):
        state = KeplerianState(ks.epoch, KeplerianElements(ks.semi_major_axis, ks.eccentricity, ks.inclination,
                                                           ks.raan, ks.argument_of_perigee, ks.mean_anomaly),
                               ReferenceFrame.TEME, kind)
        plain = _vastorin._new_tle(25544, state, ForceProperties(0.0, 1.0, 0.003, 1.0, 1.0, 0.0, 0.0))
        pushed = _vastorin._new_tle(25544, state, ForceProperties(0.5, 1.0, 0.003, 1.0, 1.0, 0.0, 0.0))
        later = utc(ks.epoch.days_since_1950 + 2.0)
        a = InertialPropagator.from_tle(plain).get_cartesian_state_at_epoch(later)
        b = InertialPropagator.from_tle(pushed).get_cartesian_state_at_epoch(later)
        assert position(a) == position(b)
        assert pushed.agom == 0.5 and pushed.classification == Classification.Unclassified


# ---------------------------------------------------------------------------------------------
# Times SGP4 is not evaluated at: not a finite number, or more than 100,000 days from the set's
# epoch. The resonance integration of deep-space sets steps 720 minutes at a time toward the
# time, so such a time must be refused before it starts; every entry point answers as for any
# other propagation failure, in bounded time. Run in a subprocess with a time limit, since a
# regression hangs with the interpreter lock held.

TIME_GUARD_SETS = {
    "24h resonant": ("1 19548U 88091B   26150.42208977 -.00000296  00000+0  00000+0 0  9992",
                     "2 19548  12.6156 341.1225 0039238 356.7275  12.9243  1.00281048125214"),
    "12h resonant": ("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"),
    "near Earth": ISS,
}

TIME_GUARD_CODE = """
    import math, sys
    from vastorin import _vastorin
    from vastorin.elements import TLE
    from vastorin.enums import TimeSystem
    from vastorin.propagation import InertialPropagator
    from vastorin.time import Epoch

    NOT_FINITE = "time is not a finite number"
    TOO_FAR = "time more than 100000 days from the element set's epoch"
    tle = TLE.from_lines(*LINES)
    epoch = tle.epoch.days_since_1950
    cases = [(math.nan, NOT_FINITE), (math.inf, NOT_FINITE), (-math.inf, NOT_FINITE),
             (1e300, TOO_FAR), (-1e300, TOO_FAR), (epoch + 100000.01, TOO_FAR),
             (epoch - 100000.01, TOO_FAR)]
    propagator = InertialPropagator.from_tle(tle)
    for days, text in cases:
        at = Epoch.from_days_since_1950(days, TimeSystem.UTC)
        assert propagator.get_cartesian_state_at_epoch(at) is None, days
        assert propagator.get_keplerian_state_at_epoch(at) is None, days
        try:
            _vastorin._step_to_epoch(InertialPropagator.from_tle(tle), days)
        except ValueError as error:
            assert text in str(error), (days, str(error))
        else:
            raise AssertionError(days)
    # A NaN second in ISO text reaches the propagator as a NaN count.
    assert propagator.get_cartesian_state_at_epoch(Epoch.from_iso("2026-05-30T00:00:nan", TimeSystem.UTC)) is None
    # At the limit itself SGP4 runs (the answer may be a failure of the orbit, never a hang).
    for days in (epoch + 100000.0, epoch - 100000.0):
        state = propagator.get_cartesian_state_at_epoch(Epoch.from_days_since_1950(days, TimeSystem.UTC))
        assert state is None or all(math.isfinite(v) for v in (state.position.x, state.velocity.z))
    print("done")
"""


@pytest.mark.parametrize("lines", list(TIME_GUARD_SETS.values()), ids=list(TIME_GUARD_SETS))
def test_times_sgp4_refuses_end_in_bounded_time(lines):
    result = run_python(TIME_GUARD_CODE.replace("LINES", repr(lines)), timeout=60)
    assert result.returncode == 0 and result.stdout.strip() == "done", result.stderr
