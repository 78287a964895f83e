"""Close approaches: the records, the search between two ephemerides, and the pair search of
satellites, against a brute-force truth from python sgp4 (close_approach_truth.py)."""

import sys

import pytest

from vastorin.bodies import Constellation, Satellite
from vastorin.elements import TLE, CartesianState, CartesianVector, Ephemeris
from vastorin.enums import ReferenceFrame, TimeSystem
from vastorin.events import CloseApproach, CloseApproachReport
from vastorin.time import Epoch, TimeSpan

from close_approach_truth import Body, true_approaches
from test_propagation import ISS
from tle_data import three_line_sets

LARGEST_DOUBLE = sys.float_info.max
# A day of the real catalog: most of its sets have their epoch on 2023-09-04.
SPAN_START_DS50 = 26911.0  # 2023-09-05 00:00 UTC
SPAN_END_DS50 = 26912.0


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def state(days, position, velocity):
    return CartesianState(utc(days), CartesianVector(*position), CartesianVector(*velocity), ReferenceFrame.TEME)


def iss():
    return Satellite.from_tle(TLE.from_lines(*ISS))


# ---------------------------------------------------------------------------------------------
# Records

def test_report_holds_copies_of_its_records():
    start, end = utc(26911.0), utc(26912.0)
    report = CloseApproachReport(start, end, 5.0)
    assert report.close_approaches == []
    assert (report.start.days_since_1950, report.end.days_since_1950, report.distance_threshold) == (
        26911.0, 26912.0, 5.0)
    sat = iss()
    ephemeris = sat.get_ephemeris(start, utc(26911.1), TimeSpan.from_minutes(10.0))
    record = ephemeris.get_close_approach(ephemeris, 1.0)
    report.close_approaches = [record, record]
    listed = report.close_approaches
    listed.clear()
    assert [(r.epoch.days_since_1950, r.distance, r.primary_satellite_id) for r in report.close_approaches] == [
        (26911.0, 0.0, sat.id)] * 2
    with pytest.raises(TypeError):
        report.close_approaches = "ab"
    with pytest.raises(TypeError):
        report.close_approaches = [1]
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del report.close_approaches
    with pytest.raises(TypeError):
        CloseApproach()


# ---------------------------------------------------------------------------------------------
# The search between two ephemerides

def test_same_trajectory_meets_at_the_start():
    sat = iss()
    primary = sat.get_ephemeris(utc(26911.0), utc(26911.5), TimeSpan.from_minutes(10.0))
    secondary = sat.get_ephemeris(utc(26911.0), utc(26911.5), TimeSpan.from_minutes(10.0))
    record = primary.get_close_approach(secondary, 1e-9)
    assert (record.epoch.days_since_1950, record.epoch.time_system, record.distance) == (26911.0, TimeSystem.UTC, 0.0)
    assert (record.primary_id, record.secondary_id) == (99999, 99999)
    assert (record.primary_satellite_id, record.secondary_satellite_id) == (sat.id, sat.id)
    assert primary.get_close_approach(secondary, 0.0) is None  # the threshold is strict


def test_other_ending_first_keeps_what_was_found(capfd):
    sat = iss()
    primary = sat.get_ephemeris(utc(26911.0), utc(26911.5), TimeSpan.from_minutes(10.0))
    shorter = sat.get_ephemeris(utc(26911.0), utc(26911.25), TimeSpan.from_minutes(10.0))
    record = primary.get_close_approach(shorter, 1.0)
    assert (record.epoch.days_since_1950, record.distance) == (26911.0, 0.0)
    # The sampling stops at the first sample past the other's end, with one refused lookup.
    assert capfd.readouterr().out.count("Error getting state at epoch") == 1


@pytest.mark.parametrize("closing", [False, True])
def test_without_a_minimum_only_an_infinite_threshold_gives_a_record(closing):
    # Single states: nothing to sample after the start, and a prediction past the span is
    # never read.
    a = Ephemeris("a", state(26911.0, (7000.0, 0.0, 0.0), (0.0, 7.5, 0.0)))
    # Relative position (-10, 0, 0) km; relative velocity (+-1, 0, 0) km/s.
    other = Ephemeris("b", state(26911.0, (7010.0, 0.0, 0.0), (-1.0 if closing else 1.0, 7.5, 0.0)))
    assert a.get_close_approach(other, 1e9) is None
    record = a.get_close_approach(other, float("inf"))
    assert (record.epoch.days_since_1950, record.distance) == (26911.0, LARGEST_DOUBLE)


def test_satellite_pair_search():
    sat = iss()
    geo = Satellite.from_tle(TLE.from_lines(
        "1 28884U 05041A   23247.17831229 -.00000288  00000+0  00000+0 0  9993",
        "2 28884   0.0319  78.8330 0002342 320.6433 123.2208  1.00271123 65152"))
    start, end = utc(SPAN_START_DS50), utc(SPAN_END_DS50)
    assert sat.get_close_approach(geo, start, end, 1000.0) is None  # radial ranges far apart
    assert sat.get_close_approach(Satellite(), start, end, 1e9) is None  # no elements
    record = sat.get_close_approach(sat, start, end, 1.0)
    assert (record.epoch.days_since_1950, record.distance) == (SPAN_START_DS50, 0.0)
    assert (record.primary_satellite_id, record.secondary_satellite_id) == (sat.id, sat.id)


# ---------------------------------------------------------------------------------------------
# Against the brute-force truth

GROUPS = {
    "Starlink 53 degree shell": lambda name, line_2: "STARLINK" in name and line_2[8:12] == " 53.",
    "CZ-6A debris": lambda name, line_2: "CZ-6A DEB" in name,
    "Fengyun 1C debris": lambda name, line_2: "FENGYUN 1C" in name,
    "Cosmos 2251 debris": lambda name, line_2: "COSMOS 2251" in name,
}
MEMBERS_PER_GROUP = 100
THRESHOLD_KM = 10.0


@pytest.fixture(scope="module")
def catalog_sets():
    return three_line_sets("catalog_3le_2023-09.txt")


@pytest.mark.parametrize("group", GROUPS)
def test_screening_finds_every_true_approach(group, catalog_sets):
    sets = [s for s in catalog_sets if GROUPS[group](s[0], s[2])][:MEMBERS_PER_GROUP]
    truth, carried = true_approaches([Body(s[1], s[2]) for s in sets], SPAN_START_DS50, SPAN_END_DS50,
                                     THRESHOLD_KM)
    constellation = Constellation()
    index_of = {}
    for k, lines in enumerate(sets):
        satellite = Satellite.from_tle(TLE.from_lines(*lines))
        constellation[str(k)] = satellite
        index_of[satellite.id] = k
    report = constellation.get_ca_report_vs_many(utc(SPAN_START_DS50), utc(SPAN_END_DS50), THRESHOLD_KM)
    found = {}
    for record in report.close_approaches:
        i, j = index_of[record.primary_satellite_id], index_of[record.secondary_satellite_id]
        found[(min(i, j), max(i, j))] = record
    print(f"{group}: {len(truth)} true approaches under {THRESHOLD_KM} km, {len(found)} found")
    for pair, (t, d) in truth.items():
        assert pair in found, f"{group}: approach of {pair} at {d:.4f} km missed"
    for pair, record in found.items():
        assert set(pair) <= carried
        t, d = truth.get(pair, (None, None))
        assert d is not None, f"{group}: {pair} reported at {record.distance:.4f} km, truth has none"
        assert abs(record.distance - d) < 1e-3, f"{group}: {pair}"
        assert abs(record.epoch.days_since_1950 - t) * 86400.0 < 1e-3, f"{group}: {pair}"
