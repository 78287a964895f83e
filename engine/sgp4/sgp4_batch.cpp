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
// longitude. The node in Lyddane's modification comes from an arctangent of our own.
//
// Branches become selects: the simplified drag of low perigees multiplies the higher-order
// drag terms by zero (their coefficients are zero then), and a lane whose time is refused is
// evaluated at time zero and its result replaced by the refusal. Sine, cosine and arctangent
// are our own (sgp4_batch_kernel.h) because the C library's do not vectorise without relaxing
// IEEE arithmetic. The secular phases are in sgp4_batch_secular.cpp.
#include "sgp4/sgp4_batch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sgp4/sgp4_batch_kernel.h"

namespace engine::sgp4 {
namespace {

using namespace batch;

// A lane's terms, which no phase writes: the lanes of one model keep them from block to block.
void load_terms(Block& b, std::size_t lane, const Model& model) {
  const NearEarthTerms& ne = model.near_earth();
#define VASTORIN_LOAD(name) b.name[lane] = ne.name;
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_LOAD)
#undef VASTORIN_LOAD
  b.full_drag[lane] = ne.isimp ? 0.0 : 1.0;
  // The mean motion of near-Earth models and of deep-space models out of resonance stays the
  // epoch's, so (ke / n)^(2/3) is the epoch's semi-major axis (resonant lanes start from it,
  // see deep_secular_phase).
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
}

// Lane `to` becomes a copy of lane `from`, inputs only (the deep-space ones of a deep-space
// block; a near-Earth block never writes or reads them).
void copy_lane(Block& b, std::size_t from, std::size_t to, bool deep) {
#define VASTORIN_COPY(name) b.name[to] = b.name[from];
  VASTORIN_SGP4_LANE_TERMS(VASTORIN_COPY)
  VASTORIN_COPY(full_drag) VASTORIN_COPY(ao_pow) VASTORIN_COPY(t)
  if (!deep) return;
  VASTORIN_SGP4_DEEP_TERMS(VASTORIN_COPY)
  VASTORIN_COPY(resonant) VASTORIN_COPY(half_day) VASTORIN_COPY(res_nm) VASTORIN_COPY(res_xl)
#undef VASTORIN_COPY
}
// One Newton step of Kepler's equation on every lane not yet converged (steps limited to
// 0.95 rad); returns the number of lanes still moving. The scalar loop stops at the first step
// below 1e-12 and keeps the sine and cosine it took that step from. After a step d below 1e-8
// the next one is below e / (2 (1 - e)) d^2 < 1e-12 for every eccentricity SGP4 accepts, so
// the loop would stop there, at the angle plus d: its sine and cosine are taken here by
// turning the current ones through d (terms of d^3 and beyond are below 1e-24), one
// iteration early. Not on the last iteration allowed, where the scalar loop stops anyway.
VASTORIN_SIMD_CLONES double kepler_step(Block& b, std::size_t n, bool last) {
  double moving = 0.0;
#pragma omp simd reduction(+ : moving)
  for (std::size_t i = 0; i < n; ++i) {
    const bool done = b.converged[i] != 0.0;
    double s, c;
    sin_cos(b.eo1[i], s, c);
    double step = 1.0 - c * b.axnl[i] - s * b.aynl[i];
    step = (b.u[i] - b.aynl[i] * c + b.axnl[i] * s - b.eo1[i]) / step;
    step = std::fabs(step) >= 0.95 ? std::copysign(0.95, step) : step;
    const bool stops = std::fabs(step) < 1.0e-12;
    const bool turns = !last & !stops & (std::fabs(step) < 1.0e-8);
    const double half_square = 0.5 * step * step;
    const double turned_s = s + (c * step - s * half_square);
    const double turned_c = c - (s * step + c * half_square);
    b.sineo1[i] = done ? b.sineo1[i] : (turns ? turned_s : s);
    b.coseo1[i] = done ? b.coseo1[i] : (turns ? turned_c : c);
    b.eo1[i] = done ? b.eo1[i] : b.eo1[i] + step;
    const bool now_done = done | stops | turns;
    b.converged[i] = now_done ? 1.0 : 0.0;
    moving += now_done ? 0.0 : 1.0;
  }
  return moving;
}

// Short-period terms and the TEME state. The short-period corrections to the argument of
// latitude and to the inclination are small angles (below 1e-3 rad on any orbit whose
// semi-latus rectum is an Earth radius or more): with `kSmallAngles`, their sines and cosines
// come from short series, and the inclination's from turning the sine and cosine it already
// has; the count returned is that of lanes with one of them beyond the series' reach. Without
// `kSmallAngles`, the phase takes sin_cos throughout and writes only those lanes, so that a
// lane's state never depends on the other lanes of its block.
template <bool kSmallAngles>
[[gnu::always_inline]] inline double periodic_body(Block& b, std::size_t n) {
  double beyond = 0.0;
#pragma omp simd reduction(+ : beyond)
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
    const double dinc = 1.5 * temp2 * cosip * sinip * cos2u;
    const bool out_of_reach = (std::fabs(dsu) > kSmallAngleReach) | (std::fabs(dinc) > kSmallAngleReach);
    beyond += out_of_reach ? 1.0 : 0.0;
    double sin_dsu, cos_dsu, sini, cosi;
    if constexpr (kSmallAngles) {
      sin_cos_small(dsu, sin_dsu, cos_dsu);
      double sin_dinc, cos_dinc;
      sin_cos_small(dinc, sin_dinc, cos_dinc);
      sini = sinip * cos_dinc + cosip * sin_dinc;
      cosi = cosip * cos_dinc - sinip * sin_dinc;
    } else {
      sin_cos(dsu, sin_dsu, cos_dsu);
      sin_cos(b.incl_p[i] + dinc, sini, cosi);
    }
    const double s0 = sinu / norm, c0 = cosu / norm;
    const double sinsu = s0 * cos_dsu + c0 * sin_dsu;
    const double cossu = c0 * cos_dsu - s0 * sin_dsu;
    const double xnode = b.nodep[i] + 1.5 * temp2 * cosip * sin2u;
    const double mvt = rdotl - b.nm[i] * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + b.nm[i] * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    double snod, cnod;
    sin_cos(xnode, snod, cnod);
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
    const bool write = kSmallAngles | out_of_reach;
    b.code[i] = write ? code : b.code[i];
    b.pos[0][i] = write ? (keep ? mrt * ux * kRadiusKm : 0.0) : b.pos[0][i];
    b.pos[1][i] = write ? (keep ? mrt * uy * kRadiusKm : 0.0) : b.pos[1][i];
    b.pos[2][i] = write ? (keep ? mrt * uz * kRadiusKm : 0.0) : b.pos[2][i];
    b.vel[0][i] = write ? (keep ? (mvt * ux + rvdot * vx) * kVelocityKmPerSec : 0.0) : b.vel[0][i];
    b.vel[1][i] = write ? (keep ? (mvt * uy + rvdot * vy) * kVelocityKmPerSec : 0.0) : b.vel[1][i];
    b.vel[2][i] = write ? (keep ? (mvt * uz + rvdot * vz) * kVelocityKmPerSec : 0.0) : b.vel[2][i];
  }
  return beyond;
}

VASTORIN_SIMD_CLONES double periodic_phase_small(Block& b, std::size_t n) { return periodic_body<true>(b, n); }
VASTORIN_SIMD_CLONES double periodic_phase_exact(Block& b, std::size_t n) { return periodic_body<false>(b, n); }


void run_block(Block& b, std::size_t n, bool deep) {
  if (deep)
    deep_secular_phase(b, n);
  else
    secular_phase(b, n);
  for (int k = 0; k < kKeplerIterations; ++k) {
    if (kepler_step(b, n, k + 1 == kKeplerIterations) == 0.0) break;
  }
  // The phase reads the block's terms and writes only the state and its code (a code it works
  // out again the same way), so the second run mends the lanes beyond the series' reach.
  if (periodic_phase_small(b, n) > 0.0) periodic_phase_exact(b, n);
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

// Runs `count` lanes, all near-Earth or all deep-space, through the kernel, block by block;
// lane j is entry lane_at(j) of the caller's arrays. `node_of(lane)` is the resonance node a
// deep-space lane resumes from. With `one_model`, every lane is the same model, whose terms
// are loaded once.
template <class LaneAt, class ModelOf, class NodeOf>
void run_kernel_lanes(Block& block, std::size_t count, LaneAt&& lane_at, bool deep, bool one_model,
                      ModelOf&& model_of, NodeOf&& node_of, const double* t, const StateOutput& out,
                      int* codes) {
  if (one_model && count > 0) {
    const std::size_t used = std::min(kLanes, (count + kPad - 1) / kPad * kPad);
    for (std::size_t j = 0; j < used; ++j) load_terms(block, j, model_of(lane_at(0)));
  }
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t n = std::min(kLanes, count - first);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lane = lane_at(first + j);
      const Model& model = model_of(lane);
      if (!one_model) load_terms(block, j, model);
      load_time(block, j, model, t[lane], node_of(lane));
    }
    const std::size_t padded = (n + kPad - 1) / kPad * kPad;
    for (std::size_t j = n; j < padded; ++j) copy_lane(block, 0, j, deep);
    run_block(block, padded, deep);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t lane = lane_at(first + j);
      double* pos = out.pos + out.stride * lane;
      double* vel = out.vel + out.stride * lane;
      for (int k = 0; k < 3; ++k) {
        pos[k] = block.pos[k][j];
        vel[k] = block.vel[k][j];
      }
      codes[lane] = static_cast<int>(block.code[j]);
    }
  }
}

// The block of the calling thread: the kernel's working arrays are reused from call to call.
Block& thread_block() {
  thread_local const std::unique_ptr<Block> block = std::make_unique_for_overwrite<Block>();
  return *block;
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
  const auto model_of = [&](std::size_t i) -> const Model& { return *models[i]; };
  ResonanceNode node;  // each lane its own model: a fresh node per lane
  const auto fresh_node = [&](std::size_t) -> ResonanceNode& { return node = ResonanceNode{}; };
  for (const bool deep : {false, true}) {
    const std::vector<std::size_t>& lanes = deep ? deep_lanes : near_lanes;
    run_kernel_lanes(
        thread_block(), lanes.size(), [&](std::size_t j) { return lanes[j]; }, deep, false, model_of, fresh_node,
        minutes_since_epoch, StateOutput{pos_km, vel_km_s, 3}, codes);
  }
}

void propagate_times(const Model& model, const double* minutes_since_epoch, std::size_t count,
                     const StateOutput& out, int* codes) {
  if (!in_kernel(model)) {
    for (std::size_t i = 0; i < count; ++i)
      scalar_lane(model, minutes_since_epoch[i], out.pos + out.stride * i, out.vel + out.stride * i, codes + i);
    return;
  }
  ResonanceNode node;  // one model: the integration goes on from time to time
  run_kernel_lanes(
      thread_block(), count, [](std::size_t j) { return j; }, model.is_deep_space(), true,
      [&](std::size_t) -> const Model& { return model; }, [&](std::size_t) -> ResonanceNode& { return node; },
      minutes_since_epoch, out, codes);
}

}  // namespace engine::sgp4
