"""Close approaches by brute force with python sgp4, independent of vastorin: the reference of
the close-approach tests and benchmarks.

Each object is python sgp4 in the AFSPC-compatible mode with WGS-72 at the exact epoch of its
text (test_propagation.reference_satellite), propagated by minutes since that epoch, as our
engine does. An approach is an interior local minimum of the distance between two objects.

1. Every pair is sampled every 60 s over the span. A sample whose distance is a local minimum
   of the sampled distances brackets a minimum within 60 s of it; it is a candidate when the
   straight-line relative motion from it comes within the threshold plus 15 km inside those
   60 s. The straight line is off by at most |a_rel| (60 s)^2 / 2 there, under 7 km for LEO
   objects up to 900 km apart (|a_rel| is about 3 n^2 times their distance).
2. Each candidate window [t - 60 s, t + 60 s] (clipped to the span) is searched by golden
   section on the distance itself, to 1e-7 s in seconds from t; a minimum on the window's
   edge is not one.
3. Per pair, the least of those minima.
"""

import math

import numpy as np
from sgp4.api import SatrecArray

from test_propagation import exact_epoch_ds50, reference_satellite

COARSE_STEP_S = 60.0
LINEAR_MARGIN_KM = 15.0
GOLDEN = (math.sqrt(5.0) - 1.0) / 2.0
JD_OF_DS50_ZERO = 2433281.5


class Body:
    def __init__(self, line_1, line_2):
        self.sat = reference_satellite(line_1, line_2)
        self.epoch_ds50 = exact_epoch_ds50(line_1)

    def position(self, base_ds50, seconds):
        """At seconds after a base day count: minutes since the epoch are formed from the two,
        so that the time keeps sub-microsecond resolution (a day count near 27000 does not)."""
        error, r, _ = self.sat.sgp4_tsince((base_ds50 - self.epoch_ds50) * 1440.0 + seconds / 60.0)
        return None if error else r


def distance_at(a, b, base_ds50, seconds):
    ra, rb = a.position(base_ds50, seconds), b.position(base_ds50, seconds)
    if ra is None or rb is None:
        return math.inf
    return math.dist(ra, rb)


def golden_minimum(f, lo, hi, tolerance):
    """(t, f(t)) of the least f on [lo, hi] for a unimodal f."""
    x1, x2 = hi - GOLDEN * (hi - lo), lo + GOLDEN * (hi - lo)
    f1, f2 = f(x1), f(x2)
    while hi - lo > tolerance:
        if f1 <= f2:
            hi, x2, f2 = x2, x1, f1
            x1 = hi - GOLDEN * (hi - lo)
            f1 = f(x1)
        else:
            lo, x1, f1 = x1, x2, f2
            x2 = lo + GOLDEN * (hi - lo)
            f2 = f(x2)
    t = 0.5 * (lo + hi)
    return t, f(t)


def coarse_states(bodies, start_ds50, end_ds50):
    """Times, positions and velocities every 60 s, and which bodies SGP4 carries throughout."""
    count = int(round((end_ds50 - start_ds50) * 86400.0 / COARSE_STEP_S)) + 1
    times = start_ds50 + np.arange(count) * COARSE_STEP_S / 86400.0
    array = SatrecArray([b.sat for b in bodies])
    jd = np.full(count, JD_OF_DS50_ZERO)
    errors, r, v = array.sgp4(jd, times)
    return times, r, v, ~errors.any(axis=1)


def true_approaches(bodies, start_ds50, end_ds50, threshold_km):
    """{(i, j): (ds50, distance km)} of the pairs i < j whose least distance over the span is
    below threshold_km, among the bodies SGP4 carries over the whole span; and that set."""
    times, r, v, carried = coarse_states(bodies, start_ds50, end_ds50)
    found = {}
    n = len(bodies)
    for i in range(n - 1):
        if not carried[i]:
            continue
        rel_r = r[i][None, :, :] - r[i + 1:]
        rel_v = v[i][None, :, :] - v[i + 1:]
        rv = (rel_r * rel_v).sum(axis=2)
        vv = (rel_v * rel_v).sum(axis=2)
        tau = np.clip(-rv / np.maximum(vv, 1e-300), -COARSE_STEP_S, COARSE_STEP_S)
        closest = np.linalg.norm(rel_r + rel_v * tau[:, :, None], axis=2)
        d = np.linalg.norm(rel_r, axis=2)
        sampled_minimum = np.zeros_like(d, dtype=bool)
        sampled_minimum[:, 1:-1] = (d[:, 1:-1] <= d[:, :-2]) & (d[:, 1:-1] <= d[:, 2:])
        for offset, k in zip(*np.nonzero(sampled_minimum & (closest < threshold_km + LINEAR_MARGIN_KM))):
            j = i + 1 + int(offset)
            if not carried[j]:
                continue
            base = float(times[k])
            lo = max(start_ds50 - base, -COARSE_STEP_S / 86400.0) * 86400.0
            hi = min(end_ds50 - base, COARSE_STEP_S / 86400.0) * 86400.0
            seconds, d = golden_minimum(lambda x: distance_at(bodies[i], bodies[j], base, x), lo, hi, 1e-7)
            if min(seconds - lo, hi - seconds) < 0.01 or d >= threshold_km:
                continue
            if (i, j) not in found or d < found[(i, j)][1]:
                found[(i, j)] = (base + seconds / 86400.0, d)
    return found, {i for i in range(n) if carried[i]}
