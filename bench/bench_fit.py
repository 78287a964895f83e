"""Batch least-squares fitting: one solve on 200 angles-only observations of the ISS.

    .venv/bin/python bench/bench_fit.py

Reads the real catalog in ../shared/data. Observations are made with python sgp4 (the truth)
from three ground sites, with 0.002 deg of noise; the a priori is the same set moved by about
6 km along track. Prints the iterations of the solve, the time per iteration and the fitted
position error against the truth.
"""

import math
import os
import time
from pathlib import Path

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import erfa  # noqa: E402
import numpy as np  # noqa: E402
from sgp4.api import WGS72, Satrec  # noqa: E402

from vastorin.bodies import Satellite, Sensor  # noqa: E402
from vastorin.elements import TLE, CartesianVector, TopocentricElements  # noqa: E402
from vastorin.enums import TimeSystem  # noqa: E402
from vastorin.estimation import BatchLeastSquares, Observation  # noqa: E402
from vastorin.time import Epoch  # noqa: E402

CATALOG = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "catalog_3le_2023-09.txt"
JD_OF_DS50_ZERO = 2433281.5
WGS72_ELLIPSOID = (6378.135, 1 / 298.26)
SITES = [(20.7083, -156.2575, 3.058), (33.8172, -106.6599, 1.51), (-7.4117, 72.4522, 0.0)]
NOISE_DEG = 0.002
COUNT = 200


def iss_lines():
    lines = [line for line in CATALOG.read_text().splitlines() if line.strip()]
    for i in range(0, len(lines) - 2, 3):
        if lines[i + 1][2:7] == "25544":
            return lines[i + 1], lines[i + 2]
    raise LookupError("25544")


def site_teme(site, days):
    lat, lon, height = (math.radians(site[0]), math.radians(site[1]), site[2])
    efg = erfa.gd2gce(*WGS72_ELLIPSOID, lon, lat, height)
    up = np.array([math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)])
    theta = erfa.gmst82(JD_OF_DS50_ZERO, days)
    rotation = np.array([[math.cos(theta), -math.sin(theta), 0], [math.sin(theta), math.cos(theta), 0], [0, 0, 1]])
    return rotation @ efg, rotation @ up


def observations(truth, start_days, rng):
    sensor = Sensor("bench", NOISE_DEG)
    out = []
    days = start_days
    while len(out) < COUNT:
        days += 1.0 / 1440
        _, r, _ = truth.sgp4(JD_OF_DS50_ZERO, days)
        for site in SITES:
            position, up = site_teme(site, days)
            rho = np.array(r) - position
            unit = rho / np.linalg.norm(rho)
            if unit @ up < math.sin(math.radians(15.0)):
                continue
            ra = math.degrees(math.atan2(unit[1], unit[0])) % 360 + rng.normal(0, NOISE_DEG)
            dec = math.degrees(math.asin(unit[2])) + rng.normal(0, NOISE_DEG)
            out.append(Observation(sensor, Epoch.from_days_since_1950(days, TimeSystem.UTC),
                                   TopocentricElements(ra % 360, dec), CartesianVector(*position)))
    return out[:COUNT]


def main():
    line_1, line_2 = iss_lines()
    truth = Satrec.twoline2rv(line_1, line_2, WGS72)
    start = truth.jdsatepoch - JD_OF_DS50_ZERO + truth.jdsatepochF
    obs = observations(truth, start, np.random.default_rng(3))
    shifted = line_2[:43] + f"{(float(line_2[43:51]) + 0.05) % 360:8.4f}" + line_2[51:]
    bls = BatchLeastSquares(obs, Satellite.from_tle(TLE.from_lines(line_1, shifted)))
    began = time.perf_counter()
    bls.solve()
    elapsed = time.perf_counter() - began
    estimate = bls.current_estimate
    errors = []
    for ob in obs:
        state = estimate.get_state_at_epoch(ob.epoch)
        _, r, _ = truth.sgp4(JD_OF_DS50_ZERO, ob.epoch.days_since_1950)
        errors.append(math.dist((state.position.x, state.position.y, state.position.z), r))
    span_hours = (obs[-1].epoch.days_since_1950 - obs[0].epoch.days_since_1950) * 24
    print(f"{len(obs)} observations over {span_hours:.1f} h; converged: {bls.converged} after "
          f"{bls.iteration_count} iterations, weighted RMS {bls.weighted_rms:.3f}")
    print(f"solve {elapsed:.3f} s, {elapsed / bls.iteration_count * 1000:.1f} ms per iteration")
    print(f"largest position error against the truth over the observations: {max(errors) * 1000:.1f} m")


if __name__ == "__main__":
    main()
