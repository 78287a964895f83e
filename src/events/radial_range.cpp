// The radial range an ephemeris can show.
//
// Mean elements are no guide to it: over one day of the real catalog the SGP4 radius strays
// outside [a(1 - e), a(1 + e)] by up to about 10 km for ordinary LEO sets (short-period
// terms), 250-320 km for decaying LEO sets and about 500 km for HEO sets (lunar-solar terms).
// So the range is taken from the states the search will read: the least and greatest radius at
// the nodes, widened by a bound on how far the radius can go beyond them between nodes.
//
// The bound. Between two nodes h apart, an extremum of the radius r lies at most h/2 from a
// node, so it differs from that node's radius by at most max|r''| h^2 / 8. Along the orbit
//   r'' = H^2 / r^3 - mu / r^2 + (radial J2 acceleration),   H = |r x v|,
// and the radial J2 acceleration is at most 3 mu J2 Re^2 / r^4 in size. The two-body part
// f(r) = H^2/r^3 - mu/r^2 falls with r up to its minimum at r = 1.5 H^2/mu and rises after
// it, so on an interval of radii its extremes lie at the ends or at that minimum. Below the
// least node radius we take the largest positive r'' with the largest H at the widened least
// radius; above the greatest node radius the largest negative r'' with the smallest H. The
// widening enters its own bound, so it is iterated to its fixed point (a few rounds; it grows
// monotonically). The search reads the interpolated ephemeris, which follows the sampled SGP4
// trajectory to within metres (the ephemeris store's documented error); kInterpolationMarginKm
// covers that with room to spare.
//
// What the real catalog shows (catalog_3le_2023-09, all 25,528 sets that SGP4 carries without
// an error code over 2023-09-01, 10-minute nodes, python sgp4 sampled every 10 s): the radius
// between nodes goes below the least node radius by up to 254 km (LEO sets with the perigee
// between two nodes of a decaying orbit) and above the greatest by up to 20 km in LEO; the
// bound below holds for every set whose SGP4 output is physical, with a median widening of
// 2.2 km below and 2.6 km above (465 km at most, for HEO). The only two sets it misses are
// decayed LEO sets whose SGP4 output has run away to radii of 1e5 to 1.5e6 km.
#include "events/radial_range.h"

#include <algorithm>
#include <cmath>

namespace vastorin::events {

namespace {

// WGS-72, as SGP4 uses it.
constexpr double kMuKm3PerS2 = 398600.8;
constexpr double kEarthRadiusKm = 6378.135;
constexpr double kJ2 = 0.001082616;
constexpr int kWideningRounds = 8;
// Room for the interpolation between nodes and for what the force bound leaves out (drag,
// lunar-solar terms: below 1e-8 km/s^2, under a metre over half a 10-minute step).
constexpr double kInterpolationMarginKm = 0.1;

double norm(const saal::Vector3& a) { return std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]); }

double angular_momentum_squared(const saal::PosVel& s) {
  const auto& r = s.position;
  const auto& v = s.velocity;
  const double hx = r[1] * v[2] - r[2] * v[1];
  const double hy = r[2] * v[0] - r[0] * v[2];
  const double hz = r[0] * v[1] - r[1] * v[0];
  return (hx * hx + hy * hy) + hz * hz;
}

double two_body_radial_acceleration(double h_squared, double r) {
  return h_squared / (r * r * r) - kMuKm3PerS2 / (r * r);
}

double j2_radial_bound(double r) {
  const double r2 = r * r;
  return 3.0 * kMuKm3PerS2 * kJ2 * kEarthRadiusKm * kEarthRadiusKm / (r2 * r2);
}

}  // namespace

RadialRange radial_range_of_nodes(const std::vector<saal::PosVel>& nodes, double node_step_seconds) {
  if (nodes.empty()) return {0.0, 0.0};
  double r_min = norm(nodes.front().position), r_max = r_min;
  double h2_min = angular_momentum_squared(nodes.front()), h2_max = h2_min;
  for (const auto& node : nodes) {
    const double r = norm(node.position);
    const double h2 = angular_momentum_squared(node);
    r_min = std::min(r_min, r);
    r_max = std::max(r_max, r);
    h2_min = std::min(h2_min, h2);
    h2_max = std::max(h2_max, h2);
  }
  if (nodes.size() == 1) return {r_min, r_max};

  const double reach = node_step_seconds * node_step_seconds / 8.0;
  double below = 0.0, above = 0.0;
  for (int round = 0; round < kWideningRounds; ++round) {
    const double lo = std::max(r_min - below, 0.5 * kEarthRadiusKm);
    const double hi = r_max + above;
    const double j2 = j2_radial_bound(lo);
    // Largest outward r'' (it lets the radius dip below the least node radius).
    const double outward = std::max({two_body_radial_acceleration(h2_max, lo),
                                     two_body_radial_acceleration(h2_max, hi), 0.0});
    // Largest inward r'' (it lets the radius rise above the greatest node radius).
    double inward = std::max(-two_body_radial_acceleration(h2_min, lo), -two_body_radial_acceleration(h2_min, hi));
    const double turning = 1.5 * h2_min / kMuKm3PerS2;
    if (turning > lo && turning < hi) inward = std::max(inward, -two_body_radial_acceleration(h2_min, turning));
    below = (outward + j2) * reach;
    above = (std::max(inward, 0.0) + j2) * reach;
  }
  return {std::max(r_min - below - kInterpolationMarginKm, 0.0), r_max + above + kInterpolationMarginKm};
}

bool radially_apart(const RadialRange& a, const RadialRange& b, double distance_km) {
  return a.least_km - distance_km > b.greatest_km || b.least_km - distance_km > a.greatest_km;
}

}  // namespace vastorin::events
