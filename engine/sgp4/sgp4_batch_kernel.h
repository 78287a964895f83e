// Engine-internal: the blocks of the batched SGP4 kernel (sgp4_batch.h) and the arithmetic its
// phases share. The secular phases (sgp4_batch_secular.cpp) are built without fused
// multiply-adds, so that their polynomials in time round as Model::propagate's do: a set
// whose drag polynomial has run away amplifies any difference there. The Kepler and
// short-period phases (sgp4_batch.cpp) use them where the instruction set has them.
#pragma once

#include <cmath>
#include <cstddef>

#include "env/wgs72.h"
#include "sgp4/sgp4_model.h"
#include "time/time_constants.h"

// Built for the baseline and the x86-64-v3 (AVX2 with FMA) and x86-64-v4 (AVX-512) levels,
// chosen at load time, where the compiler can. Multiplications and additions contract into
// fused multiply-adds where the level has them; every block is run over a whole number of
// vectors of the widest level (kPad lanes, the spare lanes copies of the first), so that no
// lane takes a loop's remainder code and a lane's result does not depend on its place.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VASTORIN_SIMD_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VASTORIN_SIMD_CLONES
#endif

namespace engine::sgp4::batch {

inline constexpr double kTwoPi = timeconst::kTwoPi;
constexpr double kRadiusKm = wgs72::kRadiusKm;
constexpr double kXke = wgs72::kKe;
constexpr double kJ2 = wgs72::kJ2;
constexpr double kJ3oJ2 = wgs72::kJ3 / wgs72::kJ2;
constexpr double kPi = timeconst::kPi;
constexpr double kHalfPi = 0.5 * timeconst::kPi;
// Guard of the J3 long-period term at 180 deg inclination (as in sgp4_model.cpp).
constexpr double kTemp4 = 1.5e-12;
// Below this perturbed inclination the lunar-solar periodics take Lyddane's form.
constexpr double kLyddaneInclination = 0.2;
constexpr double kVelocityKmPerSec = kRadiusKm * kXke / 60.0;
constexpr double kMinEccentricity = 1.0e-6;
constexpr double kMaxMinutes = kMaxDaysFromEpoch * timeconst::kMinutesPerDay;
constexpr int kKeplerIterations = 10;
// Error codes as the lanes carry them, in doubles like everything else in a vectorised loop.
constexpr double kSemiLatusCode = kErrSemiLatusRectum;
constexpr double kDecayedCode = kErrDecayed;
constexpr double kMeanMotionCode = kErrMeanMotion;
constexpr double kEccentricityCode = kErrMeanEccentricity;
constexpr double kPerturbedEccentricityCode = kErrPerturbedEccentricity;

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest
// integer in the current (round-to-nearest) mode, with plain arithmetic that vectorises.
constexpr double kRoundingShift = 6755399441055744.0;
static inline double round_to_integer(double x) { return (x + kRoundingShift) - kRoundingShift; }

// pi/2 in three parts (the split of fdlibm's argument reduction: 33 leading bits, the next
// 33 bits, the remainder), so that x - k pi/2 keeps its precision for the angles met here.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 0.63661977236758134308;

// Sine and cosine: reduction to r in [-pi/4, pi/4] and quadrant q, then the Taylor series to
// r^15 and r^16 (the first term left out is below 5e-17 on that interval).
static inline void sin_cos(double x, double& s, double& c) {
  const double k = round_to_integer(x * kTwoOverPi);
  const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  const double r2 = r * r;
  const double sr =
      r + r * r2 *
              (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
               r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000.0)))))));
  const double cr =
      1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                  r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0))))))));
  // Quadrant k mod 4 (k / 4 has a fraction of 0, 1/4, 1/2 or 3/4, so shifting it by 3/8
  // before rounding gives its floor).
  const double q = k - 4.0 * round_to_integer(0.25 * k - 0.375);
  const bool odd = (q == 1.0) | (q == 3.0);
  const bool negative_sine = (q == 2.0) | (q == 3.0);
  const bool negative_cosine = (q == 1.0) | (q == 2.0);
  const double swap_s = odd ? cr : sr;
  const double swap_c = odd ? sr : cr;
  s = negative_sine ? -swap_s : swap_s;
  c = negative_cosine ? -swap_c : swap_c;
}

// Sine and cosine of a small angle: the Taylor series to x^9 and x^10, within a unit in the
// last place up to 0.05 rad and within 1e-13 up to kSmallAngleReach.
inline constexpr double kSmallAngleReach = 0.3;
static inline void sin_cos_small(double x, double& s, double& c) {
  const double x2 = x * x;
  s = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))));
  c = 1.0 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))));
}

// An angle brought near [-pi, pi] (any representative will do: every use is periodic), 2 pi
// subtracted in the three parts of pi/2 above, four times each, so that k 2 pi is exact.
static inline double wrapped(double a) {
  const double k = round_to_integer(a * (0.25 * kTwoOverPi));
  return ((a - k * (4.0 * kHalfPi1)) - k * (4.0 * kHalfPi2)) - k * (4.0 * kHalfPi3);
}

// An angle brought into [0, 2 pi).
static inline double wrapped_positive(double a) {
  const double w = wrapped(a);
  return w < 0.0 ? w + kTwoPi : w;
}

// atan2(y, x) in [-pi, pi]: a first guess to about 1e-5 rad from the polynomial of Abramowitz
// and Stegun 4.4.49 on the octant, then one correction: with s, c the sine and cosine of the
// guess g, d = (y c - x s) / (x c + y s) is tan(angle - g), so angle = g + atan(d), and
// d - d^3/3 leaves out terms below 1e-25.
static inline double arctangent(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double big = ax > ay ? ax : ay;
  const double small = ax > ay ? ay : ax;
  const double a = big > 0.0 ? small / big : 0.0;
  const double a2 = a * a;
  const double p =
      a * (0.9998660 + a2 * (-0.3302995 + a2 * (0.1801410 + a2 * (-0.0851330 + a2 * 0.0208351))));
  double g = ay > ax ? kHalfPi - p : p;
  g = x < 0.0 ? kPi - g : g;
  g = y < 0.0 ? -g : g;
  double s, c;
  sin_cos(g, s, c);
  const double den = x * c + y * s;
  const double d = den > 0.0 ? (y * c - x * s) / den : 0.0;
  return g + (d - d * d * d * (1.0 / 3.0));
}

#define VASTORIN_SGP4_LANE_TERMS(X)                                                                          \
  X(mo) X(mdot) X(argpo) X(argpdot) X(nodeo) X(nodedot) X(nodecf) X(cc1) X(bstar) X(cc4) X(t2cof) X(omgcof) \
  X(eta) X(xmcof) X(delmo) X(d2) X(d3) X(d4) X(cc5) X(sinmao) X(t3cof) X(t4cof) X(t5cof) X(no) X(ecco)      \
  X(inclo) X(xlcof) X(aycof) X(sinio) X(cosio) X(con41) X(x1mth2) X(x7thm1)

// The deep-space terms a lane carries besides the near-Earth ones.
#define VASTORIN_SGP4_DEEP_TERMS(X)                                                                         \
  X(dedt) X(didt) X(domdt) X(dnodt) X(dmdt) X(gsto) X(zmos) X(zmol) X(se2) X(se3) X(si2) X(si3) X(sl2)     \
  X(sl3) X(sl4) X(sgh2) X(sgh3) X(sgh4) X(sh2) X(sh3) X(ee2) X(e3) X(xi2) X(xi3) X(xl2) X(xl3) X(xl4)      \
  X(xgh2) X(xgh3) X(xgh4) X(xh2) X(xh3)

constexpr std::size_t kLanes = 16;
constexpr std::size_t kPad = 8;  // doubles in the widest vector
static_assert(kLanes % kPad == 0);

struct Block {
#define VASTORIN_DECLARE(name) double name[kLanes];
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_DECLARE)
  VASTORIN_SGP4_DEEP_TERMS(VASTORIN_DECLARE)
#undef VASTORIN_DECLARE
  // Deep space: 1 for a resonant lane, 1 for the half-day resonance; the resonant mean
  // motion and longitude from the integration (the epoch's mean motion for the others).
  double resonant[kLanes], half_day[kLanes], res_nm[kLanes], res_xl[kLanes];
  double full_drag[kLanes];  // 1, or 0 for the simplified drag of low perigees
  double ao_pow[kLanes];     // (ke / n)^(2/3) of the epoch's mean motion, the semi-major axis before drag
  double t[kLanes];
  double code[kLanes];
  // Between the phases.
  double am[kLanes], nm[kLanes], axnl[kLanes], aynl[kLanes], u[kLanes], nodep[kLanes];
  double eo1[kLanes], sineo1[kLanes], coseo1[kLanes], converged[kLanes];
  // The inclination and its terms for the short-period phase: the epoch's near the Earth,
  // the perturbed ones in deep space.
  double incl_p[kLanes], sin_ip[kLanes], cos_ip[kLanes], con41_p[kLanes], x1mth2_p[kLanes], x7thm1_p[kLanes];
  // Results.
  double pos[3][kLanes], vel[3][kLanes];
};

// The phases that start a block, in sgp4_batch_secular.cpp.
void secular_phase(Block& b, std::size_t n);
void deep_secular_phase(Block& b, std::size_t n);

}  // namespace engine::sgp4::batch
