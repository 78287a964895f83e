// SGP4 for many lanes at once: Model::propagate (sgp4_model.cpp and sgp4_deep_space.cpp; same
// sources, Spacetrack Report #3 and Vallado et al., AIAA 2006-6753) rewritten over blocks of
// lanes in structure-of-arrays form, in three phases that each vectorise: secular terms up to
// Kepler's equation (near-Earth, or deep-space with the lunar-solar terms), the Newton
// iterations of Kepler's equation (stopped for the whole block once every lane has converged,
// each lane frozen at its own convergence as the scalar loop is), and the short-period terms
// with the state. Near-Earth and deep-space lanes go in separate blocks.
//
// The resonance integration of deep-space lanes runs lane by lane before the block (it steps
// 720 minutes at a time; for one model at many times it resumes from the last node it
// reached, see integrate_resonance), and gives the block the resonant mean motion and
// longitude. The node in Lyddane's modification comes from an arctangent of our own (below).
//
// Branches become selects: the simplified drag of low perigees multiplies the higher-order
// drag terms by zero (their coefficients are zero then), and a lane whose time is refused is
// evaluated at time zero and its result replaced by the refusal. Sine and cosine are our own
// (below) because the C library's do not vectorise without relaxing IEEE arithmetic.
#include "sgp4/sgp4_batch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "env/wgs72.h"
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

namespace engine::sgp4 {
namespace {

using timeconst::kTwoPi;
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
inline double round_to_integer(double x) { return (x + kRoundingShift) - kRoundingShift; }

// pi/2 in three parts (the split of fdlibm's argument reduction: 33 leading bits, the next
// 33 bits, the remainder), so that x - k pi/2 keeps its precision for the angles met here.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 0.63661977236758134308;

// Sine and cosine: reduction to r in [-pi/4, pi/4] and quadrant q, then the Taylor series to
// r^15 and r^16 (the first term left out is below 5e-17 on that interval).
inline void sin_cos(double x, double& s, double& c) {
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

// An angle brought near [-pi, pi] (any representative will do: every use is periodic), 2 pi
// subtracted in the three parts of pi/2 above, four times each, so that k 2 pi is exact.
inline double wrapped(double a) {
  const double k = round_to_integer(a * (0.25 * kTwoOverPi));
  return ((a - k * (4.0 * kHalfPi1)) - k * (4.0 * kHalfPi2)) - k * (4.0 * kHalfPi3);
}

// An angle brought into [0, 2 pi).
inline double wrapped_positive(double a) {
  const double w = wrapped(a);
  return w < 0.0 ? w + kTwoPi : w;
}

// atan2(y, x) in [-pi, pi]: a first guess to about 1e-5 rad from the polynomial of Abramowitz
// and Stegun 4.4.49 on the octant, then one correction: with s, c the sine and cosine of the
// guess g, d = (y c - x s) / (x c + y s) is tan(angle - g), so angle = g + atan(d), and
// d - d^3/3 leaves out terms below 1e-25.
inline double arctangent(double y, double x) {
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

constexpr std::size_t kLanes = 32;
constexpr std::size_t kPad = 8;  // doubles in the widest vector
static_assert(kLanes % kPad == 0);

struct Block {
#define VASTORIN_DECLARE(name) double name[kLanes];
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_DECLARE)
  VASTORIN_SGP4_DEEP_TERMS(VASTORIN_DECLARE)
#undef VASTORIN_DECLARE
  // Deep space: 1 for a resonant lane, 1 for the half-day resonance; the resonant mean
  // motion and longitude from the integration (the epoch's mean motion for the others), and
  // (ke / n)^(2/3) of that mean motion.
  double resonant[kLanes], half_day[kLanes], res_nm[kLanes], res_xl[kLanes];
  double full_drag[kLanes];  // 1, or 0 for the simplified drag of low perigees
  double ao_pow[kLanes];     // (ke / no)^(2/3), the semi-major axis before drag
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

// A lane's terms, which no phase writes: the lanes of one model keep them from block to block.
void load_terms(Block& b, std::size_t lane, const Model& model) {
  const NearEarthTerms& ne = model.near_earth();
#define VASTORIN_LOAD(name) b.name[lane] = ne.name;
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_LOAD)
#undef VASTORIN_LOAD
  b.full_drag[lane] = ne.isimp ? 0.0 : 1.0;
  // The mean motion of near-Earth models and of deep-space models out of resonance stays the
  // epoch's, so (ke / n)^(2/3) is the epoch's semi-major axis.
  b.ao_pow[lane] = ne.ao;
  if (!model.is_deep_space()) return;
  const DeepSpaceTerms& ds = model.deep_space();
#define VASTORIN_LOAD(name) b.name[lane] = ds.name;
  VASTORIN_SGP4_DEEP_TERMS(VASTORIN_LOAD)
#undef VASTORIN_LOAD
  b.resonant[lane] = ds.irez != 0 ? 1.0 : 0.0;
  b.half_day[lane] = ds.irez == 2 ? 1.0 : 0.0;
  b.res_nm[lane] = ne.no;
  b.res_xl[lane] = 0.0;
}

bool evaluated_time(double t) { return std::isfinite(t) && std::fabs(t) <= kMaxMinutes; }

// A lane's time and, for a resonant model, the resonance integrated to it (to time zero for
// a time that is refused, as the kernel evaluates it).
void load_time(Block& b, std::size_t lane, const Model& model, double t, ResonanceNode& node) {
  b.t[lane] = t;
  if (!model.is_deep_space() || model.deep_space().irez == 0) return;
  double nm = 0.0, xl = 0.0;
  integrate_resonance(model.deep_space(), model.near_earth(), evaluated_time(t) ? t : 0.0, node, nm, xl);
  b.res_nm[lane] = nm;
  b.res_xl[lane] = xl;
  // As Model::propagate takes it; a mean motion that is not positive is refused.
  b.ao_pow[lane] = nm > 0.0 ? std::pow(kXke / nm, 2.0 / 3.0) : 1.0;
}

// Lane `to` becomes a copy of lane `from`, inputs only.
void copy_lane(Block& b, std::size_t from, std::size_t to) {
#define VASTORIN_COPY(name) b.name[to] = b.name[from];
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_COPY)
  VASTORIN_SGP4_DEEP_TERMS(VASTORIN_COPY)
  VASTORIN_COPY(full_drag) VASTORIN_COPY(ao_pow) VASTORIN_COPY(t) VASTORIN_COPY(resonant)
  VASTORIN_COPY(half_day) VASTORIN_COPY(res_nm) VASTORIN_COPY(res_xl)
#undef VASTORIN_COPY
}

// Secular gravity and drag, the long-period terms, and the start of Kepler's equation.
VASTORIN_SIMD_CLONES void secular_phase(Block& b, std::size_t n) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double t_in = b.t[i];
    const bool finite_time = t_in - t_in == 0.0;
    const bool near_time = finite_time & (std::fabs(t_in) <= kMaxMinutes);
    const double t = near_time ? t_in : 0.0;

    const double xmdf = b.mo[i] + b.mdot[i] * t;
    const double argpdf = b.argpo[i] + b.argpdot[i] * t;
    const double nodedf = b.nodeo[i] + b.nodedot[i] * t;
    const double t2 = t * t;
    double nodem = nodedf + b.nodecf[i] * t2;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    double sin_xmdf, cos_xmdf;
    sin_cos(xmdf, sin_xmdf, cos_xmdf);
    const double delmtemp = 1.0 + b.eta[i] * cos_xmdf;
    const double delm = b.xmcof[i] * (delmtemp * delmtemp * delmtemp - b.delmo[i]);
    const double temp = b.full_drag[i] * (b.omgcof[i] * t + delm);
    double mm = xmdf + temp;
    double argpm = argpdf - temp;
    const double tempa = 1.0 - b.cc1[i] * t - b.d2[i] * t2 - b.d3[i] * t3 - b.d4[i] * t4;
    double sin_mm, cos_mm;
    sin_cos(mm, sin_mm, cos_mm);
    const double tempe =
        b.bstar[i] * b.cc4[i] * t + b.full_drag[i] * (b.bstar[i] * b.cc5[i] * (sin_mm - b.sinmao[i]));
    const double templ = b.t2cof[i] * t2 + b.t3cof[i] * t3 + t4 * (b.t4cof[i] + t * b.t5cof[i]);

    const double am = b.ao_pow[i] * tempa * tempa;
    const double nm = kXke / (am * std::sqrt(am));
    double em = b.ecco[i] - tempe;
    const bool bad_eccentricity = (em >= 1.0) | (em < -0.001);
    em = em < kMinEccentricity ? kMinEccentricity : em;
    mm = mm + b.no[i] * templ;
    const double xlm = wrapped(mm + argpm + nodem);
    nodem = wrapped(nodem);
    argpm = wrapped(argpm);
    mm = xlm - argpm - nodem;

    double sin_argp, cos_argp;
    sin_cos(argpm, sin_argp, cos_argp);
    const double axnl = em * cos_argp;
    const double inv = 1.0 / (am * (1.0 - em * em));
    const double aynl = em * sin_argp + inv * b.aycof[i];
    const double xl = mm + argpm + nodem + inv * b.xlcof[i] * axnl;

    b.am[i] = am;
    b.nm[i] = nm;
    b.axnl[i] = axnl;
    b.aynl[i] = aynl;
    b.u[i] = wrapped(xl - nodem);
    b.nodep[i] = nodem;
    b.incl_p[i] = b.inclo[i];
    b.sin_ip[i] = b.sinio[i];
    b.cos_ip[i] = b.cosio[i];
    b.con41_p[i] = b.con41[i];
    b.x1mth2_p[i] = b.x1mth2[i];
    b.x7thm1_p[i] = b.x7thm1[i];
    b.eo1[i] = b.u[i];
    b.sineo1[i] = 0.0;
    b.coseo1[i] = 0.0;
    b.converged[i] = 0.0;
    b.code[i] = !finite_time ? kErrTimeNotFinite : !near_time ? kErrTimeTooFar
                : bad_eccentricity ? kErrMeanEccentricity : kOk;
  }
}

// The deep-space secular phase: secular gravity and the simplified drag (deep-space models
// always take it), the lunar-solar secular terms and the resonance, the lunar-solar periodics
// (in Lyddane's form below 0.2 rad), and the start of Kepler's equation, with the inclination
// terms of the perturbed inclination for the short-period phase.
VASTORIN_SIMD_CLONES void deep_secular_phase(Block& b, std::size_t n) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double t_in = b.t[i];
    const bool finite_time = t_in - t_in == 0.0;
    const bool near_time = finite_time & (std::fabs(t_in) <= kMaxMinutes);
    const double t = near_time ? t_in : 0.0;
    const double t2 = t * t;

    // Secular gravity and drag, then the lunar-solar secular rates.
    const double tempa = 1.0 - b.cc1[i] * t;
    const double tempe = b.bstar[i] * b.cc4[i] * t;
    const double templ = b.t2cof[i] * t2;
    double em = b.ecco[i] + b.dedt[i] * t;
    const double inclm = b.inclo[i] + b.didt[i] * t;
    double argpm = (b.argpo[i] + b.argpdot[i] * t) + b.domdt[i] * t;
    double nodem = (b.nodeo[i] + b.nodedot[i] * t + b.nodecf[i] * t2) + b.dnodt[i] * t;
    double mm = (b.mo[i] + b.mdot[i] * t) + b.dmdt[i] * t;
    // The resonance: the mean anomaly from the resonant longitude and the Greenwich angle.
    const double theta = wrapped(b.gsto[i] + t * kRptim);
    const double xl_res = b.res_xl[i];
    const double mm_res = b.half_day[i] != 0.0 ? xl_res - 2.0 * nodem + 2.0 * theta
                                               : xl_res - nodem - argpm + theta;
    mm = b.resonant[i] != 0.0 ? mm_res : mm;
    const bool bad_motion = !(b.res_nm[i] > 0.0);

    const double am = b.ao_pow[i] * tempa * tempa;
    const double nm = kXke / (am * std::sqrt(am));
    em = em - tempe;
    const bool bad_eccentricity = (em >= 1.0) | (em < -0.001);
    em = em < kMinEccentricity ? kMinEccentricity : em;
    mm = mm + b.no[i] * templ;
    const double xlm = wrapped(mm + argpm + nodem);
    nodem = wrapped(nodem);
    argpm = wrapped(argpm);
    mm = xlm - argpm - nodem;

    // Lunar-solar periodics: the Sun's terms, then the Moon's.
    double sin_zm, cos_zm, sinzf, coszf;
    double zm = b.zmos[i] + kZns * t;
    sin_cos(zm, sin_zm, cos_zm);
    sin_cos(zm + 2.0 * kZes * sin_zm, sinzf, coszf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * coszf;
    const double ses = b.se2[i] * f2 + b.se3[i] * f3;
    const double sis = b.si2[i] * f2 + b.si3[i] * f3;
    const double sls = b.sl2[i] * f2 + b.sl3[i] * f3 + b.sl4[i] * sinzf;
    const double sghs = b.sgh2[i] * f2 + b.sgh3[i] * f3 + b.sgh4[i] * sinzf;
    const double shs = b.sh2[i] * f2 + b.sh3[i] * f3;
    zm = b.zmol[i] + kZnl * t;
    sin_cos(zm, sin_zm, cos_zm);
    sin_cos(zm + 2.0 * kZel * sin_zm, sinzf, coszf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * coszf;
    const double sel = b.ee2[i] * f2 + b.e3[i] * f3;
    const double sil = b.xi2[i] * f2 + b.xi3[i] * f3;
    const double sll = b.xl2[i] * f2 + b.xl3[i] * f3 + b.xl4[i] * sinzf;
    const double sghl = b.xgh2[i] * f2 + b.xgh3[i] * f3 + b.xgh4[i] * sinzf;
    const double shll = b.xh2[i] * f2 + b.xh3[i] * f3;
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    const double pgh = sghs + sghl;
    const double ph = shs + shll;

    double xincp = inclm + pinc;
    const double ep = em + pe;
    double sinip, cosip;
    sin_cos(xincp, sinip, cosip);
    const double mp = mm + pl;
    // The ordinary form.
    const double ph_over_sin = ph / sinip;
    const double argp_ordinary = argpm + (pgh - cosip * ph_over_sin);
    const double node_ordinary = nodem + ph_over_sin;
    // Lyddane's form: the node and inclination terms on the components of the orbit normal.
    double sinop, cosop;
    sin_cos(nodem, sinop, cosop);
    const double alfdp = sinip * sinop + (ph * cosop + pinc * cosip * sinop);
    const double betdp = sinip * cosop + (-ph * sinop + pinc * cosip * cosop);
    const double xnoh = wrapped_positive(nodem);
    const double xls = (mm + argpm + cosip * xnoh) + (pl + pgh - pinc * xnoh * sinip);
    double node_lyddane = arctangent(alfdp, betdp);
    node_lyddane = node_lyddane < 0.0 ? node_lyddane + kTwoPi : node_lyddane;
    const double node_shift = node_lyddane < xnoh ? kTwoPi : -kTwoPi;
    node_lyddane = std::fabs(xnoh - node_lyddane) > kPi ? node_lyddane + node_shift : node_lyddane;
    const double argp_lyddane = xls - mp - cosip * node_lyddane;
    const bool lyddane = xincp < kLyddaneInclination;
    double nodep = lyddane ? node_lyddane : node_ordinary;
    double argpp = lyddane ? argp_lyddane : argp_ordinary;
    // A negative inclination is the positive one with the node turned half round.
    const bool negative_inclination = xincp < 0.0;
    xincp = negative_inclination ? -xincp : xincp;
    nodep = negative_inclination ? nodep + kPi : nodep;
    argpp = negative_inclination ? argpp - kPi : argpp;
    sinip = negative_inclination ? -sinip : sinip;
    const bool bad_perturbed_eccentricity = (ep < 0.0) | (ep > 1.0);

    // Long-period periodics at the perturbed inclination.
    const double aycof = -0.5 * kJ3oJ2 * sinip;
    const double onepc = std::fabs(cosip + 1.0) > kTemp4 ? 1.0 + cosip : kTemp4;
    const double xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / onepc;
    double sin_argp, cos_argp;
    sin_cos(argpp, sin_argp, cos_argp);
    const double axnl = ep * cos_argp;
    const double inv = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * sin_argp + inv * aycof;
    const double xl = mp + argpp + nodep + inv * xlcof * axnl;
    const double cosisq = cosip * cosip;

    b.am[i] = am;
    b.nm[i] = nm;
    b.axnl[i] = axnl;
    b.aynl[i] = aynl;
    b.u[i] = wrapped(xl - nodep);
    b.nodep[i] = nodep;
    b.incl_p[i] = xincp;
    b.sin_ip[i] = sinip;
    b.cos_ip[i] = cosip;
    b.con41_p[i] = 3.0 * cosisq - 1.0;
    b.x1mth2_p[i] = 1.0 - cosisq;
    b.x7thm1_p[i] = 7.0 * cosisq - 1.0;
    b.eo1[i] = b.u[i];
    b.sineo1[i] = 0.0;
    b.coseo1[i] = 0.0;
    b.converged[i] = 0.0;
    b.code[i] = !finite_time                 ? kErrTimeNotFinite
                : !near_time                 ? kErrTimeTooFar
                : bad_motion                 ? kMeanMotionCode
                : bad_eccentricity           ? kEccentricityCode
                : bad_perturbed_eccentricity ? kPerturbedEccentricityCode
                                             : kOk;
  }
}

// One Newton step of Kepler's equation on every lane not yet converged (steps limited to
// 0.95 rad); returns the number of lanes still moving.
VASTORIN_SIMD_CLONES double kepler_step(Block& b, std::size_t n) {
  double moving = 0.0;
#pragma omp simd reduction(+ : moving)
  for (std::size_t i = 0; i < n; ++i) {
    const bool done = b.converged[i] != 0.0;
    double s, c;
    sin_cos(b.eo1[i], s, c);
    double step = 1.0 - c * b.axnl[i] - s * b.aynl[i];
    step = (b.u[i] - b.aynl[i] * c + b.axnl[i] * s - b.eo1[i]) / step;
    step = std::fabs(step) >= 0.95 ? std::copysign(0.95, step) : step;
    b.sineo1[i] = done ? b.sineo1[i] : s;
    b.coseo1[i] = done ? b.coseo1[i] : c;
    b.eo1[i] = done ? b.eo1[i] : b.eo1[i] + step;
    const bool now_done = done | (std::fabs(step) < 1.0e-12);
    b.converged[i] = now_done ? 1.0 : 0.0;
    moving += now_done ? 0.0 : 1.0;
  }
  return moving;
}

// Short-period terms and the TEME state.
VASTORIN_SIMD_CLONES void periodic_phase(Block& b, std::size_t n) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double am = b.am[i], axnl = b.axnl[i], aynl = b.aynl[i];
    const double sineo1 = b.sineo1[i], coseo1 = b.coseo1[i];
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    const bool bad_semi_latus = pl < 0.0;
    const double pl_used = bad_semi_latus ? 1.0 : pl;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl_used) / rl;
    const double betal = std::sqrt(std::fabs(1.0 - el2));
    double temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const double norm = std::sqrt(sinu * sinu + cosu * cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl_used;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;
    const double con41 = b.con41_p[i], x1mth2 = b.x1mth2_p[i], cosip = b.cos_ip[i], sinip = b.sin_ip[i];
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    // su = atan2(sinu, cosu) + dsu, taken through its sine and cosine.
    const double dsu = -0.25 * temp2 * b.x7thm1_p[i] * sin2u;
    double sin_dsu, cos_dsu;
    sin_cos(dsu, sin_dsu, cos_dsu);
    const double s0 = sinu / norm, c0 = cosu / norm;
    const double sinsu = s0 * cos_dsu + c0 * sin_dsu;
    const double cossu = c0 * cos_dsu - s0 * sin_dsu;
    const double xnode = b.nodep[i] + 1.5 * temp2 * cosip * sin2u;
    const double xinc = b.incl_p[i] + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - b.nm[i] * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + b.nm[i] * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    double snod, cnod, sini, cosi;
    sin_cos(xnode, snod, cnod);
    sin_cos(xinc, sini, cosi);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;

    // The first failure stands; only a decayed satellite keeps the state computed.
    const double own_code = bad_semi_latus ? kSemiLatusCode : (mrt < 1.0 ? kDecayedCode : 0.0);
    const double code = b.code[i] != 0.0 ? b.code[i] : own_code;
    // Selected, not multiplied: a refused lane's numbers need not be finite.
    const bool keep = (code == 0.0) | (code == kDecayedCode);
    b.code[i] = code;
    b.pos[0][i] = keep ? mrt * ux * kRadiusKm : 0.0;
    b.pos[1][i] = keep ? mrt * uy * kRadiusKm : 0.0;
    b.pos[2][i] = keep ? mrt * uz * kRadiusKm : 0.0;
    b.vel[0][i] = keep ? (mvt * ux + rvdot * vx) * kVelocityKmPerSec : 0.0;
    b.vel[1][i] = keep ? (mvt * uy + rvdot * vy) * kVelocityKmPerSec : 0.0;
    b.vel[2][i] = keep ? (mvt * uz + rvdot * vz) * kVelocityKmPerSec : 0.0;
  }
}

void run_block(Block& b, std::size_t n, bool deep) {
  if (deep)
    deep_secular_phase(b, n);
  else
    secular_phase(b, n);
  for (int k = 0; k < kKeplerIterations; ++k) {
    if (kepler_step(b, n) == 0.0) break;
  }
  periodic_phase(b, n);
}

// A lane the kernel does not cover: the scalar model.
void scalar_lane(const Model& model, double t, double* pos, double* vel, int* code) {
  Prediction p;
  *code = model.propagate(t, p);
  for (int k = 0; k < 3; ++k) {
    pos[k] = p.pos_km[k];
    vel[k] = p.vel_km_s[k];
  }
}

// Radiation pressure moves the mean elements in ways the kernel leaves out.
bool in_kernel(const Model& model) { return !model.has_radiation_pressure(); }

// Runs `lanes` (indices into the caller's arrays), all near-Earth or all deep-space, through
// the kernel, block by block. `node_of(lane)` is the resonance node a deep-space lane resumes
// from. With `one_model`, every lane is the same model, whose terms are loaded once.
template <class ModelOf, class NodeOf>
void run_kernel_lanes(Block& block, const std::vector<std::size_t>& lanes, bool deep, bool one_model,
                      ModelOf&& model_of, NodeOf&& node_of, const double* t, double* pos, double* vel,
                      int* codes) {
  if (one_model && !lanes.empty()) {
    const std::size_t used = std::min(kLanes, (lanes.size() + kPad - 1) / kPad * kPad);
    for (std::size_t j = 0; j < used; ++j) load_terms(block, j, model_of(lanes[0]));
  }
  for (std::size_t first = 0; first < lanes.size(); first += kLanes) {
    const std::size_t n = std::min(kLanes, lanes.size() - first);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lane = lanes[first + j];
      const Model& model = model_of(lane);
      if (!one_model) load_terms(block, j, model);
      load_time(block, j, model, t[lane], node_of(lane));
    }
    const std::size_t padded = (n + kPad - 1) / kPad * kPad;
    for (std::size_t j = n; j < padded; ++j) copy_lane(block, 0, j);
    run_block(block, padded, deep);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lane = lanes[first + j];
      for (int k = 0; k < 3; ++k) {
        pos[3 * lane + k] = block.pos[k][j];
        vel[3 * lane + k] = block.vel[k][j];
      }
      codes[lane] = static_cast<int>(block.code[j]);
    }
  }
}

}  // namespace

void propagate_lanes(const Model* const* models, const double* minutes_since_epoch, std::size_t count,
                     double* pos_km, double* vel_km_s, int* codes) {
  std::vector<std::size_t> near_lanes, deep_lanes;
  near_lanes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!in_kernel(*models[i]))
      scalar_lane(*models[i], minutes_since_epoch[i], pos_km + 3 * i, vel_km_s + 3 * i, codes + i);
    else if (models[i]->is_deep_space())
      deep_lanes.push_back(i);
    else
      near_lanes.push_back(i);
  }
  auto block = std::make_unique_for_overwrite<Block>();
  const auto model_of = [&](std::size_t i) -> const Model& { return *models[i]; };
  ResonanceNode node;  // each lane its own model: a fresh node per lane
  const auto fresh_node = [&](std::size_t) -> ResonanceNode& { return node = ResonanceNode{}; };
  for (const bool deep : {false, true}) {
    run_kernel_lanes(*block, deep ? deep_lanes : near_lanes, deep, false, model_of, fresh_node, minutes_since_epoch,
                     pos_km, vel_km_s, codes);
  }
}

void propagate_times(const Model& model, const double* minutes_since_epoch, std::size_t count, double* pos_km,
                     double* vel_km_s, int* codes) {
  if (!in_kernel(model)) {
    for (std::size_t i = 0; i < count; ++i)
      scalar_lane(model, minutes_since_epoch[i], pos_km + 3 * i, vel_km_s + 3 * i, codes + i);
    return;
  }
  std::vector<std::size_t> lanes(count);
  for (std::size_t i = 0; i < count; ++i) lanes[i] = i;
  auto block = std::make_unique_for_overwrite<Block>();
  ResonanceNode node;  // one model: the integration goes on from time to time
  run_kernel_lanes(
      *block, lanes, model.is_deep_space(), true, [&](std::size_t) -> const Model& { return model; },
      [&](std::size_t) -> ResonanceNode& { return node; }, minutes_since_epoch, pos_km, vel_km_s, codes);
}

}  // namespace engine::sgp4
