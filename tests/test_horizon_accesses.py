"""The horizon-access search, against Skyfield's find_events on the same element sets and site.

Skyfield propagates the same WGS-72 element sets through python sgp4 (EarthSatellite) and sees
them from a site on the WGS-72 ellipsoid, with UT1 = UTC (delta T fixed at 69.184 s, TAI - UTC
being 37 s over the span) and no polar motion: the engine's own model without a time-constants
file. What is left between the two is SGP4 at the millimetre and Skyfield's path through GCRS,
which cancels in the site-to-satellite vector, so rise and set times agree far inside 1 s.
"""

import functools
import pytest

import vastorin
from conftest import data_file
from vastorin.bodies import Observatory
from vastorin.elements import TLE, HorizonState
from vastorin.enums import TimeSystem
from vastorin.propagation import InertialPropagator
from vastorin.time import Epoch

JD_OF_DS50_ZERO = 2433281.5
SECOND = 1 / 86400
MINUTE = 60 * SECOND
SPAN_START = 26910.0  # 2023-09-05T00:00:00 UTC, a day after the catalog's epochs
BOULDER = (40.0, -105.0, 1.6)
CATALOG = "catalog_3le_2023-09.txt"
# ISS, NOAA 20 (sun-synchronous), a Starlink, HST, NAVSTAR 62 (MEO), MERIDIAN 7 (Molniya).
SATELLITES = [25544, 43013, 44713, 20580, 32711, 40296]


@functools.lru_cache(maxsize=None)
def catalog_lines() -> dict[str, tuple[str, str]]:
    lines = data_file(CATALOG).read_text().splitlines()
    return {lines[i][2:7]: (lines[i], lines[i + 1]) for i in range(len(lines) - 1)
            if lines[i].startswith("1 ") and lines[i + 1].startswith("2 ")}


def propagator(norad_id: int) -> InertialPropagator:
    return InertialPropagator.from_tle(TLE.from_lines(*catalog_lines()[f"{norad_id:05d}"]))


def accesses(norad_id, site, start, end, min_el, min_duration):
    return vastorin._vastorin._propagator_horizon_accesses(propagator(norad_id), site, start, end, min_el,
                                                           min_duration)


@functools.lru_cache(maxsize=None)
def skyfield_passes(norad_id, lat, lon, alt, start, end, min_el):
    """(rise, set) in UTC days since 1950 of the passes that rise and set inside the span; a
    pass already up at the start begins at None, one still up at the end ends at None."""
    from skyfield.api import EarthSatellite, load
    from skyfield.toposlib import Geoid

    ts = load.timescale(delta_t=69.184)
    site = Geoid("WGS72", 6378135.0, 298.26).latlon(lat, lon, elevation_m=alt * 1000)
    satellite = EarthSatellite(*catalog_lines()[f"{norad_id:05d}"], ts=ts)
    times, events = satellite.find_events(site, ts.ut1_jd(start + JD_OF_DS50_ZERO), ts.ut1_jd(end + JD_OF_DS50_ZERO),
                                          altitude_degrees=min_el)
    passes, rise = [], None
    for t, event in zip(times.ut1 - JD_OF_DS50_ZERO, events):
        if event == 0:
            rise = t
        elif event == 2:
            passes.append((rise, t))
            rise = None
    if rise is not None:
        passes.append((rise, None))
    return passes


def test_module_without_skyfield_is_skipped_not_failed():
    pytest.importorskip("skyfield")


@pytest.mark.parametrize("min_el, min_duration", [(10.0, 1 * MINUTE), (0.0, 8 * MINUTE), (25.0, 30 * SECOND)])
@pytest.mark.parametrize("norad_id", SATELLITES)
def test_rise_and_set_agree_with_skyfield(norad_id, min_el, min_duration):
    # Every pass that rises and sets inside the span and lasts at least min_duration is found,
    # within 1 s at both ends, and nothing else is reported. Long samples (8 minutes, half of
    # a 16-minute LEO pass) put samples near culmination, where a prediction from the elevation
    # rate runs far outside the pass.
    site = Observatory(*BOULDER)
    start, end = SPAN_START, SPAN_START + 1.0
    # A pass up at the start begins at the start; one still up at the end is not reported.
    expected = [(start if r is None else r, s) for r, s in skyfield_passes(norad_id, *BOULDER, start, end, min_el)
                if s is not None and s - (start if r is None else r) >= min_duration + SECOND]
    found = [(a.start.epoch.days_since_1950, a.end.epoch.days_since_1950)
             for a in accesses(norad_id, site, start, end, min_el, min_duration)]
    assert len(found) == len(expected)
    for (our_rise, our_set), (rise, set_) in zip(found, expected):
        assert abs(our_rise - rise) < SECOND and abs(our_set - set_) < SECOND


@pytest.mark.parametrize("norad_id", [25544, 32711])
def test_skyfield_sees_our_crossings_on_the_limit(norad_id):
    # find_events itself stops refining within about 0.01 degree of the limit (up to 0.2 s
    # from the crossing for slow risers), which is most of the difference above; Skyfield's
    # altitude at our crossing times is the limit to 1e-5 degree.
    from skyfield.api import EarthSatellite, load
    from skyfield.toposlib import Geoid

    ts = load.timescale(delta_t=69.184)
    sky_site = Geoid("WGS72", 6378135.0, 298.26).latlon(BOULDER[0], BOULDER[1], elevation_m=BOULDER[2] * 1000)
    relative = EarthSatellite(*catalog_lines()[f"{norad_id:05d}"], ts=ts) - sky_site
    found = accesses(norad_id, Observatory(*BOULDER), SPAN_START, SPAN_START + 1.0, 10.0, MINUTE)
    times = [t for a in found for t in (a.start.epoch.days_since_1950, a.end.epoch.days_since_1950)]
    altitudes = relative.at(ts.ut1_jd([t + JD_OF_DS50_ZERO for t in times])).altaz()[0].degrees
    assert found and max(abs(altitudes - 10.0)) < 1e-5


def test_refined_crossings_sit_on_the_limit_and_carry_both_identifiers():
    site = Observatory(*BOULDER)
    found = accesses(25544, site, SPAN_START, SPAN_START + 1.0, 10.0, MINUTE)
    assert found
    for access in found:
        assert access.start.elevation == pytest.approx(10.0, abs=1e-6)
        assert access.end.elevation == pytest.approx(10.0, abs=1e-6)
        assert access.start.elevation_rate > 0 > access.end.elevation_rate
        assert access.observatory_id == site.id and access.satellite_id
        assert access.end.epoch.days_since_1950 - access.start.epoch.days_since_1950 >= MINUTE


def test_passes_cut_by_the_span_ends():
    # A pass up at the start is reported from the start; one still up at the end is not.
    site = Observatory(*BOULDER)
    passes = [p for p in skyfield_passes(25544, *BOULDER, SPAN_START, SPAN_START + 1.0, 10.0) if None not in p]
    first, last = passes[0], passes[-1]
    start = first[0] + 0.4 * (first[1] - first[0])
    end = last[0] + 0.5 * (last[1] - last[0])
    found = accesses(25544, site, start, end, 10.0, MINUTE)
    assert found[0].start.epoch.days_since_1950 == start
    assert abs(found[0].end.epoch.days_since_1950 - first[1]) < SECOND
    assert found[0].start.elevation > 10.0
    assert abs(found[-1].start.epoch.days_since_1950 - passes[-2][0]) < SECOND
    assert len(found) == len(passes) - 1


def test_pass_shorter_than_min_duration_is_left_out_and_one_as_long_is_kept():
    site = Observatory(*BOULDER)
    start, end = SPAN_START, SPAN_START + 1.0
    durations = sorted(s - r for r, s in skyfield_passes(25544, *BOULDER, start, end, 10.0) if None not in (r, s))
    cut = durations[len(durations) // 2]
    kept = accesses(25544, site, start, end, 10.0, cut - 2 * SECOND)
    longer = accesses(25544, site, start, end, 10.0, cut + 2 * SECOND)
    assert len(kept) == len([d for d in durations if d >= cut - SECOND])
    assert len(longer) == len([d for d in durations if d > cut + SECOND])
    assert len(longer) < len(kept)


def test_elevation_exactly_at_the_limit_is_visible():
    site = Observatory(*BOULDER)
    rise, set_ = next(p for p in skyfield_passes(25544, *BOULDER, SPAN_START, SPAN_START + 1.0, 10.0) if None not in p)
    start = rise + 0.25 * (set_ - rise)
    epoch = Epoch.from_days_since_1950(start, TimeSystem.UTC)
    at_start = HorizonState.from_teme_states(site.get_state_at_epoch(epoch),
                                             propagator(25544).get_cartesian_state_at_epoch(epoch))
    found = accesses(25544, site, start, start + 0.2, at_start.elevation, MINUTE)
    assert found[0].start.epoch.days_since_1950 == start
    assert found[0].start.elevation == at_start.elevation


@pytest.mark.parametrize("min_duration", [MINUTE, 2.0, 30.0])
def test_geostationary_satellite_always_up_gives_one_access_over_the_whole_span(min_duration):
    # GOES 16 over 75 W stands about 40 degrees up from Colorado all day.
    site = Observatory(*BOULDER)
    found = accesses(41866, site, SPAN_START, SPAN_START + 1.0, 10.0, min_duration)
    assert len(found) == 1
    assert found[0].start.epoch.days_since_1950 == SPAN_START
    assert found[0].end.epoch.days_since_1950 == SPAN_START + 1.0
    assert found[0].start.elevation > 30.0 and found[0].end.elevation > 30.0


def test_satellite_never_up_gives_no_access():
    # GOES 16 is below the horizon of a site on the other side of the Earth.
    assert accesses(41866, Observatory(0.0, 105.0, 0.0), SPAN_START, SPAN_START + 1.0, 0.0, MINUTE) == []


@pytest.mark.parametrize("min_duration", [0.0, -MINUTE, float("nan")])
def test_non_positive_min_duration_is_refused(min_duration):
    with pytest.raises(ValueError, match="^min_duration must be positive$"):
        accesses(25544, Observatory(*BOULDER), SPAN_START, SPAN_START + 1.0, 10.0, min_duration)


def test_no_state_at_the_start_gives_none():
    # SGP4 refuses a time this far from the element set's epoch.
    assert accesses(25544, Observatory(*BOULDER), -1e9, -1e9 + 1.0, 10.0, MINUTE) is None
