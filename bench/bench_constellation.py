"""Constellation throughput on the global pool.

    .venv/bin/python bench/bench_constellation.py [members]

get_states_at_epoch and get_ephemeris (24 h, 10-minute step) over the first 5,000
catalog members, each timed in a fresh process with set_thread_count(1) and (2) (the pool size
is fixed once per process); prints the times and the 2-thread speed-up.

The screening of the catalog is measured by bench_screening.py, which reads CATALOG and
START_DS50 from here.

Reads ../shared/data/catalog_3le_2023-09.txt; the span is 2023-09-05, a day after most epochs.

Measured on the 2-core development machine while it ran about twelve other jobs (load 12), so
the speed-ups say little about the pool itself:
  get_states_at_epoch, 5,000 members: 0.015 s on 1 thread, 0.016 s on 2 (0.99x; an earlier run
    1.47x);
  get_ephemeris 24 h / 10 min, 5,000 members: 0.890 s on 1 thread, 0.740 s on 2 (1.20x; an
    earlier run 0.91x).
Later, on the idle machine with the final interpolation: get_ephemeris 5,000 members 0.183 s on
1 thread, 0.105 s on 2 (1.75x).
"""

import subprocess
import sys
from pathlib import Path

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
START_DS50 = 26911.0

TIMED = """
import sys, time
import vastorin
from vastorin.bodies import Constellation, Satellite
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.time import Epoch, TimeSpan
vastorin.set_thread_count(int(sys.argv[1]))
lines = [l for l in open(sys.argv[2]).read().splitlines() if l.strip()]
sets = [(lines[i], lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)][:int(sys.argv[3])]
constellation = Constellation()
for k, s in enumerate(sets):
    constellation[str(k)] = Satellite.from_tle(TLE.from_lines(*s))
start = Epoch.from_days_since_1950(%r, TimeSystem.UTC)
end = Epoch.from_days_since_1950(%r + 1.0, TimeSystem.UTC)
best = {"states": float("inf"), "ephemeris": float("inf")}
for _ in range(3):
    t = time.perf_counter(); constellation.get_states_at_epoch(end); best["states"] = min(best["states"], time.perf_counter() - t)
    t = time.perf_counter(); e = constellation.get_ephemeris(start, end, TimeSpan.from_minutes(10.0)); best["ephemeris"] = min(best["ephemeris"], time.perf_counter() - t)
    del e
print(best["states"], best["ephemeris"])
""" % (START_DS50, START_DS50)


def speedup(members):
    times = {}
    for threads in (1, 2):
        out = subprocess.run([sys.executable, "-P", "-c", TIMED, str(threads), str(CATALOG), str(members)],
                             capture_output=True, text=True, check=True).stdout.split()
        times[threads] = [float(x) for x in out]
    for k, name in enumerate(("get_states_at_epoch", "get_ephemeris (24 h, 10 min)")):
        print(f"{name:30s} {members} members: 1 thread {times[1][k]:.3f} s, 2 threads {times[2][k]:.3f} s, "
              f"speed-up {times[1][k] / times[2][k]:.2f}")


if __name__ == "__main__":
    speedup(int(sys.argv[1]) if len(sys.argv) > 1 else 5000)
