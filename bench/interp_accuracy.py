"""Interpolation accuracy and query time of the external-ephemeris store, against python sgp4.

    .venv/bin/python bench/interp_accuracy.py [objects per orbit class] [times per object]

Samples real catalog objects (../shared/data) per orbit class (LEO with perigee at 285 km or
more, MEO, GEO, HEO of the Molniya type; defaults 55 each, 220 in all), builds each one's
24-hour ephemeris with 10-minute states, reads it back at random times (default 1,000) and
prints the worst position and velocity error against python sgp4 (AFSPC mode, WGS-72, exact
epoch) per class, then the same for 40 low-perigee LEO objects (perigee 200 to 285 km, held to a
wider bar), and the time of one Ephemeris.get_state_at_epoch call, first and repeated reads.
"""

import math
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

from test_interpolation import (  # noqa: E402
    TEN_MINUTES, low_perigee_objects, sample_objects, utc, worst_errors)
from test_propagation import exact_epoch_ds50  # noqa: E402

from vastorin.bodies import Satellite  # noqa: E402
from vastorin.elements import TLE  # noqa: E402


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


def query_time(objects, reads=20000):
    """Seconds per get_state_at_epoch: first reads of fresh ephemerides, then repeated reads."""
    first = repeated = 0.0
    rng = random.Random(5)
    for _, _, line_1, line_2 in objects:
        start = math.floor(exact_epoch_ds50(line_1) * 144.0) / 144.0
        ephemeris = Satellite.from_tle(TLE.from_lines(line_1, line_2)).get_ephemeris(
            utc(start), utc(start + 1.0), TEN_MINUTES)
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


def main():
    per_class = int(sys.argv[1]) if len(sys.argv) > 1 else 55
    times = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    objects = sample_objects(per_class)
    accuracy(objects, times)
    accuracy(low_perigee_objects(40), times)
    first, repeated = query_time(objects[::4])
    print(f"get_state_at_epoch: {first * 1e9:.0f} ns per call on first reads (interval fits built), "
          f"{repeated * 1e9:.0f} ns repeated (Python call included)")


if __name__ == "__main__":
    main()
