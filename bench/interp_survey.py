"""Interpolation survey of every near-circular LEO set of the catalog against direct SGP4.

    .venv/bin/python bench/interp_survey.py [--start epoch|DS50] [--times N] [--parts P] [--show K]

For every set of the real catalog (../shared/data) with eccentricity below 0.05 and more than
11 revolutions a day: the satellite's 24-hour ephemeris with 10-minute states, starting at the
set's epoch rounded down to 10 minutes (`--start epoch`, the default) or at a fixed day count
since 1950 UTC (26910.0 is the screening span, 2023-09-05), read back at N random times (default
200) against the same satellite's get_state_at_epoch (direct SGP4). Prints how many sets miss the
LEO bar (1 m, 5 mm/s), split by the sign of B*, and the K worst (default 10). `--parts` runs that
many worker processes.
"""

import argparse
import math
import random
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

from test_interpolation import CATALOG, EARTH_RADIUS_KM, MU_KM3_S2, TEN_MINUTES, utc, xyz  # noqa: E402
from test_propagation import exact_epoch_ds50  # noqa: E402
from tle_data import three_line_sets  # noqa: E402

BAR_M, BAR_MM_S = 1.0, 5.0


def bstar(line_1):
    field = line_1[53:61]
    return float(field[0] + "." + field[1:6]) * 10 ** int(field[6:8]) if field.strip() else 0.0


def survey_part(part, parts, start_mode, times):
    from vastorin.bodies import Satellite
    from vastorin.elements import TLE
    rows = []
    for k, (_, line_1, line_2) in enumerate(three_line_sets(CATALOG)):
        if k % parts != part:
            continue
        revs_per_day, eccentricity = float(line_2[52:63]), float("0." + line_2[26:33])
        if not (eccentricity < 0.05 and revs_per_day > 11.0):
            continue
        a_km = (MU_KM3_S2 / (revs_per_day * 2 * math.pi / 86400.0) ** 2) ** (1 / 3)
        start = (math.floor(exact_epoch_ds50(line_1) * 144.0) / 144.0 if start_mode == "epoch"
                 else float(start_mode))
        satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
        ephemeris = satellite.get_ephemeris(utc(start), utc(start + 1.0), TEN_MINUTES)
        if ephemeris is None:
            continue
        rng = random.Random(7)
        worst_m = worst_mm_s = 0.0
        for _ in range(times):
            when = utc(start + rng.random())
            truth = satellite.get_state_at_epoch(when)
            if truth is None:
                break
            found = ephemeris.get_state_at_epoch(when)
            worst_m = max(worst_m, math.dist(xyz(found.position), xyz(truth.position)) * 1e3)
            worst_mm_s = max(worst_mm_s, math.dist(xyz(found.velocity), xyz(truth.velocity)) * 1e6)
        else:
            rows.append((line_1[2:7], a_km * (1 - eccentricity) - EARTH_RADIUS_KM, bstar(line_1),
                         worst_m, worst_mm_s))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--start", default="epoch", help="'epoch' or a day count since 1950 UTC")
    parser.add_argument("--times", type=int, default=200, help="random times per set")
    parser.add_argument("--parts", type=int, default=2, help="worker processes")
    parser.add_argument("--show", type=int, default=10, help="worst sets listed")
    args = parser.parse_args()
    with ProcessPoolExecutor(args.parts) as pool:
        parts = pool.map(survey_part, range(args.parts), [args.parts] * args.parts,
                         [args.start] * args.parts, [args.times] * args.parts)
        rows = [row for part in parts for row in part]
    over = [row for row in rows if row[3] > BAR_M or row[4] > BAR_MM_S]
    print(f"{len(rows):,} sets, start {args.start}: worst {max(r[3] for r in rows):.3g} m, "
          f"{max(r[4] for r in rows):.3g} mm/s; {len(over)} over the bar "
          f"({sum(r[2] < 0 for r in over)} with negative B*, {sum(r[2] >= 0 for r in over)} other)")
    for norad, perigee_km, drag, worst_m, worst_mm_s in sorted(rows, key=lambda r: -r[3])[:args.show]:
        print(f"  {norad}  perigee {perigee_km:6.1f} km  B* {drag:+.5f}  {worst_m:9.3g} m  {worst_mm_s:9.3g} mm/s")


if __name__ == "__main__":
    main()
