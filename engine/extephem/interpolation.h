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
// - The source set. No arc fitted at an interval has the drag terms of the set the states
//   were sampled from (see the error model), so a TEME table of a near-Earth orbit is
//   searched once for that set: the epoch E and the six mean elements and B* at E that
//   reproduce 13 states spread over the table. A table with its perigee below 300 km
//   (osculating, at the first or last state) is searched on first use; any other, once an
//   interval's strong-drag arc misses one of its outer stencil states by more than 20 m on
//   the drift basis through the others, so that the other tables pay nothing. The ISS's
//   arcs miss so by 0.2 m at most; over the catalog's near-circular LEO tables starting at
//   their sets' epochs, 268 of 20,476 have an arc that misses by more than 20 m, among them
//   all 71 whose arcs missed the bar between the states (fresh launches under strong drag,
//   most with a negative B*; their arcs miss so by 36 to 300 m).
//   For a trial epoch, the set at it is fitted by Levenberg-Marquardt steps on the mean
//   motion, the eccentricity vector (e cos argp, e sin argp), the inclination, the node,
//   the argument of latitude and B* (in e, argp and M the fit stalls on near-circular
//   orbits, whose eccentricity is as small as its change in a day); its residual vector is
//   close to linear in E - E* and vanishes at E* (to micrometres), so secant steps on E
//   reach E* in three to six fits. They start from the first time, then from the last (a
//   set newer than the table), then, in tables of low perigee, from the best of epochs
//   scanned before the table and inside it; in tables searched after a miss, from the
//   best of epochs 20 minutes apart from the first time to 7.2 hours after the last (a
//   fresh launch whose set's epoch lies inside the table or just after it, where a fit at
//   a trial epoch more than about 15 minutes from E* settles hundreds of metres off). The
//   set is kept when it leaves no window state a metre away or more, and an interval takes
//   it as its arc (with its residuals interpolated as above) where it also reproduces the
//   interval's stencil within a metre; elsewhere, and in tables that no set reproduces,
//   the arcs above stand.
//   Where the set's eccentricity reaches SGP4's floor inside an interval or leaves it, its
//   trajectory has a kink there, and the interval keeps one series between each two: under
//   the full drag terms the eccentricity swings once per revolution by B* C5, so a set
//   with its eccentricity near the floor touches it and leaves it every revolution.
//   Tables of fewer than 13 states are not searched. The search is kept with the table's
//   fits (published the same way; a state added inside the table drops it, one appended
//   keeps a set found that reproduces the new state, and keeps a search that found none
//   until the table has doubled since). It costs about 2.5 ms where it succeeds at the
//   first try, up to 65 ms where it does not (about 20 ms for a table searched after a
//   miss, whose scan is shorter). On the catalog's tables on the screening span, 166 of
//   those with perigee below 400 km are searched, 0.95 s in all, and 154 of them reproduced
//   within 1 mm (0.7 s and 136 before the scan after a miss; bench/interp_accuracy.py
//   --search-cost); over the whole-catalog screening of 10,000 members
//   (bench/bench_screening.py sizes 10000) the searches after a miss add 66 searches and
//   about 0.3 s of processor time, within the run-to-run spread (7.3 and 8.5 s in all,
//   against 7.6 and 8.2 s without them, runs taken in turn), and the scan after a miss
//   nothing beyond that spread (7.5 and 7.4 s, against 7.9 and 7.3 s without it; the same
//   16,669 records).
//   Building an interval's functions costs 3 to 25 microseconds on average per orbit class
//   (the slowest single intervals about 200).
// - Jumps. A sampled trajectory may jump between two states: AFSPC-mode SGP4 jumps where a
//   deep-space orbit's perturbed inclination crosses 0.2 rad (Lyddane's form of the lunar-
//   solar terms starts or stops; 955 m for DIRECTV 2) and, below it, where the node passes
//   zero (the node enters a lunar-solar term put in [0, 2 pi): 4.2 m for O3B FM9 at 0.04 deg),
//   and kinks at the 720-minute steps of its resonance integration. A stencil that straddles
//   a jump is found by how well the polynomial through all its states but an outer one
//   foretells that one (on the states in slow intervals, on the residuals from the arc on its
//   own clock in deep-space arcs below 0.22 rad): it then misses by about the jump or more,
//   kJumpRatio times more than a stencil on the interval's side of it, which the interval
//   takes instead (near an end of the table, shorter by up to three states in slow intervals
//   and one in arcs). The interval holding the jump finds none and keeps its centred stencil.
//   Deep-space arcs keep their node continuous through zero (sgp4_model.h): the node of an
//   arc fitted to one state is known to about 0.001 deg, so an arc that jumped as the AFSPC
//   model does would jump minutes away from the states' jump, in its own interval or the next.
// - Earth-fixed tables (EFG, ECR) are interpolated in the inertial frame that coincides
//   with them at the interval's start and turns with the Earth.
// The functions of an interval are sampled at kChebyshevCount Chebyshev points and kept as
// Chebyshev series (their own error is below 1e-9 km); a stored time answers with its
// stored state exactly.
//
// Error model. What remains is the part of the residual that the interpolants through a
// few states cannot follow: the drag that neither B* nor the warp nor the drift basis takes
// up, and the ends of the table, where the stencil lies on one side. SGP4 computes its drag
// terms once, from the element set at its epoch E*, and applies them with powers (up to the
// fifth) of the time since that epoch; an arc fitted to one state later on has other terms,
// which no single B* reconciles where they are strong. That is worst for sets with their
// perigee above 220 km, where SGP4 keeps its full drag terms (periodic in the mean anomaly,
// with amplitudes that grow as the perigee nears the atmosphere's reference height), under
// drag strong enough (B* above 0.01) to lower the perigee by a hundred kilometres a day: the
// fitted arcs, whose perigee is not the set's, have other amplitudes, or none once their
// perigee is below 220 km and they take the simplified terms. Next come the ends of the
// table and the time when drag has worn the eccentricity down to SGP4's floor, where the
// trajectory itself has a kink. The source set removes all three where it is found, to
// micrometres. It is not found where the states are not within a metre of one SGP4 set, and
// not always where the set's epoch lies days from the table (the residual is then far from
// linear in the epoch, and the fits at trial epochs far from E* leave kilometres): such
// tables keep the figures of the arcs fitted at each interval.
// A jump of the sampled trajectory inside an interval is followed by none: the interval's
// functions pass from one side to the other and miss by up to the jump J there (J / 2 where
// it lies mid-interval), while the other intervals keep the figures below. Measured against
// python sgp4 at 20 times per interval, with tables shifted by -5 to 8 minutes: DIRECTV 2
// (J = 955 m) 0.61 to 0.90 km in the interval holding it, 5.4 cm at worst elsewhere (two
// intervals on from the resonance kink, which no stencil on the interval's side avoids);
// before, the stencils across the jump missed by 0.5, 5.4, 28 and 101 m in the four
// intervals on either side. O3B FM9 (J = 4.2 m) 2.0 to 4.1 m in the interval holding it,
// 0.05 mm elsewhere; before, arcs jumping each at its own time missed by 0.3 to 3 m in one or
// two intervals beside it. Over all 362 MEO and 1,372 GEO sets of the catalog (24-hour tables
// from their epochs, 200 random times each, against direct SGP4) no other set misses by more
// than 1 mm (7 mm before, GEO).
// Measured against python sgp4 (WGS-72, mode 'a') at 1,000 random times in 24-hour tables
// with 10-minute states for 55 real catalog objects per class (bench/interp_accuracy.py),
// worst errors: LEO with perigee at 285 km or more 5.4 cm and 0.14 mm/s (ISS 0.7 cm and
// 0.02 mm/s, 292 km 0.4 m and 1.0 mm/s); MEO 0.03 mm; GEO 4.0 cm and 0.003 mm/s; Molniya
// type 0.37 m and 0.18 mm/s. Decaying objects with perigee from 200 to 285 km (38 objects,
// B* up to 0.018), each table starting at its set's epoch: every one reproduced by its
// source set, worst 0.66 mm and 0.001 mm/s (at a kink of a set with perigee at 220 km;
// the others within 0.007 mm). Every near-circular LEO set of the catalog (20,476 sets,
// eccentricity below 0.05, more than 11 revolutions a day; each table starting at its
// set's epoch rounded down to 10 minutes, 200 random times against direct SGP4): worst
// 0.83 m and 0.86 mm/s. Among them, the 62 fresh launches with B* from -0.02 to -0.11 and
// perigee from 377 to 505 km, which the arcs fitted at each interval missed by up to 34 m
// and 28 mm/s, now miss by 0.6 m and 0.35 mm/s at most, and the 9 sets with B* from 0.015
// to 0.11 that missed by 1 to 1.7 m by 0.14 m at most: their source set (whose epoch is the
// table's start) reproduces them to a millimetre, except in the intervals read before the
// one whose arc set off the search, which keep their arcs.
// Without the source set (tables with their states a few metres off any set) the arcs
// fitted at each interval reach 8.3 m and 9.7 mm/s for the decaying objects: 4 to 8 m for
// sets with perigee from 240 to 280 km and B* from 0.014 to 0.018 (the perigee falling by
// 60 to 180 km over the day), 1.5 to 2.5 m in the last interval of four others. With the
// tables moved to start from half a day before to seven days after the set's epoch, the
// source set was found in 15 of 19 tables of six of those objects (the others within 1 to
// 11 m), and on the screening span (a day after most epochs) in 136 of the catalog's 166
// searched tables. Tables that span their set's epoch are the hardest: a fit at a trial
// epoch more than about 15 minutes from E* settles on a set that leaves hundreds of metres
// where the one within 10 minutes leaves a few (so the secant steps stall). Part of the
// cause is SGP4's switch of its eccentricity-dependent drag terms (C3 and the mean-anomaly
// term, of a size set by B* whatever the eccentricity) at an eccentricity of 1e-4 at the
// epoch, which a near-circular set's eccentricity, swinging by B* C5 once a revolution,
// crosses at some trial epochs and not at E*; trial sets with those terms left out found 2
// more of the tables below, for a second more in the screening, and are not made. Tables
// searched after a miss therefore scan trial epochs closer than that basin when the steps
// from their ends fail. On the screening span (24 h from 2023-09-05 00:00 UTC, the same
// survey, 20,421 sets, the catalog's fresh launches with their epochs inside the span or
// hours after it), 3 sets miss the bar, with B* from 0.003 to 0.095 (up to 3.5 m and
// 1.4 mm/s; 64 before the scan, 57 of them fresh launches with negative B* up to 22 m and
// 27 mm/s; 79 before the search after a miss): sets whose epochs lie 4 to 24 days before
// the span, whose tables no search reproduces. A 4th, decayed days before the span, has
// SGP4 states hundreds of thousands of kilometres out, which follow no orbit.
#pragma once

#include <cstddef>
#include <memory>

#include "extephem/extephem_store.h"

namespace engine::extephem {

// States around a slow interval that its interpolating polynomials pass through (fewer where
// they keep to one side of a jump, see above).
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

// Exclusive lock held, after a state was appended to the series of `table`: keeps its source
// set where it reproduces the new state, and a search that found none until the table has
// doubled since, so that a table grown one state at a time between queries is searched
// a logarithmic number of times.
void review_source(Table& table);

// The state at ds50_utc from the series of `table` (at least two states), where `segment`
// is the interval holding the time (the last one for times just past the end, the first
// for times just before the start). Builds and caches the interval's fit on first use.
void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel);

}  // namespace engine::extephem
