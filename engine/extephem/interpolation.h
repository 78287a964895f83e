// Engine-internal: the interpolation of a stored series.
//
// Method. Each interval between consecutive states gets its own interpolating functions,
// built on first use and cached (extephem_store.h, FitCache); a query then costs about 150 ns.
// Positions and velocities are interpolated as separate series, because a sampled SGP4
// velocity is not the time derivative of the sampled positions (the gap is about 1.5 cm/s
// for the ISS, 4 cm/s at 300 km and 1 m/s for Molniya orbits), so Hermite interpolation
// could not match both.
// - Slow intervals (less than 0.05 rad swept per step: geostationary orbits, the apogee
//   side of eccentric ones, ground sites) take Lagrange polynomials through the
//   kStencilSize states around them.
// - Fast intervals take a physics arc through the interval's first state plus Lagrange
//   polynomials of the residuals (state minus arc) through the kArcStencilSize states
//   around the interval. The arc is SGP4 (WGS-72) from mean elements fitted to that state at
//   its own epoch (sgp4_fit.h): it carries the secular, long- and short-period J2 terms, the
//   lunar-solar terms and the same position-velocity gap as sampled SGP4 states. Drag,
//   which the fitted arc does not know, shows as an along-track offset growing with the
//   square of the time: in near-Earth orbits where it is large, the arc fits its own B* to
//   cancel it (kept only when it leaves smaller residuals and keeps the arc's mean
//   eccentricity off SGP4's floor of 1e-6 over the stencil: an arc that reaches the floor
//   has a kink there), and in every case the arc runs on a clock warped by c1 t + c2 t^2
//   fitted to the along-track residuals. Where drag is that strong, the arc is fitted to the
//   kDragStencilSize states centred on the interval instead (at the ends of the table, the
//   kDragEndStencilSize states there), and the residuals are interpolated as radial,
//   along-track and cross-track components in the arc's own axes, on polynomials plus
//   t cos u and t sin u (u the angle the arc has turned since the reference time): the
//   drift that drag leaves is smooth in those axes, while its fixed-axis components turn
//   with the orbit, and drag wears the eccentricity down at a steady rate, which shows as
//   a once-per-revolution wave growing with the time that polynomials alone follow only
//   to metres. Of the drag-free arc and the one with its own B*, that interval takes the
//   one whose residual at each outer stencil state the drift basis through the other
//   states foretells best (so that an arc with a kink, or with drag terms unlike those of
//   the states, is left out). States that SGP4 cannot reproduce within 1 km take a two-body
//   arc, and without an elliptic orbit no arc.
//   Building an interval's functions costs 4 to 20 microseconds on average per orbit class
//   (about 50 for decaying orbits below 285 km; the slowest single intervals about 200).
// - Earth-fixed tables (EFG, ECR) are interpolated in the inertial frame that coincides
//   with them at the interval's start and turns with the Earth.
// The functions of an interval are sampled at kChebyshevCount Chebyshev points and kept as
// Chebyshev series (their own error is below 1e-9 km); a stored time answers with its
// stored state exactly.
//
// Error model. What remains is the part of the residual that the interpolants through a
// few states cannot follow: the drag that neither B* nor the warp nor the drift basis takes
// up, and the ends of the table, where the stencil lies on one side. SGP4 computes its drag
// terms once, from the element set at its epoch, and applies them with powers (up to the
// fifth) of the time since that epoch; an arc fitted to one state later on has other terms,
// which no single B* reconciles where they are strong. That is worst for sets with their
// perigee above 220 km, where SGP4 keeps its full drag terms (periodic in the mean anomaly,
// with amplitudes that grow as the perigee nears the atmosphere's reference height), under
// drag strong enough (B* above 0.01) to lower the perigee by a hundred kilometres a day: the
// fitted arcs, whose perigee is not the set's, have other amplitudes, or none once their
// perigee is below 220 km and they take the simplified terms. Next come the ends of the
// table and the time when drag has worn the eccentricity down to SGP4's floor, where the
// trajectory itself has a kink.
// Measured against python sgp4 (WGS-72, mode 'a') at 1,000 random times in 24-hour tables
// with 10-minute states for 55 real catalog objects per class (bench/interp_accuracy.py),
// worst errors: LEO with perigee at 285 km or more 5.4 cm and 0.14 mm/s (ISS 0.7 cm and
// 0.02 mm/s, 292 km 0.4 m and 1.0 mm/s); MEO 0.03 mm; GEO 4.0 cm and 0.003 mm/s; Molniya
// type 0.37 m and 0.18 mm/s. Decaying objects with perigee from 200 to 285 km (38 objects,
// B* up to 0.018): 29 within 1 m and 5 mm/s (half within 0.17 m), the worst 8.3 m and
// 9.7 mm/s: 4 to 8 m for the four sets with perigee from 240 to 280 km and B* from 0.014
// to 0.018 (full drag terms, the perigee falling by 60 to 180 km over the day), 1.5 to 2.5 m
// in the last interval of four others, 1.7 m at the kink of a set with perigee at 220 km,
// 0.1 m for a B* of 0.012 with the perigee falling from 200 to 96 km (simplified terms).
#pragma once

#include <cstddef>
#include <memory>

#include "extephem/extephem_store.h"

namespace engine::extephem {

// States around a slow interval that its interpolating polynomials pass through.
inline constexpr std::size_t kStencilSize = 10;
// States around an interval that the residuals from an arc pass through.
inline constexpr std::size_t kArcStencilSize = 4;
// States around an interval of a near-Earth orbit under strong drag that its arc is fitted
// to and its residuals pass through, where the table has them on both sides.
inline constexpr std::size_t kDragStencilSize = 6;
// The same at the ends of the table, where the states lie on one side of the interval.
inline constexpr std::size_t kDragEndStencilSize = 5;
// Chebyshev coefficients per component of an interval.
inline constexpr int kChebyshevCount = 12;

// The interpolating functions of interval `segment` (states segment and segment + 1) of a
// series of at least two states.
std::unique_ptr<SegmentFit> build_fit(const Table& table, std::size_t segment);

// The state at ds50_utc from the series of `table` (at least two states), where `segment`
// is the interval holding the time (the last one for times just past the end, the first
// for times just before the start). Builds and caches the interval's fit on first use.
void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel);

}  // namespace engine::extephem
