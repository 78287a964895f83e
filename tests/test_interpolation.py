"""Interpolation in the engine's external-ephemeris store, against python sgp4 (AFSPC mode, WGS-72,
exact epoch: test_propagation.reference_satellite) as the independent reference: satellites'
ephemerides with 10-minute states over a day, read back at random times between the states."""

import math
import random

import erfa
import numpy as np
import pytest

from vastorin import _vastorin
from vastorin.bodies import Satellite
from vastorin.elements import TLE, CartesianState, CartesianVector, Ephemeris
from vastorin.enums import ReferenceFrame, TimeSystem
from vastorin.exceptions import InternalError
from vastorin.time import Epoch, TimeSpan

from test_propagation import ISS, exact_epoch_ds50, reference_satellite
from tle_data import three_line_sets

TEN_MINUTES = TimeSpan.from_minutes(10.0)
CATALOG = "catalog_3le_2023-09.txt"
MU_KM3_S2 = 398600.8  # WGS-72
EARTH_RADIUS_KM = 6378.135
EARTH_ROTATION_RAD_S = 7.292115146706979e-5
JD_OF_DS50_ZERO = 2433281.5

# Worst position (m) and velocity (mm/s) error allowed per orbit class. Eccentric orbits sweep
# through perigee in a few 10-minute steps, where SGP4's trajectory follows no smooth force
# model closely, hence their wider bar.
BARS = {"LEO": (1.0, 5.0), "MEO": (1.0, 5.0), "GEO": (1.0, 5.0), "HEO": (30.0, 500.0)}
# Below this perigee height drag dominates SGP4's departure from its drag-free arc: the low-
# perigee sample (perigee 200 to 285 km) is measured on its own.
MIN_LEO_PERIGEE_KM = 285.0
# There the table is searched for the element set and epoch it was sampled from, which then
# reproduces it to micrometres (1 mm at a kink where the eccentricity reaches SGP4's floor);
# without it, drag this strong is followed to metres only.
LOW_PERIGEE_BARS = (0.01, 0.01)


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def xyz(vector):
    return (vector.x, vector.y, vector.z)


def orbit_class(line_2):
    """LEO, MEO, GEO or HEO (Molniya type) from the mean motion and eccentricity, or None."""
    revs_per_day = float(line_2[52:63])
    eccentricity = float("0." + line_2[26:33])
    a_km = (MU_KM3_S2 / (revs_per_day * 2 * math.pi / 86400.0) ** 2) ** (1 / 3)
    perigee_km = a_km * (1 - eccentricity) - EARTH_RADIUS_KM
    if eccentricity > 0.5 and 1.8 < revs_per_day < 2.2:
        return "HEO"
    if eccentricity < 0.01 and 0.98 < revs_per_day < 1.02:
        return "GEO"
    if eccentricity < 0.05 and 1.8 < revs_per_day < 6.0:
        return "MEO"
    if eccentricity < 0.05 and revs_per_day > 11.0 and perigee_km >= MIN_LEO_PERIGEE_KM:
        return "LEO"
    return None


def sample_objects(per_class, seed=20230904):
    """A fixed random sample of catalog sets per orbit class: [(class, name, line 1, line 2)]."""
    by_class = {}
    for name, line_1, line_2 in three_line_sets(CATALOG):
        kind = orbit_class(line_2)
        if kind:
            by_class.setdefault(kind, []).append((kind, name[2:].strip(), line_1, line_2))
    rng = random.Random(seed)
    return [entry for kind in sorted(by_class) for entry in rng.sample(by_class[kind], min(per_class, len(by_class[kind])))]


def low_perigee_objects(count, seed=11):
    """Near-circular LEO sets with perigee between 200 and 285 km: [(class, name, line 1, line 2)]."""
    found = []
    for name, line_1, line_2 in three_line_sets(CATALOG):
        revs_per_day, eccentricity = float(line_2[52:63]), float("0." + line_2[26:33])
        a_km = (MU_KM3_S2 / (revs_per_day * 2 * math.pi / 86400.0) ** 2) ** (1 / 3)
        if eccentricity < 0.05 and 200.0 <= a_km * (1 - eccentricity) - EARTH_RADIUS_KM < MIN_LEO_PERIGEE_KM:
            found.append(("LEO below 285 km", name[2:].strip(), line_1, line_2))
    return random.Random(seed).sample(found, min(count, len(found)))


def worst_errors(line_1, line_2, times, seed=7):
    """Worst position (m) and velocity (mm/s) error of a 24-hour, 10-minute ephemeris at `times`
    random times, or None when python sgp4 cannot follow the set over the day."""
    epoch = exact_epoch_ds50(line_1)
    start = math.floor(epoch * 144.0) / 144.0
    ephemeris = Satellite.from_tle(TLE.from_lines(line_1, line_2)).get_ephemeris(utc(start), utc(start + 1.0),
                                                                               TEN_MINUTES)
    if ephemeris is None:
        return None
    reference = reference_satellite(line_1, line_2)
    rng = random.Random(seed)
    worst_p = worst_v = 0.0
    for _ in range(times):
        days = start + rng.random()
        error, r, v = reference.sgp4_tsince((days - epoch) * 1440.0)
        if error:
            return None
        state = ephemeris.get_state_at_epoch(utc(days))
        worst_p = max(worst_p, math.dist(xyz(state.position), r) * 1e3)
        worst_v = max(worst_v, math.dist(xyz(state.velocity), v) * 1e6)
    return worst_p, worst_v


# ---------------------------------------------------------------------------------------------
# Accuracy against python sgp4

TERRIERS_300_KM = "25735"  # 292 x 293 km


@pytest.fixture(scope="module")
def catalog_sample():
    objects = sample_objects(per_class=10)
    named = [entry for entry in sample_objects(per_class=10**6) if entry[2][2:7] in ("25544", TERRIERS_300_KM)]
    return objects + [entry for entry in named if entry not in objects]


def test_interpolation_meets_the_bars_for_every_orbit_class(catalog_sample):
    failures, measured = [], {}
    for kind, name, line_1, line_2 in catalog_sample:
        errors = worst_errors(line_1, line_2, times=100)
        if errors is None:
            continue
        measured[kind] = measured.get(kind, 0) + 1
        bar_p, bar_v = BARS[kind]
        if errors[0] > bar_p or errors[1] > bar_v:
            failures.append((kind, name, errors))
    assert failures == []
    assert all(measured.get(kind, 0) >= 8 for kind in BARS), measured


def test_decaying_low_orbits_are_reproduced_by_the_set_they_were_sampled_from():
    failures, measured = [], 0
    for _, name, line_1, line_2 in low_perigee_objects(12):
        errors = worst_errors(line_1, line_2, times=100)
        if errors is None:
            continue
        measured += 1
        if errors[0] > LOW_PERIGEE_BARS[0] or errors[1] > LOW_PERIGEE_BARS[1]:
            failures.append((name, errors))
    assert failures == []
    assert measured >= 8


def interval_errors(line_1, line_2, intervals, per_interval=4):
    """Worst position (m) and velocity (mm/s) error over the given intervals of a 24-hour,
    10-minute ephemeris, at evenly spread times inside each."""
    epoch = exact_epoch_ds50(line_1)
    start = math.floor(epoch * 144.0) / 144.0
    ephemeris = Satellite.from_tle(TLE.from_lines(line_1, line_2)).get_ephemeris(utc(start), utc(start + 1.0),
                                                                               TEN_MINUTES)
    reference = reference_satellite(line_1, line_2)
    worst_p = worst_v = 0.0
    for k in intervals:
        for j in range(per_interval):
            days = start + (k + (j + 0.5) / per_interval) / 144.0
            _, r, v = reference.sgp4_tsince((days - epoch) * 1440.0)
            state = ephemeris.get_state_at_epoch(utc(days))
            worst_p = max(worst_p, math.dist(xyz(state.position), r) * 1e3)
            worst_v = max(worst_v, math.dist(xyz(state.velocity), v) * 1e6)
    return worst_p, worst_v


@pytest.mark.parametrize("number, intervals", [
    # B* 0.012, perigee falling from 200 to 96 km over the day: the drift that drag leaves in the
    # eccentricity grows with the time and reached 34 m at the end of the table.
    ("50796", range(144)),
    # Perigee 220 km: about 700 minutes after the epoch drag has worn the eccentricity down to
    # SGP4's floor, where the trajectory has a kink (interval 70); arcs fitted after that, with
    # a B* of their own, reached the floor inside their stencil and missed by 10 m, and one
    # series across the kink missed by 0.3 m.
    ("41168", range(144)),
    # Perigee 240 to 280 km with B* 0.014 to 0.018 (SGP4's full drag terms, the perigee falling by
    # 60 to 180 km over the day): arcs fitted at each interval, with drag terms of their own,
    # missed by 4 to 8 m; the set found for the whole table has the sampled set's terms.
    ("29925", range(144)),
    ("33962", range(144)),
    ("34427", range(144)),
    ("35261", range(144)),
    # These missed by 1.5 to 2.5 m in the table's last interval, where the stencil is one-sided.
    ("41460", range(140, 144)),
    ("27353", range(140, 144)),
])
def test_strong_drag_is_followed_to_the_low_perigee_bar(number, intervals):
    p, v = interval_errors(*catalog_set(number), intervals)
    assert p < LOW_PERIGEE_BARS[0] and v < LOW_PERIGEE_BARS[1], (p, v)


def catalog_set(number):
    """(line 1, line 2) of a set of the real catalog by its catalog number."""
    return next((line_1, line_2) for _, line_1, line_2 in three_line_sets(CATALOG) if line_1[2:7] == number)


def day_table_errors(line_1, line_2, start, times=300, offset=None):
    """Worst position (m) and velocity (mm/s) error at random times of a 24-hour, 10-minute TEME
    table of python sgp4 states from `start` (ds50 UTC), each moved by offset(minutes) (km) when
    given, against the same moved states."""
    epoch = exact_epoch_ds50(line_1)
    reference = reference_satellite(line_1, line_2)

    def truth(days):
        _, r, v = reference.sgp4_tsince((days - epoch) * 1440.0)
        shift = offset((days - start) * 1440.0) if offset else ((0.0,) * 3, (0.0,) * 3)
        return [a + b for a, b in zip(r, shift[0])], [a + b for a, b in zip(v, shift[1])]

    states = []
    for k in range(145):
        r, v = truth(start + k / 144.0)
        states.append(CartesianState(utc(start + k / 144.0), CartesianVector(*r), CartesianVector(*v),
                                     ReferenceFrame.TEME))
    ephemeris = ephemeris_of(states)
    rng = random.Random(4)
    worst_p = worst_v = 0.0
    for days in [start + rng.random() for _ in range(times)]:
        r, v = truth(days)
        state = ephemeris.get_state_at_epoch(utc(days))
        worst_p = max(worst_p, math.dist(xyz(state.position), r) * 1e3)
        worst_v = max(worst_v, math.dist(xyz(state.velocity), v) * 1e6)
    return worst_p, worst_v


def test_a_fresh_launch_is_reproduced_by_its_set_on_a_table_holding_its_epoch():
    # The catalog's screening day (from 2023-09-05 00:00 UTC) holds the epoch of this fresh
    # launch (B* -0.071, perigee 464 km) 20 hours in: the steps from the table's two ends
    # stall hundreds of metres off, and the arcs fitted at each interval missed by 22 m.
    line_1, line_2 = catalog_set("57501")
    assert 26910.0 < exact_epoch_ds50(line_1) < 26911.0
    p, v = day_table_errors(line_1, line_2, 26910.0)
    assert p < BARS["LEO"][0] and v < BARS["LEO"][1], (p, v)


@pytest.mark.parametrize("number, start_after_epoch_days", [
    ("29925", -0.5),  # the set's epoch in the middle of the table
    ("27353", 0.3),
    ("44739", 2.0),   # two days before the table
])
def test_a_decaying_table_is_reproduced_by_the_set_it_was_sampled_from(number, start_after_epoch_days):
    # The table does not carry the set's epoch: it is searched for, and the set found there
    # reproduces the states to rounding, where arcs fitted at each interval miss by decimetres.
    line_1, line_2 = catalog_set(number)
    start = exact_epoch_ds50(line_1) + start_after_epoch_days
    p, v = day_table_errors(line_1, line_2, start)
    assert p < 1e-3 and v < 1e-3, (p, v)


@pytest.mark.parametrize("number, bars", [
    # Fresh Starlink launches, perigee 380 to 470 km, with strongly negative B* (-0.02 to
    # -0.074): the arcs fitted at each interval missed by 3 to 34 m. 57502's eccentricity
    # (9.2e-6) swings onto SGP4's floor and off it again every revolution, a kink each time.
    ("57502", LOW_PERIGEE_BARS),
    ("57525", LOW_PERIGEE_BARS),
    ("57645", LOW_PERIGEE_BARS),
    # Positive B* above 0.02 at 330 km, which missed by 1.7 m: searched from the interval
    # whose arc misses, so the intervals read before it keep their arcs (within decimetres).
    ("54434", BARS["LEO"]),
])
def test_a_fresh_launch_under_strong_drag_is_reproduced_by_its_set(number, bars):
    # Perigee above the height where tables are searched on first use: the search starts
    # where an interval's arc misses its own states, from the table's first time, which is
    # the set's epoch rounded down to 10 minutes.
    line_1, line_2 = catalog_set(number)
    start = math.floor(exact_epoch_ds50(line_1) * 144.0) / 144.0
    p, v = day_table_errors(line_1, line_2, start)
    assert p < bars[0] and v < bars[1], (p, v)


def test_a_decaying_table_keeps_its_set_while_states_of_it_are_appended():
    # The set found for the first 100 states reproduces the 45 appended after a query; the
    # last intervals, rebuilt on the grown table, take it again without a new search.
    line_1, line_2 = catalog_set("29925")
    epoch = exact_epoch_ds50(line_1)
    reference = reference_satellite(line_1, line_2)

    def state(k):
        _, r, v = reference.sgp4_tsince(10.0 * k)
        return CartesianState(utc(epoch + k / 144.0), CartesianVector(*r), CartesianVector(*v),
                              ReferenceFrame.TEME)

    ephemeris = ephemeris_of([state(k) for k in range(100)])
    ephemeris.get_state_at_epoch(utc(epoch + 50.5 / 144.0))
    for k in range(100, 145):
        ephemeris.add_state(state(k))
    for k in range(90, 144):
        _, r, _ = reference.sgp4_tsince(10.0 * k + 3.7)
        found = ephemeris.get_state_at_epoch(utc(epoch + (k + 0.37) / 144.0))
        assert math.dist(xyz(found.position), r) < LOW_PERIGEE_BARS[0] * 1e-3


@pytest.mark.parametrize("amplitude_km, bars", [
    # Within a metre of a set (rounded or lightly smoothed output): the set is taken and the
    # residuals from it are interpolated.
    (0.001, (0.01, 0.05)),
    # Tens of metres from any set: the intervals take the arcs fitted to their own states,
    # which follow drag this strong to 8 m (the miss of the whole-table set would be 50 m).
    (0.05, (12.0, 15.0)),
])
def test_a_decaying_table_near_or_far_from_any_sgp4_set(amplitude_km, bars):
    # States of a decaying orbit moved by a slow wave, once a day, of the given amplitude.
    line_1, line_2 = catalog_set("29925")
    omega = 2 * math.pi / 86400.0  # rad/s

    def wave(minutes):
        angle = omega * minutes * 60.0
        return (amplitude_km * math.sin(angle), 0.0, 0.0), (amplitude_km * omega * math.cos(angle), 0.0, 0.0)

    p, v = day_table_errors(line_1, line_2, exact_epoch_ds50(line_1), offset=wave)
    assert p < bars[0] and v < bars[1], (p, v)


def test_the_iss_is_followed_to_centimetres():
    # Beats the plain J2-arc method by an order of magnitude (0.44 m, 2.0 mm/s for the ISS).
    p, v = worst_errors(*ISS, times=300)
    assert p < 0.1 and v < 0.5


def efg_state(reference, epoch, minutes):
    """python sgp4's TEME state turned into the Earth-fixed frame by ERFA's GMST 1982 (polar
    motion left out), velocity relative to the turning frame."""
    _, r, v = reference.sgp4_tsince(minutes)
    rotation = erfa.rz(erfa.gmst82(JD_OF_DS50_ZERO, epoch + minutes / 1440.0), np.eye(3))
    position = rotation @ np.array(r)
    velocity = rotation @ np.array(v) - np.cross([0.0, 0.0, EARTH_ROTATION_RAD_S], position)
    return position, velocity


def test_earth_fixed_tables_meet_the_leo_bar():
    # Earth-fixed states turn with the Earth on top of the orbit; the store takes that out.
    epoch = exact_epoch_ds50(ISS[0])
    reference = reference_satellite(*ISS)
    ephemeris = None
    for k in range(145):
        position, velocity = efg_state(reference, epoch, 10.0 * k)
        state = CartesianState(utc(epoch + k / 144.0), CartesianVector(*position), CartesianVector(*velocity),
                               ReferenceFrame.EFG)
        if ephemeris is None:
            ephemeris = Ephemeris("iss", state)
        else:
            ephemeris.add_state(state)
    rng = random.Random(2)
    for minutes in [rng.uniform(0.0, 1440.0) for _ in range(200)]:
        position, velocity = efg_state(reference, epoch, minutes)
        found = ephemeris.get_state_at_epoch(utc(epoch + minutes / 1440.0))
        assert math.dist(xyz(found.position), position) < 1e-3
        assert math.dist(xyz(found.velocity), velocity) < 5e-6


# ---------------------------------------------------------------------------------------------
# Tables of few states, arrival order, exact nodes

def iss_states(count, step_minutes=10.0):
    """python sgp4 states of the ISS from its epoch every step, as CartesianStates."""
    epoch = exact_epoch_ds50(ISS[0])
    reference = reference_satellite(*ISS)
    states = []
    for k in range(count):
        _, r, v = reference.sgp4_tsince(k * step_minutes)
        states.append(CartesianState(utc(epoch + k * step_minutes / 1440.0), CartesianVector(*r),
                                     CartesianVector(*v), ReferenceFrame.TEME))
    return states


def ephemeris_of(states):
    ephemeris = Ephemeris("iss", states[0])
    for state in states[1:]:
        ephemeris.add_state(state)
    return ephemeris


@pytest.mark.parametrize("count, bar_m", [(2, 200.0), (3, 20.0), (6, 1.0)])
def test_short_tables_answer_exactly_at_their_states_and_follow_the_orbit_between(count, bar_m):
    # Even two states ten minutes apart carry the orbit's physics between them, where straight
    # lines or cubics would miss by kilometres.
    states = iss_states(count)
    ephemeris = ephemeris_of(states)
    for state in states:
        found = ephemeris.get_state_at_epoch(state.epoch)
        assert (xyz(found.position), xyz(found.velocity)) == (xyz(state.position), xyz(state.velocity))
    epoch = exact_epoch_ds50(ISS[0])
    reference = reference_satellite(*ISS)
    for minutes in [0.5 + 1.37 * k for k in range(int((count - 1) * 10 / 1.37))]:
        _, r, _ = reference.sgp4_tsince(minutes)
        found = ephemeris.get_state_at_epoch(utc(epoch + minutes / 1440.0))
        assert math.dist(xyz(found.position), r) * 1e3 < bar_m


def test_one_state_answers_at_its_time_only():
    state = iss_states(1)[0]
    ephemeris = ephemeris_of([state])
    assert xyz(ephemeris.get_state_at_epoch(state.epoch).position) == xyz(state.position)
    assert ephemeris.get_state_at_epoch(utc(state.epoch.days_since_1950 + 1e-6)) is None


def test_arrival_order_does_not_change_any_answer():
    states = iss_states(30)
    shuffled = states[:]
    random.Random(3).shuffle(shuffled)
    in_order, out_of_order = ephemeris_of(states), ephemeris_of(shuffled)
    epoch = states[0].epoch.days_since_1950
    for days in [epoch + k * 0.0013 for k in range(150)]:
        a, b = in_order.get_state_at_epoch(utc(days)), out_of_order.get_state_at_epoch(utc(days))
        assert (xyz(a.position), xyz(a.velocity)) == (xyz(b.position), xyz(b.velocity))


def test_states_added_after_queries_are_taken_into_account():
    # Interpolating functions cached by a query give way to those of the grown table.
    states = iss_states(20)
    grown = ephemeris_of(states[:12])
    probe = utc(states[10].epoch.days_since_1950 + 0.003)
    grown.get_state_at_epoch(probe)
    for state in states[12:]:
        grown.add_state(state)
    a, b = grown.get_state_at_epoch(probe), ephemeris_of(states).get_state_at_epoch(probe)
    assert (xyz(a.position), xyz(a.velocity)) == (xyz(b.position), xyz(b.velocity))


# ---------------------------------------------------------------------------------------------
# Refusals and their texts

def test_time_tolerance_and_refusal_texts(capfd):
    states = iss_states(3)
    ephemeris = ephemeris_of(states)
    first, last = states[0].epoch.days_since_1950, states[-1].epoch.days_since_1950
    # Within 1e-10 day of a held time is the same time: refused, naming the held time.
    near = CartesianState(utc(first + 5e-11), states[0].position, states[0].velocity, ReferenceFrame.TEME)
    with pytest.raises(InternalError, match=f"already holds a state at ds50 UTC {first:.10f}"):
        ephemeris.add_state(near)
    # Up to 1e-10 day beyond the span is still answered; further out names the time and the span.
    assert ephemeris.get_state_at_epoch(utc(last + 0.5e-10)) is not None
    assert ephemeris.get_state_at_epoch(utc(first - 0.5e-10)) is not None
    capfd.readouterr()
    assert ephemeris.get_state_at_epoch(utc(last + 1e-8)) is None
    out = capfd.readouterr().out
    assert f"time ds50 UTC {last + 1e-8:.10f} is outside the span ds50 UTC {first:.10f} to ds50 UTC {last:.10f}" in out
    assert ephemeris.number_of_states == 3


def test_a_second_table_of_one_number_is_refused_in_the_no_duplicates_key_mode():
    from vastorin.saal import get_key_mode, set_key_mode
    from vastorin.enums import SAALKeyMode

    state = iss_states(1)[0]
    kept = Ephemeris("first", state)
    set_key_mode(SAALKeyMode.NoDuplicates)
    try:
        with pytest.raises(InternalError, match=r"key mode \(no duplicates\) refuses a second"):
            Ephemeris("second", state)
    finally:
        set_key_mode(SAALKeyMode.DirectMemoryAccess)
    assert get_key_mode() == SAALKeyMode.DirectMemoryAccess
    assert kept.number_of_states == 1


@pytest.mark.parametrize("mode", ["NoDuplicates", "DirectMemoryAccess"])
def test_keys_not_handed_out_or_already_removed_fail_with_a_text_and_change_nothing(mode):
    from vastorin.saal import set_key_mode
    from vastorin.enums import SAALKeyMode

    live = ephemeris_of(iss_states(3))
    removed = Ephemeris("gone", iss_states(1)[0])
    removed_key = removed.key
    del removed
    before = _vastorin._ephemeris_key_count()
    set_key_mode(getattr(SAALKeyMode, mode))
    try:
        for key in (0, -1, 12345, live.key + 10**9, removed_key, 2**63 - 1, -(2**63)):
            answers = _vastorin._ephemeris_key_answers(key, 27000.0)
            assert all(answer == f"{call}: key {key} is not loaded" for answer, call in
                       zip(answers, ("ExtEphDs50UTC", "ExtEphGetNumPts", "ExtEphStartEndTime", "ExtEphAddSatEphem")))
    finally:
        set_key_mode(SAALKeyMode.DirectMemoryAccess)
    assert _vastorin._ephemeris_key_count() == before
    assert live.number_of_states == 3


# ---------------------------------------------------------------------------------------------
# Many threads on one table

@pytest.mark.parametrize("number", ["25544", "29925"])
def test_many_threads_reading_one_ephemeris_at_once_get_the_numbers_of_one_thread(number):
    # Every task may be the first to need an interval's interpolating functions, or (for the
    # decaying orbit) the table's source set: they are built by whichever comes first and
    # shared, and the answers are the same to the last bit.
    lines = ISS if number == "25544" else catalog_set(number)
    satellite = Satellite.from_tle(TLE.from_lines(*lines))
    start = exact_epoch_ds50(lines[0])
    epochs = [utc(start + k * 0.0007) for k in range(1400)]
    for _ in range(3):
        shared = satellite.get_ephemeris(utc(start), utc(start + 1.0), TEN_MINUTES)
        parallel = _vastorin._query_in_parallel(shared, epochs)
        alone = satellite.get_ephemeris(utc(start), utc(start + 1.0), TEN_MINUTES)
        sequential = []
        for epoch in epochs:
            state = alone.get_state_at_epoch(epoch)
            sequential += xyz(state.position) + xyz(state.velocity)
        assert [repr(x) for x in parallel] == [repr(x) for x in sequential]


# ---------------------------------------------------------------------------------------------
# Jumps of the sampled trajectory

def largest_jump(reference, epoch, first_days, last_days):
    """(time in ds50 UTC, size in m) of the largest jump of python sgp4's trajectory between
    the two times: the largest miss of a 1-second trapezoid step from one state to the next."""
    def state(days):
        _, r, v = reference.sgp4_tsince((days - epoch) * 1440.0)
        return np.array(r), np.array(v)

    worst = (first_days, 0.0)
    steps = round((last_days - first_days) * 86400.0)
    previous = state(first_days)
    for k in range(1, steps + 1):
        days = first_days + k / 86400.0
        current = state(days)
        miss = np.linalg.norm(current[0] - previous[0] - 0.5 * (previous[1] + current[1])) * 1e3
        if miss > worst[1]:
            worst = (days, miss)
        previous = current
    return worst


def errors_by_interval(line_1, line_2, start, per_interval=6):
    """Worst position (m) and velocity (mm/s) error in each interval of a 24-hour, 10-minute
    TEME table of python sgp4 states from `start` (ds50 UTC), against python sgp4."""
    epoch = exact_epoch_ds50(line_1)
    reference = reference_satellite(line_1, line_2)

    def truth(days):
        _, r, v = reference.sgp4_tsince((days - epoch) * 1440.0)
        return r, v

    states = [CartesianState(utc(start + k / 144.0), CartesianVector(*truth(start + k / 144.0)[0]),
                             CartesianVector(*truth(start + k / 144.0)[1]), ReferenceFrame.TEME)
              for k in range(145)]
    ephemeris = ephemeris_of(states)
    errors = []
    for k in range(144):
        worst_p = worst_v = 0.0
        for j in range(per_interval):
            days = start + (k + (j + 0.5) / per_interval) / 144.0
            r, v = truth(days)
            state = ephemeris.get_state_at_epoch(utc(days))
            worst_p = max(worst_p, math.dist(xyz(state.position), r) * 1e3)
            worst_v = max(worst_v, math.dist(xyz(state.velocity), v) * 1e6)
        errors.append((worst_p, worst_v))
    return errors


@pytest.mark.parametrize("number, jump_after_epoch_min, shift_min, smallest_jump_m", [
    # DIRECTV 2, inclination 11.4695 deg: where its perturbed inclination crosses 0.2 rad, the
    # lunar-solar terms change form and the trajectory jumps by 955 m. Ten-state stencils
    # across the jump missed by 0.5 to 101 m in the four intervals on either side.
    ("23192", (776.0, 792.0), 0.0, 900.0),
    # O3B FM9, inclination 0.044 deg: where its node passes zero, AFSPC-mode SGP4 jumps by
    # 4.2 m (the node enters a lunar-solar term put in [0, 2 pi)). Arcs fitted in the
    # neighbouring intervals jumped too, each at its own time, and missed by 0.3 to 3 m; with
    # the jump in the table's third interval the stencils of the first two are cut short.
    ("40351", (20.0, 40.0), 0.0, 4.0),
    ("40351", (20.0, 40.0), 1.0, 4.0),
    ("40351", (20.0, 40.0), 8.0, 4.0),
])
def test_only_the_interval_holding_a_jump_of_the_trajectory_misses(number, jump_after_epoch_min, shift_min,
                                                                   smallest_jump_m):
    line_1, line_2 = catalog_set(number)
    epoch = exact_epoch_ds50(line_1)
    start = math.floor(epoch * 144.0) / 144.0 + shift_min / 1440.0
    at, size = largest_jump(reference_satellite(line_1, line_2), epoch,
                            *(epoch + m / 1440.0 for m in jump_after_epoch_min))
    assert size > smallest_jump_m
    holding = math.floor((at - start) * 144.0)
    errors = errors_by_interval(line_1, line_2, start)
    # No smooth interpolant follows the jump inside its interval: it passes from one side to
    # the other, and misses by up to the jump there.
    assert errors[holding][0] < size
    # Elsewhere the class figures hold (the interval holding the kink of the resonance terms
    # 720 minutes after the epoch misses by 1 cm).
    others = errors[:holding] + errors[holding + 1:]
    assert max(p for p, _ in others) < 0.05 and max(v for _, v in others) < 0.01, \
        [(k, e) for k, e in enumerate(errors) if k != holding and (e[0] > 0.05 or e[1] > 0.01)]
