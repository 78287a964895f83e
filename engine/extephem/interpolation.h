// Engine-internal: the interpolation of a stored series.
//
// Method. Each interval between consecutive states gets its own interpolating functions,
// built on first use and cached (extephem_store.h, FitCache); a query evaluates them, about
// 150 ns. Positions and velocities are interpolated as separate series, because a sampled
// SGP4 velocity is not the time derivative of the sampled positions (the gap is about
// 1.5 cm/s for the ISS and 1 m/s for Molniya orbits), so Hermite interpolation could not
// match both.
// - Slow intervals (less than 0.05 rad swept per step: geostationary, navigation and most
//   medium orbits, the apogee side of eccentric orbits, ground sites) take Lagrange
//   polynomials through the kStencilSize states around them. The error of such a
//   polynomial on motion of angular rate w and step h is about r (w h)^m times a small
//   stencil factor: well under a millimetre here.
// - Fast intervals take a physics arc through the interval's first state plus Lagrange
//   polynomials of the residuals (state minus arc) through the kArcStencilSize states
//   around the interval. The arc is SGP4 (WGS-72, no drag) from mean elements fitted to
//   that state at its own epoch (sgp4_fit.h), so it carries the secular, long- and
//   short-period J2 terms, the lunar-solar terms and the same position-velocity gap as
//   sampled SGP4 states; its clock is warped by c1 t + c2 t^2 fitted to the along-track
//   residuals, which takes up most of the drag it leaves out. When no such fit exists
//   (states SGP4 cannot reproduce within 1 km), a two-body arc serves, and without an
//   elliptic orbit no arc.
// - Earth-fixed tables (EFG, ECR) are interpolated in the inertial frame that coincides
//   with them at the interval's start and turns with the Earth.
// The functions of an interval are then sampled at kChebyshevCount Chebyshev points and
// stored as Chebyshev series (their own error is below 1e-9 km); a stored time answers
// with its stored state exactly.
//
// Error model. What remains is the part of the residual a short polynomial cannot follow:
// the drag the arc leaves out, which SGP4 applies with terms in the mean anomaly that grow
// fastest at low perigee, and the edges of the table, where the stencil lies on one side.
// Measured against python sgp4 (WGS-72, mode 'a') at 1,000 random times in 24-hour tables
// with 10-minute states, worst errors: ISS 1.2 cm and 0.04 mm/s; 290-300 km perigee
// 0.6-1.0 m and 2.4 mm/s; 250 km perigee 1.9 m and 5.7 mm/s; GPS 1.7 mm; geostationary
// 2.2 mm; Molniya-type (e 0.71) 1.3 cm and 0.005 mm/s. bench/interp_accuracy.py gives the
// figures per orbit class on real catalog objects.
#pragma once

#include <cstddef>
#include <memory>

#include "extephem/extephem_store.h"

namespace engine::extephem {

// States around a slow interval that its interpolating polynomials pass through.
inline constexpr std::size_t kStencilSize = 10;
// States around an interval that the residuals from an arc pass through.
inline constexpr std::size_t kArcStencilSize = 4;
// Chebyshev coefficients per component of an interval.
inline constexpr int kChebyshevCount = 14;

// The interpolating functions of interval `segment` (states segment and segment + 1) of a
// series of at least two states.
std::unique_ptr<SegmentFit> build_fit(const Table& table, std::size_t segment);

// The state at ds50_utc from the series of `table` (at least two states), where `segment`
// is the interval holding the time (the last one for times just past the end, the first
// for times just before the start). Builds and caches the interval's fit on first use.
void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel);

}  // namespace engine::extephem
