"""Horizon accesses through ephemerides: Ephemeris.get_horizon_accesses, the access report of a
satellite over many sites, and the records they return.

The references are Skyfield's find_events on the same element sets and sites (see
test_horizon_accesses for the model they share with the engine); find_events itself resolves
crossings to about 0.2 s at worst, and the states here are interpolated between ephemeris
nodes, so the bound is the required 1 s.
"""

import json
from pathlib import Path

import pytest

import vastorin.events
from conftest import run_python
from test_horizon_accesses import BOULDER, MINUTE, SECOND, SPAN_START, catalog_lines, skyfield_passes
from vastorin.bodies import Observatory, Satellite
from vastorin.elements import TLE, CartesianVector, Ephemeris, HorizonElements, HorizonState, TopocentricElements
from vastorin.enums import TimeSystem
from vastorin.events import FieldOfViewReport, HorizonAccess, HorizonAccessReport
from vastorin.time import Epoch, TimeSpan

SITES = [BOULDER, (-33.87, 151.21, 0.05), (64.8, -147.7, 0.2)]


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def satellite(norad_id):
    return Satellite.from_tle(TLE.from_lines(*catalog_lines()[f"{norad_id:05d}"]))


def expected_passes(norad_id, site, start, end, min_el, min_duration):
    return [(start if r is None else r, s) for r, s in skyfield_passes(norad_id, *site, start, end, min_el)
            if s is not None and s - (start if r is None else r) >= min_duration + SECOND]


def assert_same_passes(found, expected):
    assert len(found) == len(expected)
    for access, (rise, set_) in zip(found, expected):
        assert abs(access.start.epoch.days_since_1950 - rise) < SECOND
        assert abs(access.end.epoch.days_since_1950 - set_) < SECOND


@pytest.mark.parametrize("norad_id, min_el, min_duration", [
    (25544, 10.0, MINUTE),        # ISS, nodes every 30 s
    (44713, 0.0, 12 * MINUTE),    # Starlink, nodes every 6 minutes
    (43013, 5.0, 4 * MINUTE),     # NOAA 20, nodes every 2 minutes
    (32711, 10.0, 45 * MINUTE),   # NAVSTAR 62, nodes every 10 minutes (never the 22.5)
    (40296, 10.0, 20 * MINUTE),   # MERIDIAN 7, Molniya orbit
])
def test_report_over_three_sites_agrees_with_skyfield_site_by_site(norad_id, min_el, min_duration):
    sites = [Observatory(*s) for s in SITES]
    start, end = SPAN_START, SPAN_START + 1.0
    report = satellite(norad_id).get_observatory_access_report(sites, utc(start), utc(end), min_el,
                                                              TimeSpan.from_days(min_duration))
    assert (report.start, report.end, report.elevation_threshold) == (utc(start), utc(end), min_el)
    assert report.duration_threshold.in_days() == min_duration
    ids = [site.id for site in sites]
    order = [ids.index(a.observatory_id) for a in report.accesses]
    assert order == sorted(order)  # joined in site order
    by_site = [[a for a in report.accesses if a.observatory_id == site.id] for site in sites]
    for site, found in zip(SITES, by_site):
        assert_same_passes(found, expected_passes(norad_id, site, start, end, min_el, min_duration))


def test_ephemeris_search_reads_a_site_ephemeris_made_in_python_and_names_both():
    start, end = SPAN_START, SPAN_START + 0.5
    sat = satellite(25544)
    site = Observatory(*BOULDER)
    site_ephemeris = Ephemeris(site.id, site.get_state_at_epoch(utc(start)))
    for k in range(1, 721):
        site_ephemeris.add_state(site.get_state_at_epoch(utc(start + k * MINUTE)))
    found = sat.get_ephemeris(utc(start), utc(end), TimeSpan.from_minutes(1)).get_horizon_accesses(
        site_ephemeris, 10.0, TimeSpan.from_minutes(1))
    assert {(a.satellite_id, a.observatory_id) for a in found} == {(sat.id, site.id)}
    assert_same_passes(found, expected_passes(25544, BOULDER, start, end, 10.0, MINUTE))


@pytest.mark.parametrize("min_duration", [TimeSpan.from_days(0.0), TimeSpan.from_minutes(-1.0)])
def test_non_positive_min_duration_is_refused_by_every_entry(min_duration):
    sat = satellite(25544)
    ephemeris = sat.get_ephemeris(utc(SPAN_START), utc(SPAN_START + 0.1), TimeSpan.from_minutes(1))
    with pytest.raises(ValueError, match="^min_duration must be positive$"):
        ephemeris.get_horizon_accesses(ephemeris, 10.0, min_duration)
    with pytest.raises(ValueError, match="^min_duration must be positive$"):
        sat.get_observatory_access_report([Observatory(*BOULDER)], utc(SPAN_START), utc(SPAN_START + 1), 10.0,
                                          min_duration)


def test_report_without_sites_or_without_propagator():
    start, end, step = utc(SPAN_START), utc(SPAN_START + 1), TimeSpan.from_minutes(2)
    empty = satellite(25544).get_observatory_access_report([], start, end, 10.0, step)
    assert empty.accesses == [] and empty.start == start and empty.end == end
    assert Satellite().get_observatory_access_report([Observatory(*BOULDER)], start, end, 10.0, step) is None
    with pytest.raises(TypeError):
        satellite(25544).get_observatory_access_report("sites", start, end, 10.0, step)


def test_report_is_the_same_on_one_and_two_threads():
    code = f"""
        import json, sys
        sys.path.insert(0, {str(Path(__file__).parent)!r})
        import vastorin
        vastorin.set_thread_count(THREADS)
        from test_access_reports import satellite, utc, SITES
        from vastorin.bodies import Observatory
        from vastorin.time import TimeSpan
        sites = [Observatory(lat + k, lon, alt) for k in range(4) for lat, lon, alt in SITES]
        for k, s in enumerate(sites):
            s.id = f"site-{{k}}"
        report = satellite(25544).get_observatory_access_report(sites, utc({SPAN_START}), utc({SPAN_START + 1}),
                                                                5.0, TimeSpan.from_minutes(1))
        print(json.dumps([(a.observatory_id, a.start.epoch.days_since_1950, a.end.epoch.days_since_1950,
                           a.start.azimuth, a.end.elevation) for a in report.accesses]))
    """
    results = []
    for threads in (1, 2):
        done = run_python(code.replace("THREADS", str(threads)))
        assert done.returncode == 0, done.stderr
        results.append(json.loads(done.stdout))
    assert results[0] == results[1] and len(results[0]) > 10


def test_access_records_are_values_without_python_constructors():
    sat = satellite(25544)
    report = sat.get_observatory_access_report([Observatory(*BOULDER)], utc(SPAN_START), utc(SPAN_START + 1),
                                               10.0, TimeSpan.from_minutes(1))
    access = report.accesses[0]
    replaced = HorizonState(utc(SPAN_START), HorizonElements(1.0, 2.0))
    access.start = replaced
    assert access.start.azimuth == 1.0 and report.accesses[0].start.azimuth != 1.0
    with pytest.raises(TypeError, match="'end'"):
        access.end = "later"
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del access.start
    for cls in (HorizonAccess, HorizonAccessReport):
        with pytest.raises(TypeError):
            cls()
    for name in ("satellite_id", "observatory_id"):
        with pytest.raises(AttributeError):
            setattr(access, name, "x")


def test_field_of_view_report_made_in_python_is_empty_and_keeps_copies():
    direction = TopocentricElements(10.0, 20.0)
    report = FieldOfViewReport(utc(SPAN_START), CartesianVector(1.0, 2.0, 3.0), direction, 5.0)
    direction.right_ascension = 99.0
    report.sensor_direction.right_ascension = 50.0
    assert report.sensor_direction.right_ascension == 10.0
    assert report.candidates == [] and report.fov_angle == 5.0 and report.epoch == utc(SPAN_START)
    assert (report.sensor_position.x, report.sensor_position.y, report.sensor_position.z) == (1.0, 2.0, 3.0)
    assert not hasattr(vastorin.events, "FieldOfViewCandidate")
