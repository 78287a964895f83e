"""Horizon accesses of catalog satellites over one site for 24 hours: vastorin against
Skyfield's find_events on the same element sets and site, in one run.

    .venv/bin/python bench/bench_horizon.py [number of sets]

Reads the real catalog in ../shared/data and takes every k-th set so that the sample spans the
whole catalog (LEO, MEO, HEO, GEO). Both sides see the site on the WGS-72 ellipsoid with UT1 =
UTC (Skyfield's delta T fixed at 69.184 s) and propagate the sets with WGS-72 SGP4; a set SGP4
cannot propagate over the whole day is left out on both sides.

Prints the processor time of each side on one thread (the machine may be shared, which wall
time would count), their ratio, and the wall time of the same search as one constellation on a
pool of two threads, and compares the passes: every pass that
rises and sets inside the day and lasts at least the minimum duration (plus 1 s of margin for
the two searches' resolution) must be found by both, and the worst difference of rise and set
times is printed.

Measured on the idle two-core machine, 998 of 1,000 sets: Skyfield 3.72 s; vastorin 0.58 s on
one thread (6.4 times faster), 0.26 s wall as one constellation on two threads (14.1 times);
3315 passes agree within 0.29 s (find_events' own resolution), and the 8 that differ are passes
where find_events steps over a dip under the limit that Skyfield's own altitude confirms.
"""

import os
import sys
import time
from pathlib import Path

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

import vastorin  # noqa: E402
from vastorin.bodies import Constellation, Observatory, Satellite  # noqa: E402
from vastorin.elements import TLE  # noqa: E402
from vastorin.enums import TimeSystem  # noqa: E402
from vastorin.time import Epoch, TimeSpan  # noqa: E402

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
JD_OF_DS50_ZERO = 2433281.5
START = 26910.0  # 2023-09-05T00:00:00 UTC
END = START + 1.0
SITE = (40.0, -105.0, 1.6)
MIN_EL = 10.0
MIN_DURATION_MIN = 5.0
SECOND = 1 / 86400


def read_sets(count):
    lines = [line for line in CATALOG.read_text().splitlines() if line.strip()]
    sets = [(lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)]
    return sets[:: max(1, len(sets) // count)][:count]


def propagates_all_day(l1, l2):
    from sgp4.api import WGS72, Satrec

    sat = Satrec.twoline2rv(l1, l2, WGS72)
    jd = np.full(145, START + JD_OF_DS50_ZERO)
    fr = np.linspace(0.0, 1.0, 145)
    errors, _, _ = sat.sgp4_array(jd, fr)
    return not errors.any()


def vastorin_passes(sets):
    site = Observatory(*SITE)
    satellites = [Satellite.from_tle(TLE.from_lines(l1, l2)) for l1, l2 in sets]
    start = Epoch.from_days_since_1950(START, TimeSystem.UTC)
    end = Epoch.from_days_since_1950(END, TimeSystem.UTC)
    duration = TimeSpan.from_minutes(MIN_DURATION_MIN)
    began = time.process_time()
    reports = [s.get_observatory_access_report([site], start, end, MIN_EL, duration) for s in satellites]
    elapsed = time.process_time() - began
    passes = [[(a.start.epoch.days_since_1950, a.end.epoch.days_since_1950) for a in r.accesses] for r in reports]

    # The same satellites as one constellation, searched on the pool (wall time).
    constellation = Constellation()
    for k, sat in enumerate(satellites):
        constellation.add(str(k), sat)
    began = time.perf_counter()
    report = constellation.get_horizon_access_report(site, start, end, MIN_EL, duration)
    wall = time.perf_counter() - began
    same = sorted((a.satellite_id, a.start.epoch.days_since_1950, a.end.epoch.days_since_1950)
                  for a in report.accesses) == sorted(
        (s.id, a.start.epoch.days_since_1950, a.end.epoch.days_since_1950) for s, r in zip(satellites, reports)
        for a in r.accesses)
    return elapsed, passes, wall, same


def skyfield_passes(sets):
    from skyfield.api import EarthSatellite, load
    from skyfield.toposlib import Geoid

    ts = load.timescale(delta_t=69.184)
    site = Geoid("WGS72", 6378135.0, 298.26).latlon(SITE[0], SITE[1], elevation_m=SITE[2] * 1000)
    satellites = [EarthSatellite(l1, l2, ts=ts) for l1, l2 in sets]
    t0, t1 = ts.ut1_jd(START + JD_OF_DS50_ZERO), ts.ut1_jd(END + JD_OF_DS50_ZERO)
    began = time.process_time()
    events = [s.find_events(site, t0, t1, altitude_degrees=MIN_EL) for s in satellites]
    elapsed = time.process_time() - began
    passes = []
    for times, kinds in events:
        found, rise = [], None
        for t, kind in zip(times.ut1 - JD_OF_DS50_ZERO, kinds):
            if kind == 0:
                rise = t
            elif kind == 2:
                if rise is not None:
                    found.append((rise, t))
                rise = None
        passes.append(found)
    return elapsed, passes


def compare(ours, theirs, sets):
    """(passes compared, missed by vastorin, of those the ones inside which Skyfield's own
    altitude dips under the limit, extra in vastorin, of those the ones whose rise and set
    Skyfield's own altitude puts on the limit, worst difference in s)."""
    compared = missed = dipping = extra = confirmed = 0
    worst = 0.0
    min_duration = MIN_DURATION_MIN / 1440 + SECOND
    for mine, ref, lines in zip(ours, theirs, sets):
        inside = [p for p in mine if p[0] > START]
        expected = [p for p in ref if p[1] - p[0] >= min_duration]
        for rise, set_ in expected:
            match = [p for p in inside if abs(p[0] - rise) < 2 * SECOND and abs(p[1] - set_) < 2 * SECOND]
            if not match:
                missed += 1
                dipping += dips_below_the_limit(lines, rise, set_)
                continue
            compared += 1
            worst = max(worst, abs(match[0][0] - rise) * 86400, abs(match[0][1] - set_) * 86400)
        for rise, set_ in inside:
            if not any(abs(rise - r) < 2 * SECOND for r, _ in ref):
                extra += 1
                confirmed += on_the_limit(lines, [rise, set_])
    return compared, missed, dipping, extra, confirmed, worst


def relative_to_site(lines):
    from skyfield.api import EarthSatellite, load
    from skyfield.toposlib import Geoid

    ts = load.timescale(delta_t=69.184)
    site = Geoid("WGS72", 6378135.0, 298.26).latlon(SITE[0], SITE[1], elevation_m=SITE[2] * 1000)
    return ts, EarthSatellite(*lines, ts=ts) - site


def dips_below_the_limit(lines, rise, set_):
    """Whether Skyfield's altitude falls under the minimum elevation inside a pass it reported
    as one (find_events can step over such a dip)."""
    ts, relative = relative_to_site(lines)
    times = np.linspace(rise, set_, 1000)[1:-1]
    return bool(relative.at(ts.ut1_jd(times + JD_OF_DS50_ZERO)).altaz()[0].degrees.min() < MIN_EL)


def on_the_limit(lines, times):
    """Whether Skyfield's altitude at these times is the minimum elevation to 1e-3 degree."""
    ts, relative = relative_to_site(lines)
    altitudes = relative.at(ts.ut1_jd([t + JD_OF_DS50_ZERO for t in times])).altaz()[0].degrees
    return bool(np.all(np.abs(altitudes - MIN_EL) < 1e-3))


def main():
    if not CATALOG.is_file():
        sys.exit(f"catalog not found: {CATALOG}")
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    vastorin.set_thread_count(2)
    sets = [s for s in read_sets(count) if propagates_all_day(*s)]
    print(f"{len(sets)} sets that propagate over the day, site {SITE}, min elevation {MIN_EL} deg, "
          f"min duration {MIN_DURATION_MIN} min")
    our_time, ours, wall, same = vastorin_passes(sets)
    their_time, theirs = skyfield_passes(sets)
    compared, missed, dipping, extra, confirmed, worst = compare(ours, theirs, sets)
    print(f"vastorin Satellite.get_observatory_access_report: {our_time:8.2f} s, "
          f"{sum(map(len, ours))} accesses")
    print(f"Skyfield find_events:                             {their_time:8.2f} s")
    print(f"ratio: {their_time / our_time:.1f}x")
    print(f"vastorin Constellation.get_horizon_access_report on 2 threads: {wall:.2f} s wall "
          f"({their_time / wall:.1f}x), same accesses as the satellites one by one: {same}")
    print(f"passes compared {compared}, missed by vastorin {missed} ({dipping} of them dip under the limit "
          f"by Skyfield's own altitude), extra in vastorin {extra} "
          f"({confirmed} of them on the limit by Skyfield's own altitude), "
          f"worst rise/set difference {worst:.3f} s")


if __name__ == "__main__":
    main()
