"""A constellation seen from one site: its horizon-access report (against Skyfield's
find_events) and the field-of-view search (against python sgp4 and ERFA)."""

import json
from pathlib import Path

import erfa
import numpy as np
import pytest
from sgp4.api import WGS72, Satrec

from conftest import run_python
from test_access_reports import assert_same_passes, expected_passes, satellite, utc
from test_horizon_accesses import BOULDER, MINUTE, SPAN_START, catalog_lines
from vastorin.bodies import Constellation, Observatory, Satellite
from vastorin.elements import TLE, TopocentricElements
from vastorin.time import TimeSpan

JD_OF_DS50_ZERO = 2433281.5
EARTH_ROTATION = 7.292115146706979e-5
# ISS, NOAA 20, a Starlink, HST, NAVSTAR 62, MERIDIAN 7, GOES 16.
MEMBERS = [25544, 43013, 44713, 20580, 32711, 40296, 41866]


def constellation(norad_ids=MEMBERS):
    sats = Constellation()
    for n in norad_ids:
        sats.add(f"key-{n}", satellite(n))
    return sats


def test_horizon_report_finds_every_members_passes_under_its_own_id():
    sats = constellation()
    sats.add("no-propagator", Satellite())
    start, end = SPAN_START, SPAN_START + 1.0
    report = sats.get_horizon_access_report(Observatory(*BOULDER), utc(start), utc(end), 10.0,
                                            TimeSpan.from_minutes(2))
    assert report.elevation_threshold == 10.0 and report.duration_threshold.in_minutes() == pytest.approx(2.0)
    # Joined in member order: each member's accesses together, in the order of keys().
    ids = [sats[k].id for k in sats.keys() if k != "no-propagator"]
    order = [ids.index(a.satellite_id) for a in report.accesses]
    assert order == sorted(order)
    for key in sats.keys():
        if key == "no-propagator":
            continue
        norad_id = int(key[4:])
        found = [a for a in report.accesses if a.satellite_id == sats[key].id]
        if norad_id == 41866:  # geostationary, up all day: one access over the span
            assert [(a.start.epoch, a.end.epoch) for a in found] == [(utc(start), utc(end))]
            continue
        assert_same_passes(found, expected_passes(norad_id, BOULDER, start, end, 10.0, 2 * MINUTE))


def test_horizon_report_of_empty_constellation_and_refused_durations():
    site = Observatory(*BOULDER)
    report = Constellation().get_horizon_access_report(site, utc(SPAN_START), utc(SPAN_START + 1), 10.0,
                                                       TimeSpan.from_minutes(5))
    assert report.accesses == [] and report.start == utc(SPAN_START)
    with pytest.raises(ValueError, match="^min_duration must be positive$"):
        constellation([25544]).get_horizon_access_report(site, utc(SPAN_START), utc(SPAN_START + 1), 10.0,
                                                         TimeSpan.from_days(0.0))


def test_horizon_report_is_the_same_on_one_and_two_threads():
    code = f"""
        import json, sys
        sys.path.insert(0, {str(Path(__file__).parent)!r})
        import vastorin
        vastorin.set_thread_count(THREADS)
        from test_constellation_sites import constellation, utc, BOULDER, SPAN_START
        from vastorin.bodies import Observatory
        from vastorin.time import TimeSpan
        sats = constellation()
        report = sats.get_horizon_access_report(Observatory(*BOULDER), utc(SPAN_START), utc(SPAN_START + 1), 5.0,
                                                TimeSpan.from_minutes(1))
        names = {{sats[k].id: k for k in sats.keys()}}
        print(json.dumps([(names[a.satellite_id], a.start.epoch.days_since_1950, a.end.epoch.days_since_1950,
                           a.end.azimuth) for a in report.accesses]))
    """
    results = []
    for threads in (1, 2):
        done = run_python(code.replace("THREADS", str(threads)))
        assert done.returncode == 0, done.stderr
        results.append(json.loads(done.stdout))
    # Member order follows each map's own seed: compare per member.
    assert sorted(map(tuple, results[0])) == sorted(map(tuple, results[1])) and len(results[0]) > 10


def reference_line_of_sight(norad_id, lat, lon, alt, days):
    """TEME line of sight (km) and its inertial rate (km/s) from the site, by python sgp4 and
    ERFA's WGS-72 site turned by GMST 1982 (UT1 = UTC)."""
    sat = Satrec.twoline2rv(*catalog_lines()[f"{norad_id:05d}"], WGS72)
    error, r, v = sat.sgp4(JD_OF_DS50_ZERO + np.floor(days), days - np.floor(days))
    assert error == 0
    fixed = erfa.gd2gce(6378.135, 1 / 298.26, np.radians(lon), np.radians(lat), alt)
    site = erfa.rz(-erfa.gmst82(JD_OF_DS50_ZERO, days), np.eye(3)) @ fixed
    return np.array(r) - site, np.array(v) - np.cross([0, 0, EARTH_ROTATION], site)


def pointing_at(line_of_sight):
    x, y, z = line_of_sight
    return TopocentricElements(np.degrees(np.arctan2(y, x)) % 360, np.degrees(np.arcsin(z / np.linalg.norm(line_of_sight))))


def test_field_of_view_candidate_directions_match_python_sgp4_and_erfa():
    sats = constellation()
    site = Observatory(*BOULDER)
    days = SPAN_START + 0.3
    report = site.get_field_of_view_report(utc(days), TopocentricElements(0.0, 90.0), 180.0, sats)
    assert sorted(c.satellite_id for c in report.candidates) == sorted(sats.keys())  # keys, not ids
    assert [c.satellite_id for c in report.candidates] == sats.keys()  # member order
    for candidate in report.candidates:
        rho, rho_rate = reference_line_of_sight(int(candidate.satellite_id[4:]), *BOULDER, days)
        d = candidate.direction
        expected = pointing_at(rho)
        assert d.right_ascension == pytest.approx(expected.right_ascension, abs=1e-7)  # 1e-7 deg: mm at 1000s of km
        assert d.declination == pytest.approx(expected.declination, abs=1e-7)
        assert d.range == pytest.approx(np.linalg.norm(rho), abs=1e-5)
        assert d.range_rate == pytest.approx(rho @ rho_rate / np.linalg.norm(rho), abs=1e-8)
        assert None not in (d.right_ascension_rate, d.declination_rate)
        assert [d.observed_direction.x, d.observed_direction.y, d.observed_direction.z] == pytest.approx(
            rho / np.linalg.norm(rho), abs=1e-9)


def test_field_of_view_keeps_what_lies_within_the_angle():
    sats = constellation()
    site = Observatory(*BOULDER)
    days = SPAN_START + 0.3
    goes = reference_line_of_sight(41866, *BOULDER, days)[0]
    pointing = pointing_at(goes)
    narrow = site.get_field_of_view_report(utc(days), pointing, 1.0, sats)
    assert [c.satellite_id for c in narrow.candidates] == ["key-41866"]
    assert site.get_field_of_view_report(utc(days), pointing, -1.0, sats).candidates == []
    assert narrow.fov_angle == 1.0 and narrow.sensor_direction.right_ascension == pointing.right_ascension


def test_satellite_exactly_on_the_pointing_direction_is_found():
    # Pointing straight at each member, the cosine of the angle computed from the two vectors
    # rounds above 1 for some of them; it is held to 1 and the angle is 0, not a NaN that drops
    # the member.
    sats = Constellation()
    lines = list(catalog_lines().values())[::500][:60]
    for k, (l1, l2) in enumerate(lines):
        sats.add(f"m{k}", Satellite.from_tle(TLE.from_lines(l1, l2)))
    site = Observatory(*BOULDER)
    epoch = utc(SPAN_START + 0.3)
    sensor = site.get_state_at_epoch(epoch).position
    above_one = 0
    for key in sats.keys():
        state = sats[key].get_state_at_epoch(epoch)
        if state is None:
            continue
        r = np.array([state.position.x - sensor.x, state.position.y - sensor.y, state.position.z - sensor.z])
        pointing = pointing_at(r)
        d = pointing.observed_direction
        cosine = ((r[0] * d.x + r[1] * d.y) + r[2] * d.z) / (
            np.sqrt((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]) * np.sqrt((d.x * d.x + d.y * d.y) + d.z * d.z))
        above_one += cosine > 1.0
        found = site.get_field_of_view_report(epoch, pointing, 1e-5, sats).candidates
        assert key in [c.satellite_id for c in found]
    assert above_one > 0  # the fixture reaches the rounding case


def test_field_of_view_of_empty_constellation_and_members_without_state():
    site = Observatory(*BOULDER)
    epoch = utc(SPAN_START)
    report = site.get_field_of_view_report(epoch, TopocentricElements(0.0, 0.0), 180.0, Constellation())
    assert report.candidates == []
    assert report.sensor_position.x == site.get_state_at_epoch(epoch).position.x
    sats = constellation([25544])
    sats.add("bare", Satellite())
    far = utc(-1e9)
    assert site.get_field_of_view_report(far, TopocentricElements(0.0, 0.0), 180.0, sats).candidates == []
    assert [c.satellite_id for c in site.get_field_of_view_report(epoch, TopocentricElements(0.0, 0.0), 180.0,
                                                                   sats).candidates] == ["key-25544"]


def test_reports_and_searches_leave_no_engine_registrations_behind():
    import vastorin

    sats = constellation()
    site = Observatory(*BOULDER)
    hooks = vastorin._vastorin
    before = (hooks._ephemeris_key_count(), hooks._engine_key_counts())
    for _ in range(3):
        sats.get_horizon_access_report(site, utc(SPAN_START), utc(SPAN_START + 0.5), 10.0, TimeSpan.from_minutes(3))
        satellite(25544).get_observatory_access_report([site, site], utc(SPAN_START), utc(SPAN_START + 0.5), 10.0,
                                                        TimeSpan.from_minutes(3))
        site.get_field_of_view_report(utc(SPAN_START), TopocentricElements(0.0, 0.0), 180.0, sats)
        with pytest.raises(ValueError):
            sats.get_horizon_access_report(site, utc(SPAN_START), utc(SPAN_START + 0.5), 10.0,
                                           TimeSpan.from_minutes(-3))
    assert (hooks._ephemeris_key_count(), hooks._engine_key_counts()) == before
