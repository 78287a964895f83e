"""Batched SGP4: vastorin's vectorised kernel against python sgp4's SatrecArray, on the same
element sets and times, in one run.

    .venv/bin/python bench/bench_sgp4_batch.py [number of sets] [number of times]

Reads the real catalog in ../shared/data (all of it by default: low, deep-space and decaying
sets). The times are a 10-minute grid starting a day before the catalog's median epoch.
Prints propagations per second for:
  - vastorin, Constellation.get_state_array over every set and time, on 1 and on 2 threads
    (each in its own process: the pool's size is fixed at its first use);
  - python sgp4, SatrecArray.sgp4 over the same sets and times in one vectorised call, one core;
the ratio to python sgp4 on one core, the 2-thread scaling, and the largest difference between
the batched kernel and our scalar kernel (get_state_at_epoch) over a sample of the states.
"""

import json
import os
import subprocess
import sys
from pathlib import Path

# One core for NumPy: its BLAS threads would otherwise spin on the other core.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

from bench_sgp4 import best_of  # noqa: E402

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
JD_OF_DS50_ZERO = 2433281.5
STEP_DAYS = 10.0 / 1440.0


def read_sets(limit):
    lines = [line for line in CATALOG.read_text().splitlines() if line.strip()]
    return [(lines[i], lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)][:limit]


def time_grid(sets, count):
    from sgp4.api import WGS72, Satrec
    epochs = sorted(Satrec.twoline2rv(l1, l2, WGS72).jdsatepoch for _, l1, l2 in sets)
    start = np.floor(epochs[len(epochs) // 2] - JD_OF_DS50_ZERO) - 1.0
    return [start + k * STEP_DAYS for k in range(count)]


def vastorin_run(limit, times, threads):
    """In a child process: the batched propagation on `threads` threads; prints JSON."""
    import vastorin
    vastorin.set_thread_count(threads)
    from vastorin.bodies import Constellation
    from vastorin.catalogs import TLECatalog
    from vastorin.elements import TLE
    from vastorin.enums import TimeSystem
    from vastorin.time import Epoch

    catalog = TLECatalog()
    for name, l1, l2 in read_sets(limit):
        catalog.add(TLE.from_lines(name, l1, l2))
    constellation = Constellation.from_tle_catalog(catalog)
    grid = time_grid(read_sets(limit), times)
    epochs = [Epoch.from_days_since_1950(t, TimeSystem.UTC) for t in grid]
    seconds = best_of(5, lambda: constellation.get_state_array(epochs))
    result = {"seconds": seconds, "states": constellation.count * len(epochs)}

    if threads == 1:  # agreement with the scalar kernel, on every 50th member at every 10th time
        array = constellation.get_state_array(epochs)
        rows = np.asarray(array)
        worst_km, worst_km_s, compared = 0.0, 0.0, 0
        for i in range(0, len(array.keys), 50):
            member = constellation[array.keys[i]]
            for j in range(0, len(epochs), 10):
                state = member.get_state_at_epoch(epochs[j])
                if state is None:
                    continue
                p = np.array([state.position.x, state.position.y, state.position.z])
                if np.linalg.norm(p) > 1e6:  # drag polynomial blown up: rounding amplified
                    continue
                v = np.array([state.velocity.x, state.velocity.y, state.velocity.z])
                worst_km = max(worst_km, float(np.abs(rows[i, j, :3] - p).max()))
                worst_km_s = max(worst_km_s, float(np.abs(rows[i, j, 3:] - v).max()))
                compared += 1
        result.update(worst_mm=worst_km * 1e6, worst_mm_s=worst_km_s * 1e6, compared=compared)
    print(json.dumps(result))


def child(limit, times, threads):
    out = subprocess.run([sys.executable, __file__, "--child", str(limit), str(times), str(threads)],
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    if not CATALOG.is_file():
        sys.exit(f"catalog not found: {CATALOG}")
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 10**9
    times = int(sys.argv[2]) if len(sys.argv) > 2 else 144
    sets = read_sets(limit)
    grid = np.array(time_grid(sets, times))

    from sgp4.api import WGS72, Satrec, SatrecArray
    array = SatrecArray([Satrec.twoline2rv(l1, l2, WGS72) for _, l1, l2 in sets])
    jd = JD_OF_DS50_ZERO + np.floor(grid)
    fr = grid - np.floor(grid)
    reference_seconds = best_of(5, lambda: array.sgp4(jd, fr))
    states = len(sets) * len(grid)

    one = child(limit, times, 1)
    two = child(limit, times, 2)
    rate = lambda seconds: states / seconds  # noqa: E731
    print(f"{len(sets)} sets x {len(grid)} times = {states} states"
          f" (load average {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores)")
    print(f"python sgp4 SatrecArray, one core: {rate(reference_seconds):14,.0f} propagations/s")
    print(f"vastorin batched, 1 thread:        {rate(one['seconds']):14,.0f} propagations/s"
          f"  ({reference_seconds / one['seconds']:.1f}x python sgp4)")
    print(f"vastorin batched, 2 threads:       {rate(two['seconds']):14,.0f} propagations/s"
          f"  ({one['seconds'] / two['seconds']:.2f}x 1 thread)")
    print(f"batched against scalar kernel over {one['compared']} states: "
          f"{one['worst_mm']:.2e} mm, {one['worst_mm_s']:.2e} mm/s at most")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        vastorin_run(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    else:
        main()
