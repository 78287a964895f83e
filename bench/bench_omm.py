"""Loading the whole catalog from OMM CSV and JSON: vastorin against python sgp4.

    .venv/bin/python bench/bench_omm.py [rounds]

Writes the real catalog of ../shared/data as OMM CSV and JSON into a temporary folder (with
vastorin), then times, in this one run, on the same files:
  - vastorin: TLECatalog.from_omm_file (every record checked and loaded into the engine);
  - python sgp4, CSV: sgp4.omm.parse_csv, then omm.initialize into a new Satrec per record;
  - python sgp4, JSON: json.load, then omm.initialize into a new Satrec per record;
each the best of a few rounds (5 unless given), interleaved, and prints records per second and
the ratios. Times are CPU time of the calling thread (time.thread_time), where both sides do all
their work: on a shared machine, wall time mostly measures the neighbours. The ratios of the
best wall times (time.perf_counter) are printed beside them, for an idle machine.
"""

import json
import sys
import tempfile
import time
from pathlib import Path

from sgp4 import omm
from sgp4.api import Satrec

from vastorin.catalogs import TLECatalog

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
ROUNDS = 5


def python_sgp4_csv(path):
    with open(path) as handle:
        for fields in omm.parse_csv(handle):
            omm.initialize(Satrec(), fields)


def python_sgp4_json(path):
    with open(path) as handle:
        for fields in json.load(handle):
            omm.initialize(Satrec(), fields)


def timed(run, path):
    """CPU time of this thread and wall time of one run, the loaded records released included."""
    start, start_wall = time.thread_time(), time.perf_counter()
    run(path)
    return time.thread_time() - start, time.perf_counter() - start_wall


def main():
    if not CATALOG.is_file():
        sys.exit(f"catalog not found: {CATALOG}")
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else ROUNDS
    catalog = TLECatalog.from_tle_file(str(CATALOG))
    count = catalog.count
    with tempfile.TemporaryDirectory() as folder:
        files = {encoding: str(Path(folder) / f"catalog.{encoding}") for encoding in ("csv", "json")}
        for encoding, path in files.items():
            catalog.to_omm_file(path, encoding)
        runs = {
            "vastorin CSV": (TLECatalog.from_omm_file, files["csv"]),
            "python sgp4 CSV": (python_sgp4_csv, files["csv"]),
            "vastorin JSON": (TLECatalog.from_omm_file, files["json"]),
            "python sgp4 JSON": (python_sgp4_json, files["json"]),
        }
        best = {name: float("inf") for name in runs}
        wall = dict(best)
        for _ in range(rounds):
            for name, (run, path) in runs.items():
                cpu, elapsed = timed(run, path)
                best[name] = min(best[name], cpu)
                wall[name] = min(wall[name], elapsed)
    print(f"{count} records, best of {rounds} interleaved rounds (CPU time of the thread)")
    for name, seconds in best.items():
        print(f"  {name:18s} {seconds:7.3f} s  {count / seconds:10.0f} records/s")
    for encoding in ("CSV", "JSON"):
        ratio = best[f"python sgp4 {encoding}"] / best[f"vastorin {encoding}"]
        wall_ratio = wall[f"python sgp4 {encoding}"] / wall[f"vastorin {encoding}"]
        print(f"  {encoding}: vastorin is {ratio:.2f}x python sgp4 (wall: {wall_ratio:.2f}x)")


if __name__ == "__main__":
    main()
