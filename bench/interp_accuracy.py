"""Interpolation accuracy, build and query time of the external-ephemeris store, against python sgp4.

    .venv/bin/python bench/interp_accuracy.py [objects per orbit class] [times per object]
        [--classes LEO,MEO,GEO,HEO,LOW]

Samples real catalog objects (../shared/data) per orbit class (LEO with perigee at 285 km or
more, MEO, GEO, HEO of the Molniya type; defaults 55 each, 220 in all), builds each one's
24-hour ephemeris with 10-minute states, reads it back at random times (default 1,000) and
prints the worst position and velocity error against python sgp4 (AFSPC mode, WGS-72, exact
epoch) per class, then the same for 40 low-perigee LEO objects (class LOW: perigee 200 to
285 km, strong drag). Then, per class, the cost of building an interval's interpolating
functions (the first read in each interval less a repeated read at the same time), and the
time of one Ephemeris.get_state_at_epoch call, first and repeated reads. --classes picks
the classes to run (all by default).

    .venv/bin/python bench/interp_accuracy.py --search-cost

The one-off search for a table's source element set (the set and epoch its states were
sampled from, looked for in near-Earth tables with perigee below 300 km, and in others once an
interval's arc misses its stencil: here where that is the first interval read) over the catalog, on
the tables the screening benchmark builds (24 h from 2023-09-05 00:00 UTC, 10-minute states):
for every near-Earth set with perigee below 400 km, the first read less a second read in
another interval; the tables whose first read costs 0.5 ms more are counted as searched, with
how many of them then reproduce python sgp4 within 1 mm at 100 random times.
"""

import argparse
import math
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

from test_interpolation import (  # noqa: E402
    CATALOG, EARTH_RADIUS_KM, MU_KM3_S2, TEN_MINUTES, low_perigee_objects, sample_objects, utc,
    worst_errors, xyz)
from test_propagation import exact_epoch_ds50, reference_satellite  # noqa: E402
from tle_data import three_line_sets  # noqa: E402

from vastorin.bodies import Satellite  # noqa: E402
from vastorin.elements import TLE  # noqa: E402

CLASSES = ("LEO", "MEO", "GEO", "HEO", "LOW")
LOW_PERIGEE_COUNT = 40


def accuracy(objects, times):
    worst = {}
    for kind, name, line_1, line_2 in objects:
        errors = worst_errors(line_1, line_2, times)
        if errors is None:
            continue
        count, p, v, p_name, v_name = worst.get(kind, (0, 0.0, 0.0, "", ""))
        if errors[0] > p:
            p, p_name = errors[0], name
        if errors[1] > v:
            v, v_name = errors[1], name
        worst[kind] = (count + 1, p, v, p_name, v_name)
    for kind, (count, p, v, p_name, v_name) in worst.items():
        print(f"{kind:18} {count:4} objects  worst position {p:9.3g} m ({p_name})  "
              f"worst velocity {v:9.3g} mm/s ({v_name})")


def day_ephemeris(line_1, line_2):
    start = math.floor(exact_epoch_ds50(line_1) * 144.0) / 144.0
    ephemeris = Satellite.from_tle(TLE.from_lines(line_1, line_2)).get_ephemeris(
        utc(start), utc(start + 1.0), TEN_MINUTES)
    return start, ephemeris


def build_time(objects):
    """Microseconds to build one interval's functions, per class: the first read in the middle
    of each interval of fresh ephemerides, less a repeated read at the same times (best of 3)."""
    per_class = {}
    for kind, _, line_1, line_2 in objects:
        start, ephemeris = day_ephemeris(line_1, line_2)
        if ephemeris is None:
            continue
        epochs = [utc(start + (k + 0.5) / 144.0) for k in range(144)]
        began = time.perf_counter()
        for epoch in epochs:
            ephemeris.get_state_at_epoch(epoch)
        first = time.perf_counter() - began
        repeated = math.inf
        for _ in range(3):
            began = time.perf_counter()
            for epoch in epochs:
                ephemeris.get_state_at_epoch(epoch)
            repeated = min(repeated, time.perf_counter() - began)
        total, count = per_class.get(kind, (0.0, 0))
        per_class[kind] = (total + (first - repeated), count + len(epochs))
    for kind, (total, count) in per_class.items():
        print(f"{kind:18} building an interval's functions: {total / count * 1e6:6.1f} us on average")


def query_time(objects, reads=20000):
    """Seconds per get_state_at_epoch: first reads of fresh ephemerides, then repeated reads."""
    first = repeated = 0.0
    rng = random.Random(5)
    for _, _, line_1, line_2 in objects:
        start, ephemeris = day_ephemeris(line_1, line_2)
        epochs = [utc(start + rng.random()) for _ in range(reads // len(objects))]
        began = time.perf_counter()
        for epoch in epochs:
            ephemeris.get_state_at_epoch(epoch)
        middle = time.perf_counter()
        for epoch in epochs:
            ephemeris.get_state_at_epoch(epoch)
        first += middle - began
        repeated += time.perf_counter() - middle
    count = (reads // len(objects)) * len(objects)
    return first / count, repeated / count


SCREENING_START_DS50 = 26910.0  # 2023-09-05 00:00 UTC
SEARCHED_S = 0.5e-3


def source_search_cost():
    searched, tables = [], 0
    for _, line_1, line_2 in three_line_sets(CATALOG):
        revs_per_day, eccentricity = float(line_2[52:63]), float("0." + line_2[26:33])
        a_km = (MU_KM3_S2 / (revs_per_day * 2 * math.pi / 86400.0) ** 2) ** (1 / 3)
        if revs_per_day < 1440.0 / 225.0 or a_km * (1 - eccentricity) - EARTH_RADIUS_KM > 400.0:
            continue
        start = SCREENING_START_DS50
        ephemeris = Satellite.from_tle(TLE.from_lines(line_1, line_2)).get_ephemeris(
            utc(start), utc(start + 1.0), TEN_MINUTES)
        if ephemeris is None:
            continue
        tables += 1
        began = time.perf_counter()
        ephemeris.get_state_at_epoch(utc(start + 0.5 / 144.0))
        first = time.perf_counter() - began
        began = time.perf_counter()
        ephemeris.get_state_at_epoch(utc(start + 1.5 / 144.0))
        cost = first - (time.perf_counter() - began)
        if cost > SEARCHED_S:
            searched.append((cost, line_1, line_2, ephemeris))
    reproduced = 0
    for _, line_1, line_2, ephemeris in searched:
        epoch, reference = exact_epoch_ds50(line_1), reference_satellite(line_1, line_2)
        rng, worst = random.Random(1), 0.0
        for days in [SCREENING_START_DS50 + rng.random() for _ in range(100)]:
            error, r, _ = reference.sgp4_tsince((days - epoch) * 1440.0)
            if error:
                worst = math.inf
                break
            worst = max(worst, math.dist(xyz(ephemeris.get_state_at_epoch(utc(days)).position), r))
        reproduced += worst < 1e-6
    costs = sorted(cost for cost, *_ in searched)
    print(f"{tables} near-Earth tables with perigee below 400 km, {len(searched)} searched: "
          f"{sum(costs):.2f} s in all, median {costs[len(costs) // 2] * 1e3:.1f} ms, "
          f"slowest {costs[-1] * 1e3:.1f} ms; {reproduced} reproduced within 1 mm")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("per_class", nargs="?", type=int, default=55, help="objects per orbit class")
    parser.add_argument("times", nargs="?", type=int, default=1000, help="random times per object")
    parser.add_argument("--classes", default=",".join(CLASSES),
                        help="comma-separated classes among " + ", ".join(CLASSES))
    parser.add_argument("--search-cost", action="store_true",
                        help="time the source-set search over the catalog instead")
    args = parser.parse_args()
    if args.search_cost:
        source_search_cost()
        return
    classes = [name.strip().upper() for name in args.classes.split(",") if name.strip()]
    unknown = sorted(set(classes) - set(CLASSES))
    if unknown:
        parser.error(f"unknown classes {unknown}; choose among {', '.join(CLASSES)}")
    objects = [entry for entry in sample_objects(args.per_class) if entry[0] in classes]
    low = [("LOW", *entry[1:]) for entry in low_perigee_objects(LOW_PERIGEE_COUNT)] if "LOW" in classes else []
    accuracy(objects + low, args.times)
    build_time(objects + low)
    if objects:
        first, repeated = query_time(objects[::4])
        print(f"get_state_at_epoch: {first * 1e9:.0f} ns per call on first reads (interval fits built), "
              f"{repeated * 1e9:.0f} ns repeated (Python call included)")


if __name__ == "__main__":
    main()
