"""The slowest SGP4 calls: resonant deep-space sets at the farthest times SGP4 still evaluates.

    .venv/bin/python bench/bench_far_times.py

SGP4 refuses a time more than 100,000 days from the set's epoch; inside that limit, the
resonance integration of 12-hour and 24-hour sets steps 720 minutes at a time from the epoch, so
the calls at +-100,000 days are the slowest there are. Prints the worst of five timings of each
entry point (state, mean elements, re-epoch) per set and time, and the slowest of all; then the
same for a refused time, which must end at once.
"""

import math
import time

from vastorin import _vastorin
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.propagation import InertialPropagator
from vastorin.time import Epoch

SETS = {
    "24h resonant (GEO)": ("1 19548U 88091B   26150.42208977 -.00000296  00000+0  00000+0 0  9992",
                           "2 19548  12.6156 341.1225 0039238 356.7275  12.9243  1.00281048125214"),
    "12h resonant (Molniya)": ("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                               "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"),
}


def worst_seconds(call, repeats=5):
    worst = 0.0
    for _ in range(repeats):
        start = time.perf_counter()
        try:
            call()
        except ValueError:
            pass
        worst = max(worst, time.perf_counter() - start)
    return worst


def main():
    slowest = (0.0, "")
    for name, lines in SETS.items():
        tle = TLE.from_lines(*lines)
        propagator = InertialPropagator.from_tle(tle)
        epoch = tle.epoch.days_since_1950
        for offset in (-100000.0, 100000.0, math.nan, 1e300):
            at = Epoch.from_days_since_1950(epoch + offset, TimeSystem.UTC)
            calls = {
                "state": lambda: propagator.get_cartesian_state_at_epoch(at),
                "mean elements": lambda: propagator.get_keplerian_state_at_epoch(at),
                "re-epoch": lambda: _vastorin._step_to_epoch(InertialPropagator.from_tle(tle), epoch + offset),
            }
            for what, call in calls.items():
                seconds = worst_seconds(call)
                print(f"{name:24s} {offset:+10g} days  {what:14s} {seconds * 1000:9.3f} ms")
                slowest = max(slowest, (seconds, f"{name}, {offset:+g} days, {what}"))
    print(f"slowest: {slowest[0] * 1000:.3f} ms ({slowest[1]})")


if __name__ == "__main__":
    main()
