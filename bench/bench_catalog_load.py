"""Catalog loading on one core: TLECatalog.from_tle_file against python sgp4's
Satrec.twoline2rv over the same file, in one run.

    .venv/bin/python bench/bench_catalog_load.py [rounds]

Reads the real catalog in ../shared/data. Both sides start from the file on disk: vastorin reads,
splits, decodes and loads every set into the engine's TLE store; the python sgp4 side reads the
file, splits it into lines and calls twoline2rv on every pair (which decodes and initialises
SGP4). The load is timed up to the moment the loaded sets are in hand; releasing them (for
vastorin, removing every key from the store) is timed apart and printed beside it. Rounds
alternate between the two; the best round of each is kept. Prints sets per second and the
ratio of the load rates. Times are CPU time of the calling thread (time.thread_time), which
both sides spend on that one thread: on a shared machine, wall time mostly measures the
neighbours. The ratio of the best wall times (time.perf_counter) is printed beside it, for an
idle machine.
"""

import os
import sys
import time
from pathlib import Path

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

from sgp4.api import WGS72, Satrec  # noqa: E402

from vastorin.catalogs import TLECatalog  # noqa: E402

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"


def load_vastorin():
    catalog = TLECatalog.from_tle_file(str(CATALOG))
    return catalog, catalog.count


def load_python_sgp4():
    lines = CATALOG.read_text().splitlines()
    satellites = [Satrec.twoline2rv(lines[i + 1], lines[i + 2], WGS72) for i in range(0, len(lines) - 2, 3)]
    return satellites, len(satellites)


def main():
    if not CATALOG.is_file():
        sys.exit(f"catalog not found: {CATALOG}")
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    best = {"vastorin": float("inf"), "python sgp4": float("inf")}
    release = dict(best)
    wall = dict(best)
    counts = {}
    for _ in range(rounds):
        for name, run in (("vastorin", load_vastorin), ("python sgp4", load_python_sgp4)):
            start, start_wall = time.thread_time(), time.perf_counter()
            loaded, counts[name] = run()
            loaded_at, loaded_at_wall = time.thread_time(), time.perf_counter()
            del loaded
            best[name] = min(best[name], loaded_at - start)
            wall[name] = min(wall[name], loaded_at_wall - start_wall)
            release[name] = min(release[name], time.thread_time() - loaded_at)
    if counts["vastorin"] != counts["python sgp4"]:
        sys.exit(f"set counts differ: {counts}")
    rates = {name: counts[name] / seconds for name, seconds in best.items()}
    for name, rate in rates.items():
        print(f"{name:<12} {counts[name]} sets in {best[name] * 1000:7.1f} ms: {rate:10.0f} sets/s "
              f"(released in {release[name] * 1000:.1f} ms)")
    print(f"ratio        vastorin / python sgp4 = {rates['vastorin'] / rates['python sgp4']:.2f} "
          f"(wall: {wall['python sgp4'] / wall['vastorin']:.2f})")


if __name__ == "__main__":
    main()
