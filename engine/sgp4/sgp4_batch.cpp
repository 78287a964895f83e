// SGP4 for many lanes at once: the near-Earth part of Model::propagate (sgp4_model.cpp; same
// sources, Spacetrack Report #3 and Vallado et al., AIAA 2006-6753) rewritten over blocks of
// lanes in structure-of-arrays form, in three phases that each vectorise: secular terms up to
// Kepler's equation, the Newton iterations of Kepler's equation (stopped for the whole block
// once every lane has converged, each lane frozen at its own convergence as the scalar loop
// is), and the short-period terms with the state.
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

// Built for the baseline, AVX2 and AVX-512, chosen at load time, where the compiler can.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VASTORIN_SIMD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VASTORIN_SIMD_CLONES
#endif

namespace engine::sgp4 {
namespace {

using timeconst::kTwoPi;
constexpr double kRadiusKm = wgs72::kRadiusKm;
constexpr double kXke = wgs72::kKe;
constexpr double kJ2 = wgs72::kJ2;
constexpr double kVelocityKmPerSec = kRadiusKm * kXke / 60.0;
constexpr double kMinEccentricity = 1.0e-6;
constexpr double kMaxMinutes = kMaxDaysFromEpoch * timeconst::kMinutesPerDay;
constexpr int kKeplerIterations = 10;
// Error codes as the lanes carry them, in doubles like everything else in a vectorised loop.
constexpr double kSemiLatusCode = kErrSemiLatusRectum;
constexpr double kDecayedCode = kErrDecayed;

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

// An angle brought near [-pi, pi] (any representative will do: every use is periodic).
inline double wrapped(double a) { return a - kTwoPi * round_to_integer(a / kTwoPi); }

#define VASTORIN_SGP4_LANE_TERMS(X)                                                                          \
  X(mo) X(mdot) X(argpo) X(argpdot) X(nodeo) X(nodedot) X(nodecf) X(cc1) X(bstar) X(cc4) X(t2cof) X(omgcof) \
  X(eta) X(xmcof) X(delmo) X(d2) X(d3) X(d4) X(cc5) X(sinmao) X(t3cof) X(t4cof) X(t5cof) X(no) X(ecco)      \
  X(inclo) X(xlcof) X(aycof) X(sinio) X(cosio) X(con41) X(x1mth2) X(x7thm1)

constexpr std::size_t kLanes = 64;

struct Block {
#define VASTORIN_DECLARE(name) double name[kLanes];
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_DECLARE)
#undef VASTORIN_DECLARE
  double full_drag[kLanes];  // 1, or 0 for the simplified drag of low perigees
  double ao_pow[kLanes];     // (ke / no)^(2/3), the semi-major axis before drag
  double t[kLanes];
  double code[kLanes];
  // Between the phases.
  double am[kLanes], nm[kLanes], axnl[kLanes], aynl[kLanes], u[kLanes], nodep[kLanes];
  double eo1[kLanes], sineo1[kLanes], coseo1[kLanes], converged[kLanes];
  // Results.
  double pos[3][kLanes], vel[3][kLanes];
};

void load_lane(Block& b, std::size_t lane, const Model& model, double t) {
  const NearEarthTerms& ne = model.near_earth();
#define VASTORIN_LOAD(name) b.name[lane] = ne.name;
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_LOAD)
#undef VASTORIN_LOAD
  b.full_drag[lane] = ne.isimp ? 0.0 : 1.0;
  // Near-Earth models keep their mean motion, so (ke / n)^(2/3) is the epoch's semi-major axis.
  b.ao_pow[lane] = ne.ao;
  b.t[lane] = t;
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
    b.eo1[i] = b.u[i];
    b.sineo1[i] = 0.0;
    b.coseo1[i] = 0.0;
    b.converged[i] = 0.0;
    b.code[i] = !finite_time ? kErrTimeNotFinite : !near_time ? kErrTimeTooFar
                : bad_eccentricity ? kErrMeanEccentricity : kOk;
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
    const double con41 = b.con41[i], x1mth2 = b.x1mth2[i], cosip = b.cosio[i], sinip = b.sinio[i];
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    // su = atan2(sinu, cosu) + dsu, taken through its sine and cosine.
    const double dsu = -0.25 * temp2 * b.x7thm1[i] * sin2u;
    double sin_dsu, cos_dsu;
    sin_cos(dsu, sin_dsu, cos_dsu);
    const double s0 = sinu / norm, c0 = cosu / norm;
    const double sinsu = s0 * cos_dsu + c0 * sin_dsu;
    const double cossu = c0 * cos_dsu - s0 * sin_dsu;
    const double xnode = b.nodep[i] + 1.5 * temp2 * cosip * sin2u;
    const double xinc = b.inclo[i] + 1.5 * temp2 * cosip * sinip * cos2u;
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
    const double keep = code == 0.0 ? 1.0 : (code == kDecayedCode ? 1.0 : 0.0);
    b.code[i] = code;
    b.pos[0][i] = keep * (mrt * ux * kRadiusKm);
    b.pos[1][i] = keep * (mrt * uy * kRadiusKm);
    b.pos[2][i] = keep * (mrt * uz * kRadiusKm);
    b.vel[0][i] = keep * ((mvt * ux + rvdot * vx) * kVelocityKmPerSec);
    b.vel[1][i] = keep * ((mvt * uy + rvdot * vy) * kVelocityKmPerSec);
    b.vel[2][i] = keep * ((mvt * uz + rvdot * vz) * kVelocityKmPerSec);
  }
}

void run_block(Block& b, std::size_t n) {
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

bool in_kernel(const Model& model) { return !model.is_deep_space() && !model.has_radiation_pressure(); }

// Runs `lanes` (indices into the caller's arrays) through the kernel, block by block.
template <class ModelOf>
void run_kernel_lanes(const std::vector<std::size_t>& lanes, ModelOf&& model_of, const double* t, double* pos,
                      double* vel, int* codes) {
  auto block = std::make_unique_for_overwrite<Block>();
  for (std::size_t first = 0; first < lanes.size(); first += kLanes) {
    const std::size_t n = std::min(kLanes, lanes.size() - first);
    for (std::size_t j = 0; j < n; ++j) load_lane(*block, j, model_of(lanes[first + j]), t[lanes[first + j]]);
    run_block(*block, n);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lane = lanes[first + j];
      for (int k = 0; k < 3; ++k) {
        pos[3 * lane + k] = block->pos[k][j];
        vel[3 * lane + k] = block->vel[k][j];
      }
      codes[lane] = static_cast<int>(block->code[j]);
    }
  }
}

}  // namespace

void propagate_lanes(const Model* const* models, const double* minutes_since_epoch, std::size_t count,
                     double* pos_km, double* vel_km_s, int* codes) {
  std::vector<std::size_t> kernel_lanes;
  kernel_lanes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (in_kernel(*models[i]))
      kernel_lanes.push_back(i);
    else
      scalar_lane(*models[i], minutes_since_epoch[i], pos_km + 3 * i, vel_km_s + 3 * i, codes + i);
  }
  run_kernel_lanes(kernel_lanes, [&](std::size_t i) -> const Model& { return *models[i]; }, minutes_since_epoch,
                   pos_km, vel_km_s, codes);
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
  run_kernel_lanes(lanes, [&](std::size_t) -> const Model& { return model; }, minutes_since_epoch, pos_km, vel_km_s,
                   codes);
}

}  // namespace engine::sgp4
