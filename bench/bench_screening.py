"""Catalog screening: Constellation.get_ca_report_vs_many over 24 h at 10 km on the real catalog.

    .venv/bin/python bench/bench_screening.py full
    .venv/bin/python bench/bench_screening.py sizes [N ...]          (default 1000 4000 10000)
    .venv/bin/python bench/bench_screening.py peer [N ...]           (default 1000 4000)
    .venv/bin/python bench/bench_screening.py identity [N [SEED ...]] (default 2000, seeds 1 2 3)
    .venv/bin/python bench/bench_screening.py all                    (full, sizes, peer in one run)

The catalog is ../shared/data/catalog_3le_2023-09.txt, read with TLECatalog.from_tle_file; the
span is 2023-09-05 00:00 UTC plus 24 h, a day after most epochs. The screenings run on the
global pool with --threads threads (default 2).

Members. The catalog's element sets are ordered by catalog number (then by their text) and
shuffled with a fixed seed (0); a size N takes the first N of that order, so every size is a
random sample of the whole catalog, each holds the smaller ones, and the density of every orbit
shell grows with N as it does from the samples to the whole catalog. Each member is built from
its set's text (name line and two lines) and given its position in that order as its id.

full: the whole catalog as Constellation.from_tle_catalog gives it: wall time of the load and
of the screening, peak resident memory of the process (getrusage ru_maxrss) after each, and the
number of records. A progress line goes to stderr every 10 s.

sizes: the screening at each size: wall time, records, the growth exponent between consecutive
sizes and the exponent of a least-squares fit of log(time) against log(N).

peer: a brute-force screener in numpy, timed on the same members: python sgp4's SatrecArray
propagates every member at 1-minute steps over the 24 h, then every pairwise distance at every
step is computed in vectorised chunks, and the pairs nearer than 10 km at some step are counted.
It is a peer for scale (what the obvious vectorised approach costs), not a reference for
identity: 1-minute samples miss approaches between them (relative speeds reach 15 km/s), and it
reports no times or least distances. The distances are shared among --threads threads by time
step (NumPy lets go of the interpreter lock in its loops), each with one BLAS thread.

identity: for random N-member samples (one per seed) and one sample of up to N members drawn
(with the first seed) from the densest shell, members with perigee and apogee altitudes in
--shell LOW HIGH km (default 540 560, the Starlink-type shell), the report of
get_ca_report_vs_many is compared record for record (primary, secondary, time, distance, in
order) with the union, in the same order, of Satellite.get_close_approach over every pair of
members taken in the constellation's key order. The screenings' orbit-shell prefilter is not
reachable from Python; instead the union leaves out the pairs whose radii, sampled with python
sgp4 every 30 s and widened by a bound on what lies between samples, stay more than the
threshold apart at all times: the per-pair search finds nothing for them (see radius_bounds).
That is an independent, looser orbit-shell test, so every pair the screenings could report is
searched. The pair searches run in --workers processes (default 2). Then
get_ca_report_vs_one for three primaries (the first members of the report's records, else the
first keys) is compared with get_close_approach of that primary against every member, in key
order. One line per check, with PASS or FAIL and the first difference; the exit status is 1
when a check fails.

Cost of identity: each Satellite.get_close_approach builds both ephemerides and their radial
ranges again, about 2.5 ms of processor time for a pair in one shell against about 0.4 ms for
the same pair inside the screening. A random 2,000-member sample has about 0.6 million of its
2.0 million pairs searched, some 20-25 minutes on 2 idle cores; the whole 540-560 km shell
(1,612 members, 1.3 million pairs, all searched) about half an hour.

With the pair filter (src/bodies/close_approach_filter.h), measured on 2026-12-13 on the idle
2-core development machine (load below 1.6), `all` in one run:
  full catalog: 18.4 s (processor 36.3 s), 110,928 records, peak memory 766 MB (116 MB after
    loading the catalog).
  sizes: 1,000 members 0.2 s (143 records), 4,000 1.1 s (2,612), 10,000 3.8 s (16,669); growth
    exponents 1.15 and 1.32, log-log fit 1.21.
  peer: 1,000 members 3.9 s (processor 6.9 s), 8 pairs; 4,000 members 40.2 s (processor 73.7 s),
    100 pairs: 20 and 37 times our time.
  identity 2000 1 (machine shared): random sample 731 records against 547,444 pair searches of
    1,999,000 pairs (1,424 s on 2 processes), get_ca_report_vs_one of three primaries: PASS.
    The 540-560 km shell (1,612 members): 3,053 records against all 1,298,466 pair searches
    (1,699 s on 2 processes), get_ca_report_vs_one of three primaries: PASS.

Earlier on 2026-12-13, while other jobs ran (load 6 to 8, so the wall times are stretched two
to three times), before any pair filter stood in front of the per-pair search (every pair whose radial ranges overlap is searched):
  sizes 1000: 79.0 s (processor 39.6 s), 143 records.
  peer 1000 4000: 1,000 members 23.7 s (propagation 2.6 s, distances 21.1 s), 8 pairs within
    10 km at a step; 4,000 members 192.9 s (11.2 s, 181.8 s), 100 pairs.
  identity 300 1: random sample 17 records (13,524 of 44,850 pairs searched), shell sample 100
    records (all 44,850 searched), both equal to the pair searches, and get_ca_report_vs_one of
    three primaries each: PASS (screenings 10.6 s and 27.2 s, processor 5.1 s and 16.4 s; pair
    searches 67.9 s and 288.8 s, processor 29.2 s and 124.6 s).
Earlier, with bench_constellation.py's evenly spread samples of the file on the idle machine:
1,000 members 28.4 s, 167 records; 4,000 members 405.8 s, 2,584 records; growth exponent 1.92.
"""

import argparse
import math
import os
import random
import resource
import sys
import time

# One BLAS thread per peer thread: the peer shares its steps among --threads threads itself.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

from bench_constellation import CATALOG, START_DS50  # noqa: E402

THRESHOLD_KM = 10.0
SPAN_DAYS = 1.0
SHUFFLE_SEED = 0
EARTH_RADIUS_KM = 6378.135  # WGS-72, as SGP4 uses it
PROGRESS_EVERY_S = 10.0


# ---------------------------------------------------------------------------------------------
# Members

def load_catalog():
    from vastorin.catalogs import TLECatalog
    return TLECatalog.from_tle_file(str(CATALOG))


def ordered_sets(catalog):
    """(name, line 1, line 2) of every set, by catalog number and then text."""
    tles = [catalog[key] for key in catalog.keys()]
    sets = sorted(((tle.norad_id, tle.name or "", *tle.lines) for tle in tles))
    return [s[1:] for s in sets]


def shuffled(sets, seed=SHUFFLE_SEED):
    order = list(sets)
    random.Random(seed).shuffle(order)
    return order


def satellite_of(member_set, satellite_id):
    from vastorin.bodies import Satellite
    from vastorin.elements import TLE
    satellite = Satellite.from_tle(TLE.from_lines(*member_set))
    satellite.id = satellite_id
    return satellite


def constellation_of(sets):
    """Members keyed and identified by their position in `sets`."""
    from vastorin.bodies import Constellation
    constellation = Constellation()
    for k, member_set in enumerate(sets):
        constellation[str(k)] = satellite_of(member_set, str(k))
    return constellation


def in_shell(member_set, low_km, high_km):
    satellite = satellite_of(member_set, "shell")
    if satellite.periapsis is None or satellite.apoapsis is None:
        return False
    return (low_km <= satellite.periapsis - EARTH_RADIUS_KM <= high_km
            and low_km <= satellite.apoapsis - EARTH_RADIUS_KM <= high_km)


def span():
    from vastorin.enums import TimeSystem
    from vastorin.time import Epoch
    return (Epoch.from_days_since_1950(START_DS50, TimeSystem.UTC),
            Epoch.from_days_since_1950(START_DS50 + SPAN_DAYS, TimeSystem.UTC))


# ---------------------------------------------------------------------------------------------
# Measurements

def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0  # Linux gives KiB


class ProgressLine:
    """A progress callback that writes to stderr at most every PROGRESS_EVERY_S seconds."""

    def __init__(self, label):
        self.label = label
        self.started = self.last = time.perf_counter()

    def __call__(self, done, total):
        now = time.perf_counter()
        if now - self.last >= PROGRESS_EVERY_S or done == total:
            self.last = now
            print(f"  {self.label}: {done:,} of {total:,} ({100.0 * done / max(total, 1):.1f} %), "
                  f"{now - self.started:.0f} s", file=sys.stderr, flush=True)


class Timed:
    """Wall time and the process's processor time (all its threads) of a block; on a shared
    machine the second says what the work cost when the first is stretched by other jobs."""

    def __enter__(self):
        self.wall, self.cpu = time.perf_counter(), time.process_time()
        return self

    def __exit__(self, *_):
        self.wall, self.cpu = time.perf_counter() - self.wall, time.process_time() - self.cpu

    def __str__(self):
        return f"{self.wall:.1f} s (processor {self.cpu:.1f} s)"


def timed_screening(constellation, label):
    start, end = span()
    with Timed() as timed:
        report = constellation.get_ca_report_vs_many(start, end, THRESHOLD_KM, ProgressLine(label))
    return report, timed


def full(_args):
    from vastorin.bodies import Constellation
    with Timed() as loaded:
        constellation = Constellation.from_tle_catalog(load_catalog())
    print(f"full catalog: {constellation.count:,} members, loaded in {loaded}, "
          f"peak memory {peak_rss_mb():.0f} MB", flush=True)
    report, timed = timed_screening(constellation, "full catalog")
    print(f"get_ca_report_vs_many 24 h 10 km, full catalog: {timed}, "
          f"{len(report.close_approaches):,} records, peak memory {peak_rss_mb():.0f} MB", flush=True)


def log_log_slope(points):
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def sizes(args):
    order = shuffled(ordered_sets(load_catalog()))
    points = []
    for n in args.members:
        report, timed = timed_screening(constellation_of(order[:n]), f"{n} members")
        growth = ""
        if points:
            previous_n, previous_t = points[-1]
            growth = f", growth exponent {math.log(timed.wall / previous_t) / math.log(n / previous_n):.2f}"
        print(f"get_ca_report_vs_many 24 h 10 km, {n:,} members: {timed}, "
              f"{len(report.close_approaches):,} records{growth}", flush=True)
        points.append((n, timed.wall))
    if len({n for n, _ in points}) > 1:
        print(f"growth exponent of the log-log fit over {[n for n, _ in points]}: {log_log_slope(points):.2f}")


def near_pairs(steps, rows_per_chunk=1000):
    """Codes i * n + j (i < j) of the pairs nearer than the threshold at one of `steps`, each
    step an (n, 3) array of positions."""
    import numpy as np
    threshold_squared = THRESHOLD_KM ** 2
    codes = []
    for step in steps:
        n = len(step)
        squares = np.einsum("ij,ij->i", step, step)
        # Rows of a chunk against the columns from the chunk's first row on: the upper triangle.
        for first in range(0, n, rows_per_chunk):
            rows = step[first:first + rows_per_chunk]
            distance_squared = rows @ step[first:].T
            distance_squared *= -2.0
            distance_squared += squares[first:first + rows_per_chunk, None]
            distance_squared += squares[None, first:]
            # The product form loses about 1e-6 km^2 at GEO radii; the candidates are checked exactly.
            i, j = np.nonzero(distance_squared < threshold_squared + 1.0)
            i, j = i + first, j + first
            i, j = i[i < j], j[i < j]
            difference = step[i] - step[j]
            exact = np.einsum("ij,ij->i", difference, difference) < threshold_squared
            codes.append(i[exact] * n + j[exact])
    return np.unique(np.concatenate(codes)) if codes else np.zeros(0, dtype=np.int64)


def peer_screen(sets, threads, step_minutes=1.0):
    """The brute-force peer: (propagation s, distances s, pairs within the threshold at a step,
    states that SGP4 refused). The distances run on `threads` threads, over interleaved steps
    (NumPy lets go of the interpreter lock in its array loops and matrix products)."""
    from concurrent.futures import ThreadPoolExecutor

    import numpy as np
    from sgp4.api import WGS72, Satrec, SatrecArray

    from bench_sgp4 import JD_OF_DS50_ZERO

    with Timed() as propagated:
        satellites = SatrecArray([Satrec.twoline2rv(line_1, line_2, WGS72) for _, line_1, line_2 in sets])
        minutes = np.arange(0.0, SPAN_DAYS * 1440.0 + 0.5 * step_minutes, step_minutes)
        jd = np.full(minutes.shape, JD_OF_DS50_ZERO + START_DS50)
        errors, positions, _ = satellites.sgp4(jd, minutes / 1440.0)
        positions[errors != 0] = np.nan  # a refused state is near nothing
        by_step = np.ascontiguousarray(positions.transpose(1, 0, 2))  # (steps, members, 3)
    with Timed() as measured:
        with ThreadPoolExecutor(threads) as workers:
            found = list(workers.map(near_pairs, [by_step[k::threads] for k in range(threads)]))
        pairs = np.unique(np.concatenate(found))
    return propagated, measured, len(pairs), int((errors != 0).sum())


def peer(args):
    order = shuffled(ordered_sets(load_catalog()))
    for n in args.members:
        propagated, distances, pairs, refused = peer_screen(order[:n], args.threads)
        print(f"peer (numpy brute force, 1-minute steps) 24 h 10 km, {n:,} members: "
              f"{propagated.wall + distances.wall:.1f} s (processor {propagated.cpu + distances.cpu:.1f} s; "
              f"propagation {propagated}, distances {distances}), "
              f"{pairs:,} pairs within 10 km at a step, {refused:,} states refused by SGP4", flush=True)


def everything(args):
    full(args)
    args.members = [1000, 4000, 10000]
    sizes(args)
    args.members = [1000, 4000]
    peer(args)


# ---------------------------------------------------------------------------------------------
# Identity with the per-pair search

RADIUS_SAMPLE_S = 30.0
MU_KM3_PER_S2 = 398600.8  # WGS-72
# Room for the ephemeris interpolation the search reads (metres) and for the difference between
# python sgp4 and our kernel (millimetres).
RADIUS_MARGIN_KM = 0.1
# A radius past this multiple of the apogee radius of the mean elements marks a run-away set.
RUN_AWAY_APOGEE_FACTOR = 2.0


def radius_bounds(member_sets):
    """Per member, (least, greatest) radius in km that its trajectory reaches over the span, or
    None when python sgp4 refuses one of its samples or gives a state there that is unbound or
    beyond twice the apogee radius of the mean elements: decayed sets whose SGP4 output has run
    away (in the real catalog two Fengyun 1C fragments, near 16 rev/day, reach 6e5 and 1.6e6 km),
    which the ephemeris does not interpolate to the accuracy the bound below needs (one of them
    reads 1.4e7 km between nodes under 1.6e6 km). Such members are searched against every other.

    Two objects whose radii stay more than the threshold apart are farther apart than that (the
    distance is at least the difference of the radii), so the per-pair search finds nothing for
    them and the union may leave them out. The radii are sampled with python sgp4 every 30 s.
    Between samples h apart an extremum of the radius lies within h/2 of a sample, so it is
    beyond the sampled extremes by at most max|r''| h^2 / 8; along any trajectory
    r'' = (v^2 - r'^2) / r + a.r/|r|, so |r''| <= v^2 / r + |a|, with |a| <= 1.01 mu / r^2 (J2
    and the rest add well under 1 %). The largest value at the samples is doubled for what lies
    between them."""
    import numpy as np
    from sgp4.api import WGS72, Satrec, SatrecArray

    from bench_sgp4 import JD_OF_DS50_ZERO

    elements = [Satrec.twoline2rv(line_1, line_2, WGS72) for _, line_1, line_2 in member_sets]
    apogee_km = np.array([s.a * s.radiusearthkm * (1.0 + s.ecco) for s in elements])
    satellites = SatrecArray(elements)
    seconds = np.arange(0.0, SPAN_DAYS * 86400.0 + 0.5 * RADIUS_SAMPLE_S, RADIUS_SAMPLE_S)
    seconds[-1] = min(seconds[-1], SPAN_DAYS * 86400.0)
    jd = np.full(seconds.shape, JD_OF_DS50_ZERO + START_DS50)
    errors, positions, velocities = satellites.sgp4(jd, seconds / 86400.0)
    radii = np.linalg.norm(positions, axis=2)
    speeds_squared = np.einsum("ijk,ijk->ij", velocities, velocities)
    curvature = speeds_squared / radii + 1.01 * MU_KM3_PER_S2 / radii ** 2
    reach = 2.0 * curvature.max(axis=1) * RADIUS_SAMPLE_S ** 2 / 8.0 + RADIUS_MARGIN_KM
    least, greatest = radii.min(axis=1) - reach, radii.max(axis=1) + reach
    run_away = ((speeds_squared >= 2.0 * MU_KM3_PER_S2 / radii)
                | (radii > RUN_AWAY_APOGEE_FACTOR * apogee_km[:, None])).any(axis=1)
    refused = (errors != 0).any(axis=1) | run_away | ~np.isfinite(least) | ~np.isfinite(greatest)
    return [None if refused[k] else (float(least[k]), float(greatest[k])) for k in range(len(member_sets))]


def radially_apart(a, b):
    return a is not None and b is not None and (a[0] - b[1] > THRESHOLD_KM or b[0] - a[1] > THRESHOLD_KM)


_worker = {}


def _start_worker(member_sets, key_order, bounds, span_days):
    import vastorin
    vastorin.set_thread_count(1)
    from vastorin.enums import TimeSystem
    from vastorin.time import Epoch
    _worker["satellites"] = [satellite_of(member_sets[k], str(k)) for k in key_order]
    _worker["bounds"] = [bounds[k] for k in key_order]
    _worker["span"] = [Epoch.from_days_since_1950(d, TimeSystem.UTC) for d in span_days]


def _pairs_of_primary(i):
    """Records of the i-th member in key order against every later member that its radii do not
    keep apart, as rows, and the number of pairs searched."""
    satellites, bounds, (start, end) = _worker["satellites"], _worker["bounds"], _worker["span"]
    rows, searched = [], 0
    for j in range(i + 1, len(satellites)):
        if radially_apart(bounds[i], bounds[j]):
            continue
        searched += 1
        record = satellites[i].get_close_approach(satellites[j], start, end, THRESHOLD_KM)
        if record is not None:
            rows.append(as_row(record))
    return rows, searched


def as_row(record):
    return (record.primary_satellite_id, record.secondary_satellite_id,
            record.epoch.days_since_1950, record.distance)


def union_of_pair_searches(member_sets, key_order, workers):
    """Satellite.get_close_approach over every pair (i before j in key_order) whose radii can come
    within the threshold, in that order; and the number of pairs searched."""
    import multiprocessing
    context = multiprocessing.get_context("spawn")  # the parent's pool threads must not be forked
    initargs = (member_sets, key_order, radius_bounds(member_sets), (START_DS50, START_DS50 + SPAN_DAYS))
    rows, searched = [], 0
    with context.Pool(workers, initializer=_start_worker, initargs=initargs) as pool:
        for per_primary, count in pool.imap(_pairs_of_primary, range(len(key_order)), chunksize=4):
            rows.extend(per_primary)
            searched += count
    return rows, searched


def first_difference(got, expected):
    for k, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return f"record {k}: report {a}, pair searches {b}"
    if len(got) != len(expected):
        return f"report has {len(got)} records, pair searches {len(expected)}"
    return None


def check(label, got, expected):
    difference = first_difference(got, expected)
    verdict = "PASS" if difference is None else f"FAIL ({difference})"
    print(f"{label}: {len(got):,} records against {len(expected):,}: {verdict}", flush=True)
    return difference is None


def identity_of_sample(label, member_sets, workers):
    constellation = constellation_of(member_sets)
    key_order = [int(key) for key in constellation.keys()]
    report, screened = timed_screening(constellation, label)
    got = [as_row(r) for r in report.close_approaches]
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    with Timed() as timed:
        expected, searched = union_of_pair_searches(member_sets, key_order, workers)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    timed.cpu = (after.ru_utime + after.ru_stime) - (children.ru_utime + children.ru_stime)  # the workers'
    n = len(member_sets)
    passed = check(f"{label}: get_ca_report_vs_many ({screened}) against {searched:,} pair searches of "
                   f"{n * (n - 1) // 2:,} pairs ({timed} on {workers} processes)", got, expected)

    start, end = span()
    primaries = list(dict.fromkeys([row[0] for row in got] + constellation.keys()))[:3]
    for key in primaries:
        primary = constellation[key]
        report = constellation.get_ca_report_vs_one(primary, start, end, THRESHOLD_KM)
        expected = [as_row(r) for r in (primary.get_close_approach(constellation[str(k)], start, end, THRESHOLD_KM)
                                        for k in key_order) if r is not None]
        passed &= check(f"{label}: get_ca_report_vs_one of member {key}", [as_row(r) for r in report.close_approaches],
                        expected)
    return passed


def identity(args):
    order = ordered_sets(load_catalog())
    low, high = args.shell
    samples = [(f"random sample, seed {seed}, {args.size:,} members", random.Random(seed).sample(order, args.size))
               for seed in args.seeds]
    shell = [s for s in order if in_shell(s, low, high)]
    dense = random.Random(args.seeds[0]).sample(shell, min(args.size, len(shell)))
    samples.append((f"shell {low:g}-{high:g} km ({len(shell):,} members), seed {args.seeds[0]}, "
                    f"{len(dense):,} members", dense))
    passed = True
    for label, member_sets in samples:
        passed &= identity_of_sample(label, member_sets, args.workers)
    print("identity: PASS" if passed else "identity: FAIL", flush=True)
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("--threads", type=int, default=2, help="threads of the global pool (default 2)")
    modes = parser.add_subparsers(dest="mode", required=True)
    modes.add_parser("full", help="the whole catalog").set_defaults(run=full)
    parser_sizes = modes.add_parser("sizes", help="times at sizes and the growth exponent")
    parser_sizes.add_argument("members", type=int, nargs="*", default=[1000, 4000, 10000])
    parser_sizes.set_defaults(run=sizes)
    parser_peer = modes.add_parser("peer", help="the numpy brute-force peer")
    parser_peer.add_argument("members", type=int, nargs="*", default=[1000, 4000])
    parser_peer.set_defaults(run=peer)
    parser_identity = modes.add_parser("identity", help="the report against the per-pair searches")
    parser_identity.add_argument("size", type=int, nargs="?", default=2000)
    parser_identity.add_argument("seeds", type=int, nargs="*", default=[1, 2, 3])
    parser_identity.add_argument("--shell", type=float, nargs=2, default=[540.0, 560.0], metavar=("LOW", "HIGH"))
    parser_identity.add_argument("--workers", type=int, default=2, help="processes for the pair searches")
    parser_identity.set_defaults(run=identity)
    modes.add_parser("all", help="full, sizes 1000 4000 10000 and peer 1000 4000").set_defaults(run=everything)
    args = parser.parse_args()
    if getattr(args, "members", None) is not None and min(args.members, default=2) < 2:
        parser.error("sizes need at least two members")

    import vastorin
    vastorin.set_thread_count(args.threads)
    if args.run(args) is False:
        sys.exit(1)


if __name__ == "__main__":
    main()
