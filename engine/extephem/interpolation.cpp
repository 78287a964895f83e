// Interpolation of a stored series; the method and its measured error are described in
// interpolation.h.
#include "extephem/interpolation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "astro/astrofunc.h"
#include "env/wgs72.h"
#include "extephem/extephem.h"
#include "sgp4/sgp4_fit.h"
#include "sgp4/sgp4_model.h"
#include "time/time_constants.h"

namespace engine::extephem {

struct SegmentFit {
  double start_ds50 = 0.0;  // first state of the interval (or the start of its piece)
  double half_days = 0.0;   // half the interval (or piece)
  std::array<std::array<double, kChebyshevCount>, 6> coeffs{};  // position, then velocity
  // Where the trajectory has a kink inside the interval, the functions from the kink on.
  std::unique_ptr<const SegmentFit> after;
};

struct SourceSet {
  std::unique_ptr<const engine::sgp4::Model> model;  // the set at its epoch, when found
  std::size_t searched_states = 0;  // the number of states the table had when searched
};

namespace {

using engine::timeconst::kMinutesPerDay;
using engine::timeconst::kPi;
constexpr double kSecondsPerMinute = 60.0;

using State6 = std::array<double, 6>;

// ---- Frames ---------------------------------------------------------------------------
// Earth-fixed tables (EFG, ECR) are interpolated in the inertial frame that coincides with
// them at the interval's reference time and turns at the Earth's rate about the z axis
// (the small motion of the pole over one interval is left out).
struct Frame {
  bool rotating = false;
  double ref_ds50 = 0.0;

  double angle_rad(double ds50) const {
    return engine::wgs72::kRotationRate * (ds50 - ref_ds50) * kMinutesPerDay * kSecondsPerMinute;
  }

  State6 to_inertial(double ds50, const State6& x) const {
    if (!rotating) return x;
    const double w = engine::wgs72::kRotationRate;
    const double a = angle_rad(ds50), c = std::cos(a), s = std::sin(a);
    const double vx = x[3] - w * x[1], vy = x[4] + w * x[0];  // v + w x r
    return {c * x[0] - s * x[1], s * x[0] + c * x[1], x[2],
            c * vx - s * vy,     s * vx + c * vy,     x[5]};
  }

  State6 from_inertial(double ds50, const State6& x) const {
    if (!rotating) return x;
    const double w = engine::wgs72::kRotationRate;
    const double a = angle_rad(ds50), c = std::cos(a), s = std::sin(a);
    const double px = c * x[0] + s * x[1], py = -s * x[0] + c * x[1];
    const double vx = c * x[3] + s * x[4], vy = -s * x[3] + c * x[4];
    return {px, py, x[2], vx + w * py, vy - w * px, x[5]};  // v - w x r
  }
};

// ---- Arcs -----------------------------------------------------------------------------
// The smooth trajectory through the reference state that the interpolating polynomials
// correct.
class Arc {
 public:
  enum class Kind { kNone, kSgp4, kKepler };

  static Arc none() { return Arc(); }

  // SGP4 (without drag) from mean elements fitted to the state at its time; fails for
  // states that SGP4 cannot reproduce closely.
  static bool sgp4(const State6& x, double ref_ds50, Arc& out) {
    double kep[6];
    PosVelToKep(x.data(), x.data() + 3, kep);
    if (!(kep[XA_KEP_A] > 0.0 && kep[XA_KEP_E] >= 0.0 && kep[XA_KEP_E] < 1.0)) return false;
    return sgp4_from(x, engine::sgp4::mean_elements_guess(kep, ref_ds50), out);
  }

  // SGP4 from a given model, with the reference time ref_ds50.
  static Arc from_model(const engine::sgp4::Model& model, double ref_ds50) {
    Arc arc;
    arc.kind_ = Kind::kSgp4;
    arc.model_ = model;
    arc.epoch_offset_min_ = (ref_ds50 - model.elements().epoch_ds50_utc) * kMinutesPerDay;
    return arc;
  }

  // The model of an SGP4 arc.
  const engine::sgp4::Model& model() const { return model_; }

  // The same with another B*, starting the fit from this arc's elements.
  bool with_bstar(const State6& x, double bstar, Arc& out) const {
    engine::sgp4::MeanElements guess = model_.elements();
    guess.bstar = bstar;
    return sgp4_from(x, guess, out);
  }

 private:
  static bool sgp4_from(const State6& x, engine::sgp4::MeanElements guess, Arc& out) {
    const auto fit = engine::sgp4::fit_mean_elements(x.data(), x.data() + 3, guess);
    if (fit.sgp4_error != engine::sgp4::kOk || !(fit.position_error_km < kMaxFitErrorKm)) {
      return false;
    }
    // The node in [0, 2 pi), where the fit is the same, and kept continuous from there: the
    // AFSPC model jumps by metres where a near-equatorial deep-space node passes zero, at a
    // time the fit does not pin down (minutes apart between arcs fitted 10 minutes apart),
    // and an arc that jumps where the states do not, or not where they do, spoils the
    // interpolation on both sides. The jump the states hold is found apart (smooth_side).
    guess.raan_rad = std::fmod(guess.raan_rad, 2.0 * kPi);
    if (guess.raan_rad < 0.0) guess.raan_rad += 2.0 * kPi;
    Arc arc;
    arc.kind_ = Kind::kSgp4;
    if (engine::sgp4::Model::create(guess, arc.model_) != engine::sgp4::kOk) return false;
    arc.model_.keep_node_continuous();
    out = arc;
    return true;
  }

 public:
  // Two-body motion (Lagrange's f and g in the eccentric anomaly); elliptic orbits only.
  static bool kepler(const State6& x, double mu, Arc& out) {
    const double r0 = std::hypot(x[0], x[1], x[2]);
    const double v2 = x[3] * x[3] + x[4] * x[4] + x[5] * x[5];
    const double inv_a = 2.0 / r0 - v2 / mu;
    if (!(r0 > 0.0 && inv_a > 0.0)) return false;
    Arc arc;
    arc.kind_ = Kind::kKepler;
    arc.mu_ = mu;
    arc.x0_ = x;
    out = arc;
    return true;
  }

  // Drag, which the fitted SGP4 arc leaves out, mostly moves the object along its track, by
  // an amount that grows with the square of the time. The arc then runs on a warped clock
  // t + c1 t + c2 t^2, with c1 and c2 fitted by least squares to the along-track residuals
  // of the stencil states (each as a time offset: residual . v / |v|^2).
  bool warp_to(const std::vector<State6>& xs, const std::vector<double>& dt_min) {
    if (kind_ != Kind::kSgp4) return true;
    // Normal equations of tau(t) = c1 t^2... written as tau / t = c1 + c2 t.
    double s00 = 0, s01 = 0, s11 = 0, b0 = 0, b1 = 0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
      const double t = dt_min[j];
      if (t == 0.0) continue;
      State6 a;
      if (!at(t, a)) return false;
      double dot = 0, v2 = 0;
      for (int c = 0; c < 3; ++c) {
        dot += (xs[j][c] - a[c]) * a[3 + c];
        v2 += a[3 + c] * a[3 + c];
      }
      const double tau_min = dot / v2 / kSecondsPerMinute;
      // Weighted by t^2 so that the fit minimises the offsets themselves.
      s00 += t * t;
      s01 += t * t * t;
      s11 += t * t * t * t;
      b0 += tau_min * t;
      b1 += tau_min * t * t;
    }
    const double det = s00 * s11 - s01 * s01;
    if (!(std::abs(det) > 0.0)) return true;
    warp_[0] += (b0 * s11 - b1 * s01) / det;
    warp_[1] += (s00 * b1 - s01 * b0) / det;
    return std::isfinite(warp_[0]) && std::isfinite(warp_[1]);
  }

  // Whether SGP4's mean eccentricity sits on its floor at one of the times (minutes from the
  // reference time): drag wears the eccentricity down at a steady rate until it reaches 1e-6,
  // where it stays, so an arc that reaches the floor has a kink in its motion there.
  bool eccentricity_floored(const std::vector<double>& dt_min) const {
    if (kind_ != Kind::kSgp4) return false;
    for (double t : dt_min) {
      engine::sgp4::Prediction p;
      if (model_.propagate(model_minutes(t), p) != engine::sgp4::kOk ||
          p.eccentricity <= kEccentricityFloor) {
        return true;
      }
    }
    return false;
  }

  // The times (minutes from the reference time) in (t0, t1) when SGP4's mean eccentricity
  // reaches its floor or leaves it, in order, each by bisection. Under the full drag terms
  // the eccentricity also swings once per revolution (with an amplitude of B* C5), so a set
  // whose eccentricity is near the floor (a fresh launch with a negative B*, where it grows
  // slowly) touches it and leaves it again every revolution: the interval is scanned in
  // kFloorScanSteps steps for every change. A stretch on the floor (or off it) shorter than
  // one step can be missed; the eccentricity then strays from the floor by less than its
  // change over that step, and the kink is as small.
  std::vector<double> eccentricity_floor_times(double t0, double t1) const {
    std::vector<double> times;
    if (kind_ != Kind::kSgp4) return times;
    const auto floored = [&](double t, bool& out) {
      engine::sgp4::Prediction p;
      if (model_.propagate(model_minutes(t), p) != engine::sgp4::kOk) return false;
      out = p.eccentricity <= kEccentricityFloor;
      return true;
    };
    bool before = false;
    if (!floored(t0, before)) return times;
    double previous = t0;
    for (int k = 1; k <= kFloorScanSteps; ++k) {
      const double t = t0 + (t1 - t0) * k / kFloorScanSteps;
      bool now = false;
      if (!floored(t, now)) return {};
      if (now != before) {
        double lo = previous, hi = t;
        for (int b = 0; b < kBisections; ++b) {
          const double mid = 0.5 * (lo + hi);
          bool at_mid = false;
          if (!floored(mid, at_mid)) return {};
          (at_mid == before ? lo : hi) = mid;
        }
        times.push_back(hi);
      }
      before = now;
      previous = t;
    }
    return times;
  }

  // Whether the arc is SGP4's near-Earth model (period under 225 minutes).
  bool near_earth() const { return kind_ == Kind::kSgp4 && !model_.is_deep_space(); }
  // Whether it is SGP4's deep-space model at an inclination where it may jump: below 0.2 rad
  // it takes Lyddane's form of the lunar-solar terms, whose node term jumps where the node
  // passes zero, and about 0.2 rad it switches between the two forms.
  bool lyddane() const {
    return kind_ == Kind::kSgp4 && model_.is_deep_space() &&
           model_.elements().inclination_rad < kLyddaneReachRad;
  }
  // The same arc on its own clock.
  Arc unwarped() const {
    Arc arc = *this;
    arc.warp_ = {0.0, 0.0};
    return arc;
  }

  // The along-track acceleration of the warp, 1/minute.
  double warp_curvature() const { return warp_[1]; }

  // The state dt_min minutes from the reference time; false when there is none.
  bool at(double dt_min, State6& out) const {
    switch (kind_) {
      case Kind::kNone:
        out.fill(0.0);
        return true;
      case Kind::kSgp4: {
        engine::sgp4::Prediction p;
        if (model_.propagate(model_minutes(dt_min), p) != engine::sgp4::kOk) return false;
        const double rate = 1.0 + warp_[0] + 2.0 * warp_[1] * dt_min;
        out = {p.pos_km[0],        p.pos_km[1],        p.pos_km[2],
               rate * p.vel_km_s[0], rate * p.vel_km_s[1], rate * p.vel_km_s[2]};
        return true;
      }
      case Kind::kKepler:
        return kepler_at(dt_min * kSecondsPerMinute, out);
    }
    return false;
  }

 private:
  // SGP4's switch to Lyddane's form (0.2 rad), with room for the lunar-solar inclination terms.
  static constexpr double kLyddaneReachRad = 0.22;
  // How far (km) a fitted SGP4 state may stay from the reference state.
  static constexpr double kMaxFitErrorKm = 1.0;
  // SGP4's floor on the mean eccentricity (1e-6), with a little room for rounding.
  static constexpr double kEccentricityFloor = 1.000001e-6;
  // Bisections of the time the eccentricity reaches its floor: 10 minutes / 2^40 is 0.5 ns.
  static constexpr int kBisections = 40;
  // Steps of the scan for those times over an interval: 10-minute intervals are scanned
  // every 40 s, against a revolution of 90 minutes or more.
  static constexpr int kFloorScanSteps = 16;

  bool kepler_at(double dt_s, State6& out) const {
    const double* r = x0_.data();
    const double* v = x0_.data() + 3;
    const double r0 = std::hypot(r[0], r[1], r[2]);
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double a = 1.0 / (2.0 / r0 - v2 / mu_);
    const double sqrt_a = std::sqrt(a);
    const double n = std::sqrt(mu_ / (a * a * a));
    const double sigma = (r[0] * v[0] + r[1] * v[1] + r[2] * v[2]) / std::sqrt(mu_);
    const double m = n * dt_s;
    // Kepler's equation in the change of eccentric anomaly dE, by Newton's method.
    double de = m;
    for (int k = 0; k < 50; ++k) {
      const double s = std::sin(de), c = std::cos(de);
      const double f = de - (1.0 - r0 / a) * s + sigma / sqrt_a * (1.0 - c) - m;
      const double df = 1.0 - (1.0 - r0 / a) * c + sigma / sqrt_a * s;
      const double step = f / df;
      de -= step;
      if (std::abs(step) < 1e-15) break;
    }
    const double s = std::sin(de), c = std::cos(de);
    const double rr = a + (r0 - a) * c + sigma * sqrt_a * s;
    const double f = 1.0 - a / r0 * (1.0 - c);
    const double g = dt_s + (s - de) / n;
    const double fdot = -std::sqrt(mu_ * a) / (rr * r0) * s;
    const double gdot = 1.0 - a / rr * (1.0 - c);
    for (int i = 0; i < 3; ++i) {
      out[i] = f * r[i] + g * v[i];
      out[3 + i] = fdot * r[i] + gdot * v[i];
    }
    return std::isfinite(rr);
  }

  // Minutes from the model's epoch at dt_min minutes (on the warped clock) from the
  // reference time.
  double model_minutes(double dt_min) const {
    return epoch_offset_min_ + dt_min + dt_min * (warp_[0] + warp_[1] * dt_min);
  }

  Kind kind_ = Kind::kNone;
  engine::sgp4::Model model_;
  // Minutes from the model's epoch to the reference time: zero for arcs fitted at the
  // reference time.
  double epoch_offset_min_ = 0.0;
  std::array<double, 2> warp_{0.0, 0.0};
  double mu_ = 0.0;
  State6 x0_{};
};

// ---- Fitting one interval -------------------------------------------------------------

// Below this angle swept per step (radians) polynomials alone interpolate the motion to
// well under a millimetre, and no arc is needed: geostationary orbits, the apogee side of
// eccentric ones, ground sites. The bound on circular motion, r (w h)^10 times the stencil
// factor, would allow more than twice the angle, but on eccentric orbits the motion between
// apogee and perigee carries the higher harmonics of the orbit (metres at 0.12 rad).
constexpr double kSlowAngleRad = 0.05;

// Along-track acceleration of the warp (1/minute) above which the arc fits its own B*: about
// 0.1 m over the stencil in low orbit. The trial B* (1/earth radii) is a typical one.
constexpr double kDragCurvatureFloor = 5e-10;
constexpr double kTrialBstar = 1e-4;

State6 stored(const Series& s, std::size_t j) {
  const StoredState& x = s.states[j];
  return {x.pos[0], x.pos[1], x.pos[2], x.vel[0], x.vel[1], x.vel[2]};
}

// Largest angle swept between consecutive states of the stencil, from the angular rates.
double angle_per_step(const std::vector<State6>& xs, const std::vector<double>& dt_min) {
  double widest = 0.0;
  for (std::size_t j = 0; j < xs.size(); ++j) {
    const State6& x = xs[j];
    const double cx = x[1] * x[5] - x[2] * x[4];
    const double cy = x[2] * x[3] - x[0] * x[5];
    const double cz = x[0] * x[4] - x[1] * x[3];
    const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    const double rate = r2 > 0.0 ? std::hypot(cx, cy, cz) / r2 : 0.0;  // rad/s
    const double gap_before = j > 0 ? dt_min[j] - dt_min[j - 1] : 0.0;
    const double gap_after = j + 1 < xs.size() ? dt_min[j + 1] - dt_min[j] : 0.0;
    widest = std::max(widest, rate * std::max(gap_before, gap_after) * kSecondsPerMinute);
  }
  return widest;
}

// Residuals of the stencil states from the arc; false when the arc has no state at one.
bool residuals(const Arc& arc, const std::vector<State6>& xs, const std::vector<double>& dt_min,
               std::vector<State6>& out) {
  out.resize(xs.size());
  for (std::size_t j = 0; j < xs.size(); ++j) {
    State6 a;
    if (!arc.at(dt_min[j], a)) return false;
    for (int c = 0; c < 6; ++c) out[j][c] = xs[j][c] - a[c];
    for (double v : out[j]) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// cos(pi j (k + 1/2) / N): the Chebyshev polynomial T_j at sample point k.
using ChebyshevTable = std::array<std::array<double, kChebyshevCount>, kChebyshevCount>;

const ChebyshevTable& chebyshev_table() {
  static const ChebyshevTable table = [] {
    ChebyshevTable t;
    for (int j = 0; j < kChebyshevCount; ++j) {
      for (int k = 0; k < kChebyshevCount; ++k) t[j][k] = std::cos(kPi * j * (k + 0.5) / kChebyshevCount);
    }
    return t;
  }();
  return table;
}

// The stencil of `m` states around interval `segment`, in the interpolation frame, and
// their times in minutes from the reference time.
struct Stencil {
  std::size_t first = 0;
  std::vector<State6> xs;
  std::vector<double> dt_min;
};

// The m states from `first`.
Stencil stencil_from(const Series& s, const Frame& frame, std::size_t first, std::size_t m) {
  Stencil st;
  st.first = first;
  st.xs.resize(m);
  st.dt_min.resize(m);
  for (std::size_t j = 0; j < m; ++j) {
    st.xs[j] = frame.to_inertial(s.times[st.first + j], stored(s, st.first + j));
    st.dt_min[j] = (s.times[st.first + j] - frame.ref_ds50) * kMinutesPerDay;
  }
  return st;
}

Stencil stencil(const Series& s, const Frame& frame, std::size_t segment, std::size_t size) {
  const std::size_t n = s.times.size();
  const std::size_t m = std::min(n, size);
  return stencil_from(s, frame, std::min(segment + 1 >= m / 2 ? segment + 1 - m / 2 : 0, n - m), m);
}

// ---- Jumps ------------------------------------------------------------------------------
// A sampled trajectory may jump between two states: the AFSPC SGP4 model jumps by up to a
// kilometre where a deep-space orbit's perturbed inclination crosses 0.2 rad (Lyddane's form
// of the lunar-solar terms starts or stops) and by metres where a near-equatorial node passes
// zero, and kinks at the 720-minute steps of its resonance integration; a table joined from
// two sources jumps where they meet. No smooth interpolant follows a jump inside its own
// interval, but one through a stencil that straddles a jump rings on both sides of it (a
// jump of 955 m spoiled four intervals on either side by 0.5 to 100 m). So an interval whose
// stencil straddles one takes the placement of its stencil, among those holding the
// interval, that lies on the interval's side of it. The test is how well the polynomial
// through all members of a placement but an outer one foretells that one: to the level of
// the smooth series where the placement holds no jump, to about the jump J or more where it
// does. The interval holding the jump finds no clean placement (the best misses about J, the
// centred one at most C(m - 2, m / 2 - 1) J: 70 J for 10 states, 2 J for 4) and keeps its
// centred stencil, whose polynomial passes from one side to the other and misses by about
// J / 2 at worst.

// Outer misses (km) above this, and this many times those of another placement holding the
// interval, mark a placement that straddles a jump.
constexpr double kJumpFloorKm = 1e-5;
constexpr double kJumpRatio = 300.0;
// How many states fewer a stencil of the slow intervals may hold to keep to the interval's side
// of a jump near an end of the table (seven states still interpolate a geostationary orbit
// to centimetres).
constexpr std::size_t kJumpStencilShortening = 3;

// The larger miss (km) of the positions of the outer ones of the m values from `first`,
// each foretold by the polynomial through the others (or the first one found above `enough`).
double outer_miss(const std::vector<double>& dt_min, const std::vector<State6>& values,
                  std::size_t first, std::size_t m,
                  double enough = std::numeric_limits<double>::infinity()) {
  if (m < 3) return 0.0;
  double worst = 0.0;
  for (std::size_t out : {first, first + m - 1}) {
    double miss[3] = {-values[out][0], -values[out][1], -values[out][2]};
    for (std::size_t j = first; j < first + m; ++j) {
      if (j == out) continue;
      double numerator = 1.0, denominator = 1.0;
      for (std::size_t l = first; l < first + m; ++l) {
        if (l != j && l != out) {
          numerator *= dt_min[out] - dt_min[l];
          denominator *= dt_min[j] - dt_min[l];
        }
      }
      const double w = numerator / denominator;
      for (int c = 0; c < 3; ++c) miss[c] += w * values[j][c];
    }
    worst = std::max(worst, std::hypot(miss[0], miss[1], miss[2]));
    if (worst > enough) break;
  }
  return std::isfinite(worst) ? worst : std::numeric_limits<double>::infinity();
}

// A placement: its first value and its size.
struct Placement {
  std::size_t first = 0;
  std::size_t size = 0;
};

// Of the placements of m consecutive values of a run that hold the values i and i + 1, the
// one from `centred`, unless its outer misses exceed kJumpFloorKm and kJumpRatio times those of
// another, which is then taken (the one that misses least). Where no placement of m values
// does and an end of the table cuts the run short, shorter ones down to `fewest` values are
// tried likewise.
Placement smooth_placement(const std::vector<double>& dt_min, const std::vector<State6>& values,
                           std::size_t m, std::size_t fewest, std::size_t i, std::size_t centred) {
  const double centred_miss = outer_miss(dt_min, values, centred, m);
  if (!(centred_miss > kJumpFloorKm)) return {centred, m};
  // The run holds 2 m - 2 values unless an end of the table cuts it short.
  const std::size_t shortest = values.size() < 2 * m - 2 ? std::max<std::size_t>(fewest, 3) : m;
  Placement best{centred, m};
  // Only placements that miss kJumpRatio times less than the centred one qualify.
  double best_miss = centred_miss / kJumpRatio;
  for (std::size_t size = m; size >= shortest && size <= values.size(); --size) {
    const std::size_t last = std::min(i, values.size() - size);
    for (std::size_t first = i + 2 >= size ? i + 2 - size : 0; first <= last; ++first) {
      const double miss = outer_miss(dt_min, values, first, size, best_miss);
      if (miss < best_miss) {
        best = {first, size};
        best_miss = miss;
      }
    }
    if (best.first != centred || best.size != m) return best;
  }
  return best;
}

// The states of every placement of m states that holds interval `segment`.
Stencil placements(const Series& s, const Frame& frame, std::size_t segment, std::size_t m) {
  const std::size_t first = segment + 2 >= m ? segment + 2 - m : 0;
  return stencil_from(s, frame, first, std::min(segment + m, s.times.size()) - first);
}

// The stencil `centred` of interval `segment`, or the placement on the interval's side of a
// jump it straddles, judged on the states themselves.
Stencil smooth_side(const Series& s, const Frame& frame, std::size_t segment, Stencil centred) {
  const std::size_t m = centred.xs.size();
  if (m < 4 || !(outer_miss(centred.dt_min, centred.xs, 0, m) > kJumpFloorKm)) return centred;
  const Stencil run = placements(s, frame, segment, m);
  const Placement p = smooth_placement(run.dt_min, run.xs, m, m - kJumpStencilShortening,
                                       segment - run.first, centred.first - run.first);
  return p.first + run.first == centred.first && p.size == m ? centred
                                                             : stencil_from(s, frame, run.first + p.first, p.size);
}

double largest_position(const std::vector<State6>& res) {
  double largest = 0.0;
  for (const State6& r : res) largest = std::max(largest, std::hypot(r[0], r[1], r[2]));
  return std::isfinite(largest) ? largest : std::numeric_limits<double>::infinity();
}

// The SGP4 arc through the reference state, its clock warped to the stencil. Where drag
// is strong enough to bend the along-track residuals by more than a few centimetres (near-
// Earth orbits only: on eccentric deep-space orbits the residual near perigee is not drag),
// the arc takes a B* of its own first, when that leaves smaller residuals and keeps its
// eccentricity off SGP4's floor over the stencil: the warp's along-track acceleration is
// close to linear in B*, so one trial value gives the B* that cancels it, and the warp then
// takes up only what that B* leaves. `candidates`, when given, receives the drag-free arc and
// the one with its own B* (whether kept or not), each warped, where drag is strong.
bool sgp4_arc(const State6& ref, double ref_ds50, const std::vector<State6>& xs,
              const std::vector<double>& dt_min, Arc& out, bool* strong_drag = nullptr,
              std::vector<Arc>* candidates = nullptr) {
  Arc drag_free;
  if (!Arc::sgp4(ref, ref_ds50, drag_free) || !drag_free.warp_to(xs, dt_min) ||
      !drag_free.warp_to(xs, dt_min)) {
    return false;
  }
  out = drag_free;
  const double curvature = drag_free.warp_curvature();
  if (drag_free.near_earth() && std::abs(curvature) > kDragCurvatureFloor) {
    Arc trial, fitted;
    std::vector<State6> res;
    if (candidates != nullptr) candidates->push_back(drag_free);
    if (drag_free.with_bstar(ref, kTrialBstar, trial) && trial.warp_to(xs, dt_min)) {
      const double slope = (trial.warp_curvature() - curvature) / kTrialBstar;
      const double bstar = -curvature / slope;
      const bool built = std::isfinite(bstar) && trial.with_bstar(ref, bstar, fitted) &&
          fitted.warp_to(xs, dt_min) && fitted.warp_to(xs, dt_min);
      if (built && candidates != nullptr) candidates->push_back(fitted);
      if (built &&
          !fitted.eccentricity_floored({dt_min.front(), dt_min.back()}) &&
          residuals(fitted, xs, dt_min, res) && largest_position(res) < largest_position(
              [&] { std::vector<State6> r; residuals(drag_free, xs, dt_min, r); return r; }())) {
        out = fitted;
      }
    }
    if (strong_drag != nullptr) *strong_drag = true;
  }
  return true;
}

}  // namespace

namespace {

using Samples = std::array<State6, kChebyshevCount>;

// The radial, along-track and cross-track unit vectors of a state (rows).
bool orbit_axes(const State6& x, double axes[3][3]) {
  const double r = std::hypot(x[0], x[1], x[2]);
  const double h[3] = {x[1] * x[5] - x[2] * x[4], x[2] * x[3] - x[0] * x[5],
                       x[0] * x[4] - x[1] * x[3]};
  const double hn = std::hypot(h[0], h[1], h[2]);
  if (!(r > 0.0 && hn > 0.0)) return false;
  for (int c = 0; c < 3; ++c) {
    axes[0][c] = x[c] / r;
    axes[2][c] = h[c] / hn;
  }
  axes[1][0] = axes[2][1] * axes[0][2] - axes[2][2] * axes[0][1];
  axes[1][1] = axes[2][2] * axes[0][0] - axes[2][0] * axes[0][2];
  axes[1][2] = axes[2][0] * axes[0][1] - axes[2][1] * axes[0][0];
  return true;
}

// The drift basis of m stencil states at time x (in stencil steps from the reference time),
// where the arc has turned by u from its direction at the reference time: the polynomials
// up to degree m - 3 and x cos u, x sin u. These last two are the drift that drag leaves in
// the radial and along-track residuals: it wears the eccentricity down at a steady rate (and
// turns its vector), which no arc fitted to one state knows, and shows as a once-per-
// revolution wave growing with the time; polynomials through states 10 minutes apart
// follow that wave only to metres.
void drift_basis(std::size_t m, double x, double cos_u, double sin_u, double* phi) {
  double power = 1.0;
  for (std::size_t k = 0; k + 2 < m; ++k) {
    phi[k] = power;
    power *= x;
  }
  phi[m - 2] = x * cos_u;
  phi[m - 1] = x * sin_u;
}

// Inverts the n x n matrix a (row-major) in place by Gauss-Jordan elimination with partial
// pivoting; false when it is singular or nearly so.
bool invert(std::vector<double>& a, std::size_t n) {
  std::vector<double> inv(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
  double scale = 0.0;
  for (double v : a) scale = std::max(scale, std::abs(v));
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t r = k + 1; r < n; ++r) {
      if (std::abs(a[r * n + k]) > std::abs(a[pivot * n + k])) pivot = r;
    }
    if (!(std::abs(a[pivot * n + k]) > 1e-12 * scale)) return false;
    for (std::size_t c = 0; c < n; ++c) {
      std::swap(a[k * n + c], a[pivot * n + c]);
      std::swap(inv[k * n + c], inv[pivot * n + c]);
    }
    const double d = a[k * n + k];
    for (std::size_t c = 0; c < n; ++c) {
      a[k * n + c] /= d;
      inv[k * n + c] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == k) continue;
      const double f = a[r * n + k];
      if (f == 0.0) continue;
      for (std::size_t c = 0; c < n; ++c) {
        a[r * n + c] -= f * a[k * n + c];
        inv[r * n + c] -= f * inv[k * n + c];
      }
    }
  }
  a.swap(inv);
  return true;
}

// Where the arc has turned at a time, from its radial direction then and its radial and
// along-track directions at the reference time.
void turn(const double axes[3][3], const double axes0[3][3], double& cos_u, double& sin_u) {
  cos_u = 0.0;
  sin_u = 0.0;
  for (int c = 0; c < 3; ++c) {
    cos_u += axes[0][c] * axes0[0][c];
    sin_u += axes[0][c] * axes0[1][c];
  }
}

// How well the drift basis through all stencil states but an outer one foretells that
// one, from the arc's residuals: the larger of the two position misses (km), or infinity
// when the arc has no state at a stencil time.
double holdout_miss(const Arc& arc, const Stencil& st) {
  const std::size_t m = st.xs.size();
  constexpr double kNone = std::numeric_limits<double>::infinity();
  if (m < kDragEndStencilSize) return kNone;
  State6 a0;
  double axes0[3][3];
  if (!arc.at(0.0, a0) || !orbit_axes(a0, axes0)) return kNone;
  const double step_min = (st.dt_min.back() - st.dt_min.front()) / static_cast<double>(m - 1);
  std::vector<std::array<double, 3>> local(m);
  std::vector<double> cos_u(m), sin_u(m);
  for (std::size_t j = 0; j < m; ++j) {
    State6 a;
    double axes[3][3];
    if (!arc.at(st.dt_min[j], a) || !orbit_axes(a, axes)) return kNone;
    for (int row = 0; row < 3; ++row) {
      double sum = 0.0;
      for (int c = 0; c < 3; ++c) sum += axes[row][c] * (st.xs[j][c] - a[c]);
      local[j][row] = sum;
    }
    turn(axes, axes0, cos_u[j], sin_u[j]);
  }
  double worst = 0.0;
  for (std::size_t out : {std::size_t{0}, m - 1}) {
    const std::size_t n = m - 1;
    std::vector<double> matrix(n * n);
    std::vector<std::size_t> kept;
    for (std::size_t j = 0; j < m; ++j) {
      if (j != out) kept.push_back(j);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = kept[i];
      drift_basis(n, st.dt_min[j] / step_min, cos_u[j], sin_u[j], &matrix[i * n]);
    }
    if (!invert(matrix, n)) return kNone;
    std::vector<double> phi(n);
    drift_basis(n, st.dt_min[out] / step_min, cos_u[out], sin_u[out], phi.data());
    std::array<double, 3> miss{};
    for (std::size_t i = 0; i < n; ++i) {
      double w = 0.0;
      for (std::size_t b = 0; b < n; ++b) w += phi[b] * matrix[b * n + i];
      for (int c = 0; c < 3; ++c) miss[c] += w * local[kept[i]][c];
    }
    for (int c = 0; c < 3; ++c) miss[c] -= local[out][c];
    worst = std::max(worst, std::hypot(miss[0], miss[1], miss[2]));
  }
  return std::isfinite(worst) ? worst : kNone;
}

// Arc plus the interpolated residuals at the sample times (minutes from the reference time),
// in the table's frame; false when the arc has no state at one of them. The residuals pass
// through the stencil states on Lagrange polynomials, or with `orbit_frame` as radial,
// along-track and cross-track components of the arc's own axes at each time: the residual
// that drag leaves (a drift of the orbit's size and of the position along it) is then a
// smooth function of the time, where its fixed-axis components turn with the orbit. In the
// orbit frame, a stencil of kDragEndStencilSize states or more interpolates on the drift
// basis (drift_basis) instead of polynomials alone.
bool sample(const Arc& arc, const Stencil& st, const std::vector<State6>& res, const Frame& frame,
            const std::array<double, kChebyshevCount>& sample_min, Samples& out,
            bool orbit_frame = false) {
  const std::size_t m = st.xs.size();
  std::vector<State6> local = res;
  const bool drift = orbit_frame && m >= kDragEndStencilSize;
  double axes0[3][3];
  double step_min = 1.0;
  // Drift basis: the inverse of the matrix of the basis functions at the stencil times.
  std::vector<double> inverse;
  if (drift) {
    State6 a0;
    if (!arc.at(0.0, a0) || !orbit_axes(a0, axes0)) return false;
    step_min = (st.dt_min.back() - st.dt_min.front()) / static_cast<double>(m - 1);
    inverse.resize(m * m);
  }
  if (orbit_frame) {
    for (std::size_t j = 0; j < m; ++j) {
      State6 a;
      double axes[3][3];
      if (!arc.at(st.dt_min[j], a) || !orbit_axes(a, axes)) return false;
      for (int part = 0; part < 2; ++part) {
        for (int row = 0; row < 3; ++row) {
          double sum = 0.0;
          for (int c = 0; c < 3; ++c) sum += axes[row][c] * res[j][3 * part + c];
          local[j][3 * part + row] = sum;
        }
      }
      if (drift) {
        double cos_u, sin_u;
        turn(axes, axes0, cos_u, sin_u);
        drift_basis(m, st.dt_min[j] / step_min, cos_u, sin_u, &inverse[j * m]);
      }
    }
    if (drift && !invert(inverse, m)) return false;
  }
  std::vector<double> w(m), phi(m);
  for (int k = 0; k < kChebyshevCount; ++k) {
    const double dt = sample_min[k];
    State6 value;
    if (!arc.at(dt, value)) return false;
    double axes[3][3];
    if (orbit_frame && !orbit_axes(value, axes)) return false;
    if (drift) {
      // The interpolant at dt weighs stencil state j by sum_k phi_k(dt) inverse[k][j].
      double cos_u, sin_u;
      turn(axes, axes0, cos_u, sin_u);
      drift_basis(m, dt / step_min, cos_u, sin_u, phi.data());
      for (std::size_t j = 0; j < m; ++j) {
        w[j] = 0.0;
        for (std::size_t b = 0; b < m; ++b) w[j] += phi[b] * inverse[b * m + j];
      }
    } else {
      for (std::size_t j = 0; j < m; ++j) {
        w[j] = 1.0;
        for (std::size_t l = 0; l < m; ++l) {
          if (l != j) w[j] *= (dt - st.dt_min[l]) / (st.dt_min[j] - st.dt_min[l]);
        }
      }
    }
    State6 correction{};
    for (std::size_t j = 0; j < m; ++j) {
      for (int c = 0; c < 6; ++c) correction[c] += w[j] * local[j][c];
    }
    if (orbit_frame) {
      for (int part = 0; part < 2; ++part) {
        for (int c = 0; c < 3; ++c) {
          double sum = 0.0;
          for (int row = 0; row < 3; ++row) sum += axes[row][c] * correction[3 * part + row];
          value[3 * part + c] += sum;
        }
      }
    } else {
      for (int c = 0; c < 6; ++c) value[c] += correction[c];
    }
    out[k] = frame.from_inertial(frame.ref_ds50 + dt / kMinutesPerDay, value);
    for (double v : out[k]) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// ---- The source element set -------------------------------------------------------------
// A table sampled from one SGP4 element set is reproduced to rounding by SGP4 from that set
// at its epoch E*, which the table does not carry (it may lie days before the first state or
// inside the span). For a trial epoch E, the six mean elements and B* at E that best fit a
// window of states spread over the table leave residuals that grow in proportion to E - E*
// (SGP4 applies its drag terms, computed once from the set at its epoch, in powers of the
// time since it, and no set at another epoch has the same terms): as a vector, the residual
// is close to linear in E, so secant steps on E (each a linear least-squares step on the two
// latest residual vectors) reach E* in a handful of fits. A table that is not SGP4 output
// leaves residuals that do not vanish, and finds no set. Only near-Earth TEME tables are
// searched: the other frames turn SGP4's trajectory into one no set reproduces.

// Perigee height (km) below which a table is searched for its source set.
constexpr double kSourcePerigeeKm = 300.0;
// Elsewhere, a table is searched once an interval's strong-drag arc misses its outer
// stencil states by this much (km) on the drift basis through the others. The arcs of
// most tables miss by centimetres to metres (the ISS's by 0.2 m); those of the tables whose
// intervals then miss a metre and more between the states, by 36 m to 300 m.
constexpr double kSearchMissKm = 0.02;
// States of the window the source set is fitted to, spread evenly over the table.
constexpr std::size_t kSourceWindowSize = 13;
// Secant steps on the epoch, and Levenberg-Marquardt iterations per trial epoch.
constexpr int kSourceEpochSteps = 12;
constexpr int kSourceFitIterations = 30;
// The epochs scanned when the secant steps from either end of the table fail: days before
// the first time, and fractions of the span after it.
constexpr std::array<double, 7> kSourceScanDays = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
constexpr std::array<double, 3> kSourceScanSpanFractions = {0.25, 0.5, 0.75};
// Tables searched after a miss, when the steps from the table's ends fail: the spacing
// (minutes) of the epochs scanned from the table's first time to this many days after its
// last; the one that leaves the least starts secant steps. A fit at a trial epoch more than
// about 15 minutes from E* settles hundreds of metres off.
constexpr double kSourceInsideStepMin = 20.0;
constexpr double kSourceInsideBeyondDays = 0.3;
// The first secant step: the table's first time and this much (minutes) before it.
constexpr double kSourceEpochProbeMin = 1.0;
// How far beyond the table the epoch may lie (days): an element set of a decaying orbit is
// not propagated further than that.
constexpr double kSourceMaxDays = 60.0;
// The set is found when it leaves no window state this far (km): the search ends with
// residuals at the level of rounding (micrometres) when the states are SGP4 output, and a
// set within a metre of the states (rounded or smoothed output) still leaves residuals that
// the stencils interpolate to millimetres.
constexpr double kSourceToleranceKm = 1.0e-3;
// Guesses keep the eccentricity this far above SGP4's floor, where the fit can move it.
constexpr double kMinSourceEccentricity = 1.0e-5;
// Fits stop when the root-mean-square residual is below this (km), or when an iteration
// gains less than kSourceFitGain of the squared residual.
constexpr double kSourceConvergedKm = 1.0e-9;
constexpr double kSourceFitGain = 1.0e-8;
// Finite-difference steps of the fitted parameters (source_parameters): mean motion
// (rad/min), the two components of the eccentricity vector, inclination, node, argument of
// latitude (rad), B* (1/earth radii).
constexpr std::array<double, 7> kSourceSteps = {1e-10, 1e-9, 1e-9, 1e-9, 1e-8, 1e-8, 1e-7};

struct SourceWindow {
  std::vector<double> ds50;
  std::vector<State6> xs;
  double velocity_weight_s = 0.0;  // 1/n: velocities weigh as the positions they move
};

// The window over states `first` to `last`.
SourceWindow source_window(const Series& s, std::size_t first, std::size_t last,
                           double velocity_weight_s) {
  SourceWindow w;
  w.velocity_weight_s = velocity_weight_s;
  const std::size_t span = last - first;
  const std::size_t m = std::min(span + 1, kSourceWindowSize);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t j = first + (m > 1 ? (k * span + (m - 1) / 2) / (m - 1) : 0);
    w.ds50.push_back(s.times[j]);
    w.xs.push_back(stored(s, j));
  }
  return w;
}

// The fitted parameters of a set: mean motion, e cos(argp), e sin(argp), inclination, node,
// mean argument of latitude M + argp, B*. The eccentricity vector and the argument of
// latitude, unlike e, argp and M, stay well defined on the near-circular orbits of low
// satellites, where the eccentricity is as small as its change over a day of strong drag:
// fitted in e itself, a step that would carry the vector through zero is refused (e < 0),
// and the fit stalls at the floor.
using SourceParameters = std::array<double, 7>;

SourceParameters source_parameters(const engine::sgp4::MeanElements& el) {
  return {el.mean_motion_rad_per_min,
          el.eccentricity * std::cos(el.arg_perigee_rad),
          el.eccentricity * std::sin(el.arg_perigee_rad),
          el.inclination_rad,
          el.raan_rad,
          el.mean_anomaly_rad + el.arg_perigee_rad,
          el.bstar};
}

engine::sgp4::MeanElements with_source_parameters(engine::sgp4::MeanElements el,
                                                  const SourceParameters& p) {
  el.mean_motion_rad_per_min = p[0];
  el.eccentricity = std::hypot(p[1], p[2]);
  el.arg_perigee_rad = el.eccentricity > 0.0 ? std::atan2(p[2], p[1]) : 0.0;
  el.inclination_rad = p[3];
  el.raan_rad = p[4];
  el.mean_anomaly_rad = p[5] - el.arg_perigee_rad;
  el.bstar = p[6];
  return el;
}

// Residuals of the window from SGP4 started from `el` (km, velocities times the weight);
// false when SGP4 fails at a window time.
bool source_residuals(const SourceWindow& w, const engine::sgp4::MeanElements& el,
                      std::vector<double>& out) {
  engine::sgp4::Model model;
  if (engine::sgp4::Model::create(el, model) != engine::sgp4::kOk) return false;
  out.resize(6 * w.xs.size());
  for (std::size_t j = 0; j < w.xs.size(); ++j) {
    engine::sgp4::Prediction p;
    if (model.propagate((w.ds50[j] - el.epoch_ds50_utc) * kMinutesPerDay, p) != engine::sgp4::kOk) {
      return false;
    }
    for (int c = 0; c < 3; ++c) {
      out[6 * j + c] = p.pos_km[c] - w.xs[j][c];
      out[6 * j + 3 + c] = (p.vel_km_s[c] - w.xs[j][3 + c]) * w.velocity_weight_s;
    }
  }
  for (double v : out) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

double squared(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  return sum;
}

// The mean elements and B* at the epoch of `el` that best fit the window, by Levenberg-
// Marquardt steps on the scaled normal equations with a finite-difference Jacobian, from
// `el` as the first guess; `res` receives the residuals. False when SGP4 fails at the guess.
bool fit_source_at_epoch(const SourceWindow& w, engine::sgp4::MeanElements& el,
                         std::vector<double>& res) {
  constexpr std::size_t kParams = kSourceSteps.size();
  if (!source_residuals(w, el, res)) return false;
  double cost = squared(res);
  const double converged = kSourceConvergedKm * kSourceConvergedKm * static_cast<double>(res.size());
  double damping = 1e-3;
  std::vector<double> column(res.size()), trial_res;
  for (int it = 0; it < kSourceFitIterations && cost > converged; ++it) {
    std::array<std::vector<double>, kParams> jac;
    const SourceParameters at = source_parameters(el);
    for (std::size_t k = 0; k < kParams; ++k) {
      SourceParameters moved = at;
      moved[k] += kSourceSteps[k];
      if (!source_residuals(w, with_source_parameters(el, moved), column)) {
        moved[k] = at[k] - kSourceSteps[k];
        if (!source_residuals(w, with_source_parameters(el, moved), column)) return true;
        for (double& v : column) v = -v;
        for (std::size_t i = 0; i < res.size(); ++i) column[i] += 2.0 * res[i];
      }
      jac[k].resize(res.size());
      for (std::size_t i = 0; i < res.size(); ++i) jac[k][i] = (column[i] - res[i]) / kSourceSteps[k];
    }
    std::array<double, kParams * kParams> normal{};
    std::array<double, kParams> gradient{}, scale{};
    for (std::size_t a = 0; a < kParams; ++a) {
      for (std::size_t i = 0; i < res.size(); ++i) gradient[a] += jac[a][i] * res[i];
      for (std::size_t b = 0; b <= a; ++b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < res.size(); ++i) sum += jac[a][i] * jac[b][i];
        normal[a * kParams + b] = normal[b * kParams + a] = sum;
      }
      scale[a] = std::sqrt(normal[a * kParams + a]);
      if (!(scale[a] > 0.0)) return true;
    }
    bool improved = false;
    while (!improved && damping < 1e10) {
      std::vector<double> m(kParams * kParams);
      for (std::size_t a = 0; a < kParams; ++a) {
        for (std::size_t b = 0; b < kParams; ++b) {
          m[a * kParams + b] = normal[a * kParams + b] / (scale[a] * scale[b]) + (a == b ? damping : 0.0);
        }
      }
      if (!invert(m, kParams)) {
        damping *= 10.0;
        continue;
      }
      SourceParameters moved = at;
      for (std::size_t a = 0; a < kParams; ++a) {
        double step = 0.0;
        for (std::size_t b = 0; b < kParams; ++b) step -= m[a * kParams + b] * gradient[b] / scale[b];
        moved[a] += step / scale[a];
      }
      const engine::sgp4::MeanElements trial = with_source_parameters(el, moved);
      double trial_cost = std::numeric_limits<double>::infinity();
      if (source_residuals(w, trial, trial_res)) trial_cost = squared(trial_res);
      if (trial_cost < cost) {
        improved = true;
        const bool small_gain = cost - trial_cost < kSourceFitGain * cost;
        el = trial;
        res.swap(trial_res);
        cost = trial_cost;
        damping = std::max(damping * 0.1, 1e-15);
        if (small_gain) return true;
      } else {
        damping *= 10.0;
      }
    }
    if (!improved) break;
  }
  return true;
}

// The mean elements of a model at another epoch, as a first guess there.
bool source_guess_at(const engine::sgp4::MeanElements& el, double epoch_ds50,
                     engine::sgp4::MeanElements& out) {
  engine::sgp4::Model model;
  engine::sgp4::Prediction p;
  if (engine::sgp4::Model::create(el, model) != engine::sgp4::kOk ||
      model.propagate((epoch_ds50 - el.epoch_ds50_utc) * kMinutesPerDay, p) != engine::sgp4::kOk) {
    return false;
  }
  out = el;
  out.epoch_ds50_utc = epoch_ds50;
  out.mean_motion_rad_per_min = p.mean_motion_rad_per_min;
  out.eccentricity = std::max(p.eccentricity, kMinSourceEccentricity);
  out.inclination_rad = p.inclination_rad;
  out.raan_rad = p.raan_rad;
  out.arg_perigee_rad = p.arg_perigee_rad;
  out.mean_anomaly_rad = p.mean_anomaly_rad;
  return true;
}

// Whether a table is searched for its source set: near-Earth orbits whose perigee, from the
// osculating elements of the first or the last state, lies below kSourcePerigeeKm, where
// drag is strong enough that arcs fitted at each interval do not reproduce it closely.
bool in_drag_regime(const Series& s) {
  for (std::size_t j : {std::size_t{0}, s.times.size() - 1}) {
    const State6 x = stored(s, j);
    double kep[6];
    PosVelToKep(x.data(), x.data() + 3, kep);
    const double perigee_km = kep[XA_KEP_A] * (1.0 - kep[XA_KEP_E]) - engine::wgs72::kRadiusKm;
    if (kep[XA_KEP_E] < 1.0 && perigee_km < kSourcePerigeeKm) return true;
  }
  return false;
}

// The set at the epoch of `el` fitted to windows growing from the kSourceWindowSize states at
// one end of the table (the first, or with `from_end` the last) to the whole table (`w`):
// drag strong enough to matter moves the object by tens or hundreds of kilometres along its
// track in a day, too far for one fit from a guess that does not know it.
bool fit_source_growing(const Series& s, const SourceWindow& w, bool from_end,
                        engine::sgp4::MeanElements& el, std::vector<double>& res) {
  const std::size_t n = s.times.size();
  for (std::size_t size = std::min(n, kSourceWindowSize) - 1; size < n - 1; size *= 2) {
    const std::size_t first = from_end ? n - 1 - size : 0;
    if (!fit_source_at_epoch(source_window(s, first, first + size, w.velocity_weight_s), el, res)) {
      return false;
    }
  }
  return fit_source_at_epoch(w, el, res);
}

// The largest position residual of the window (km).
double worst_position(const std::vector<double>& res) {
  double worst = 0.0;
  for (std::size_t j = 0; j + 2 < res.size(); j += 6) {
    worst = std::max(worst, std::hypot(res[j], res[j + 1], res[j + 2]));
  }
  return worst;
}

// Secant steps on the epoch from the set `el` (fitted to the window at its epoch, leaving
// `res`): on return, the best set met and its residuals.
void secant_on_epoch(const SourceWindow& w, double earliest, double latest,
                     engine::sgp4::MeanElements& el, std::vector<double>& res) {
  // The latest two trial epochs: (elements, residuals).
  engine::sgp4::MeanElements el_a = el, el_b;
  std::vector<double> res_a = res, res_b;
  if (!source_guess_at(el_a, el_a.epoch_ds50_utc - kSourceEpochProbeMin / kMinutesPerDay, el_b) ||
      !fit_source_at_epoch(w, el_b, res_b)) {
    return;
  }
  const double converged = kSourceConvergedKm * kSourceConvergedKm * static_cast<double>(res.size());
  for (int step = 0; step < kSourceEpochSteps; ++step) {
    if (squared(res_b) < squared(res)) {
      el = el_b;
      res = res_b;
    }
    if (squared(res) <= converged) break;
    double dot = 0.0, norm = 0.0;
    for (std::size_t i = 0; i < res_a.size(); ++i) {
      const double d = res_b[i] - res_a[i];
      dot += d * res_b[i];
      norm += d * d;
    }
    if (!(norm > 0.0)) break;
    const double epoch = el_b.epoch_ds50_utc - dot / norm * (el_b.epoch_ds50_utc - el_a.epoch_ds50_utc);
    if (!(epoch >= earliest && epoch <= latest)) break;
    engine::sgp4::MeanElements el_c;
    std::vector<double> res_c;
    const auto& nearer = squared(res_b) < squared(res_a) ? el_b : el_a;
    if (!source_guess_at(nearer, epoch, el_c) || !fit_source_at_epoch(w, el_c, res_c)) break;
    el_a = el_b;
    res_a.swap(res_b);
    el_b = el_c;
    res_b.swap(res_c);
  }
}

// The SGP4 element set the states of a TEME table were sampled from: the epoch by secant
// steps from the table's first time, each trial epoch with its fitted set. Far from E* the
// residual is not linear in the epoch, and the steps may end on a false minimum or leave the
// bounds. Then they start again from the last time (a set newer than the table), then from
// the best of the epochs kSourceScanDays before the first time (a set days older than the
// table), and then from the best of those at kSourceScanSpanFractions of the span, each
// scanned epoch fitted from its neighbour's set. The scans, which cost ten times as much,
// are made only where `thorough`: in the tables of low perigee, searched on first use. A
// table searched because an interval's arc missed (a fresh launch under strong drag, most
// often with its set's epoch at the table's start) is searched from its two ends only.
// Scans `epochs` in turn, the set at each fitted from the one at the epoch before (from
// `start`): by windows growing from the table's first state (`growing`), or by one fit to the
// whole window. Stops at the first epoch no set can be fitted at. `best` and `best_res`
// receive the set that leaves the least and its residuals (empty when none was fitted).
void best_of_scan(const Series& s, const SourceWindow& w, engine::sgp4::MeanElements start,
                  const std::vector<double>& epochs, bool growing, engine::sgp4::MeanElements& best,
                  std::vector<double>& best_res) {
  best_res.clear();
  std::vector<double> res;
  for (double epoch : epochs) {
    if (!source_guess_at(start, epoch, start)) break;
    if (!(growing ? fit_source_growing(s, w, false, start, res) : fit_source_at_epoch(w, start, res))) break;
    if (best_res.empty() || squared(res) < squared(best_res)) {
      best = start;
      best_res = res;
    }
  }
}

std::unique_ptr<SourceSet> search_source(const Table& table, bool thorough) {
  auto source = std::make_unique<SourceSet>();
  const Series& s = table.series;
  const std::size_t n = s.times.size();
  source->searched_states = n;
  if (n < kSourceWindowSize || table.coord_sys != EXTEPH_COORD_TEME) {
    return source;
  }
  const double earliest = s.times.front() - kSourceMaxDays, latest = s.times.back() + kSourceMaxDays;
  engine::sgp4::MeanElements best;
  std::vector<double> best_res;
  const auto keep = [&](const engine::sgp4::MeanElements& el, std::vector<double>& res) {
    if (best_res.empty() || worst_position(res) < worst_position(best_res)) {
      best = el;
      best_res.swap(res);
    }
    return worst_position(best_res) < kSourceToleranceKm;
  };
  SourceWindow w;
  engine::sgp4::MeanElements at_first;
  bool fitted_at_first = false, found = false;
  for (bool from_end : {false, true}) {
    const std::size_t j = from_end ? n - 1 : 0;
    Arc arc;
    if (!Arc::sgp4(stored(s, j), s.times[j], arc) || !arc.near_earth()) return source;
    w = source_window(s, 0, n - 1, kSecondsPerMinute / arc.model().elements().mean_motion_rad_per_min);
    engine::sgp4::MeanElements el = arc.model().elements();
    std::vector<double> res;
    if (!fit_source_growing(s, w, from_end, el, res)) continue;
    if (!from_end) {
      at_first = el;
      fitted_at_first = true;
    }
    secant_on_epoch(w, earliest, latest, el, res);
    if ((found = keep(el, res))) break;
  }
  if (!found && fitted_at_first && thorough) {
    const double first = s.times.front(), span = s.times.back() - first;
    std::vector<double> before, inside;
    for (double days : kSourceScanDays) before.push_back(first - days);
    for (double fraction : kSourceScanSpanFractions) inside.push_back(first + fraction * span);
    for (const std::vector<double>& epochs : {before, inside}) {
      engine::sgp4::MeanElements scanned;
      std::vector<double> scanned_res;
      best_of_scan(s, w, at_first, epochs, true, scanned, scanned_res);
      if (!scanned_res.empty()) {
        secant_on_epoch(w, earliest, latest, scanned, scanned_res);
        if (keep(scanned, scanned_res)) break;
      }
    }
  }
  if (!found && fitted_at_first && !thorough) {
    // A table searched after a miss whose set's epoch lies inside it or hours after it (a
    // fresh launch): the steps from its ends start too far from that epoch. Epochs from the
    // table's first time to kSourceInsideBeyondDays after its last, spaced closer than the
    // basin of the steps, are scanned, and the steps start from the one that leaves the least.
    std::vector<double> epochs;
    const double step = kSourceInsideStepMin / kMinutesPerDay;
    const double scan_end = s.times.back() + kSourceInsideBeyondDays;
    for (double epoch = s.times.front() + step; epoch < scan_end; epoch += step) epochs.push_back(epoch);
    engine::sgp4::MeanElements scanned;
    std::vector<double> scanned_res;
    best_of_scan(s, w, at_first, epochs, false, scanned, scanned_res);
    if (!scanned_res.empty()) {
      secant_on_epoch(w, earliest, latest, scanned, scanned_res);
      keep(scanned, scanned_res);
    }
  }
  auto model = std::make_unique<engine::sgp4::Model>();
  if (!best_res.empty() && worst_position(best_res) < kSourceToleranceKm &&
      engine::sgp4::Model::create(best, *model) == engine::sgp4::kOk) {
    source->model = std::move(model);
  }
  return source;
}

// The table's source set, searched for on first call (`thorough`: see search_source).
const SourceSet& source_of(const Table& table, bool thorough) {
  const FitCache& cache = table.series.fits;
  const SourceSet* source = cache.find_source();
  return source != nullptr ? *source : *cache.publish_source(search_source(table, thorough));
}

}  // namespace

void review_source(Table& table) {
  Series& s = table.series;
  const SourceSet* source = s.fits.find_source();
  if (source == nullptr) return;
  const std::size_t n = s.times.size();
  if (source->model != nullptr) {
    engine::sgp4::Prediction p;
    const State6 x = stored(s, n - 1);
    const double minutes = (s.times[n - 1] - source->model->elements().epoch_ds50_utc) * kMinutesPerDay;
    if (source->model->propagate(minutes, p) == engine::sgp4::kOk &&
        std::hypot(p.pos_km[0] - x[0], p.pos_km[1] - x[1], p.pos_km[2] - x[2]) < kSourceToleranceKm) {
      return;
    }
    // No longer the table's set: none, until the table has doubled since the search.
    auto none = std::make_unique<SourceSet>();
    none->searched_states = source->searched_states;
    s.fits.replace_source(std::move(none));
  } else if (n >= 2 * source->searched_states) {
    s.fits.replace_source(nullptr);  // searched again on first use
  }
}

namespace {

// Samples from an arc through the interval's first state: SGP4 fitted to it on a clock
// warped to the stencil, else two-body.
bool sample_with_arc(const Table& table, const Stencil& st, std::size_t segment, const Frame& frame,
                     const std::array<double, kChebyshevCount>& sample_min, Samples& out,
                     std::vector<double>* kinks_min) {
  const State6& ref = st.xs[segment - st.first];
  Arc arc;
  std::vector<State6> res;
  // The table's source set, where it has one that reproduces the stencil.
  const auto from_source = [&](const SourceSet& source) {
    if (source.model == nullptr) return false;
    Arc set = Arc::from_model(*source.model, frame.ref_ds50);
    std::vector<State6> set_res;
    if (!residuals(set, st.xs, st.dt_min, set_res) || !(largest_position(set_res) < kSourceToleranceKm) ||
        !sample(set, st, set_res, frame, sample_min, out)) {
      return false;
    }
    // The set's own kinks, where its eccentricity reaches the floor or leaves it.
    *kinks_min = set.eccentricity_floor_times(
        0.0, (table.series.times[segment + 1] - frame.ref_ds50) * kMinutesPerDay);
    return true;
  };
  // Searched for on first use where the perigee is low; elsewhere once an interval's own
  // arc is shown to miss (below).
  const SourceSet* source = table.series.fits.find_source();
  if (source == nullptr && in_drag_regime(table.series)) source = &source_of(table, true);
  if (source != nullptr && from_source(*source)) return true;
  bool strong_drag = false;
  const bool arc_found = sgp4_arc(ref, frame.ref_ds50, st.xs, st.dt_min, arc, &strong_drag);
  const std::size_t n = table.series.times.size();
  if (arc_found && strong_drag && n >= kDragEndStencilSize) {
    // Strong drag: the arc refitted to the wider stencil centred on the interval (at the
    // ends of the table, the kDragEndStencilSize states there), its residuals interpolated
    // in its own axes on the drift basis.
    const bool centred = segment + 1 >= kDragStencilSize / 2 && segment + kDragStencilSize / 2 < n;
    const Stencil wide =
        stencil(table.series, frame, segment, centred ? kDragStencilSize : kDragEndStencilSize);
    Arc wide_arc;
    std::vector<State6> wide_res;
    // Of the drag-free arc and the one with its own B*, the one whose residuals the drift
    // basis foretells best.
    std::vector<Arc> candidates;
    const bool wide_found =
        sgp4_arc(ref, frame.ref_ds50, wide.xs, wide.dt_min, wide_arc, nullptr, &candidates);
    double miss = std::numeric_limits<double>::infinity();
    if (wide_found && candidates.size() > 1) {
      for (const Arc& candidate : candidates) {
        const double candidate_miss = holdout_miss(candidate, wide);
        if (candidate_miss < miss) {
          miss = candidate_miss;
          wide_arc = candidate;
        }
      }
    } else if (wide_found && source == nullptr) {
      miss = holdout_miss(wide_arc, wide);
    }
    // An arc whose residuals the drift basis foretells this badly leaves metres between
    // the states: the table is searched for its source set then, so that well-behaved
    // tables pay nothing for the search.
    if (wide_found && source == nullptr && miss > kSearchMissKm && std::isfinite(miss) &&
        from_source(source_of(table, false))) {
      return true;
    }
    if (wide_found &&
        residuals(wide_arc, wide.xs, wide.dt_min, wide_res) &&
        sample(wide_arc, wide, wide_res, frame, sample_min, out, true)) {
      return true;
    }
  }
  if (arc_found && residuals(arc, st.xs, st.dt_min, res)) {
    // Deep space at low inclination, where the states may jump: a stencil that straddles a jump gives way to the
    // one on the interval's side of it, judged on the residuals from the arc on its own clock
    // (a warp fitted across a jump spreads it over the stencil), and warped to that one.
    const std::size_t m = st.xs.size();
    if (arc.lyddane() && m >= 4 && outer_miss(st.dt_min, res, 0, m) > kJumpFloorKm) {
      const Arc bare = arc.unwarped();
      const Stencil run = placements(table.series, frame, segment, m);
      std::vector<State6> run_res, side_res;
      if (residuals(bare, run.xs, run.dt_min, run_res)) {
        const std::size_t centred = st.first - run.first;
        const Placement p = smooth_placement(run.dt_min, run_res, m, 3, segment - run.first, centred);
        Arc side_arc = bare;
        const Stencil side = stencil_from(table.series, frame, run.first + p.first, p.size);
        if ((p.first != centred || p.size != m) && side_arc.warp_to(side.xs, side.dt_min) &&
            side_arc.warp_to(side.xs, side.dt_min) && residuals(side_arc, side.xs, side.dt_min, side_res) &&
            sample(side_arc, side, side_res, frame, sample_min, out)) {
          return true;
        }
      }
    }
    if (sample(arc, st, res, frame, sample_min, out)) return true;
  }
  return
         (Arc::kepler(ref, table.mu_km3_s2, arc) && residuals(arc, st.xs, st.dt_min, res) &&
          sample(arc, st, res, frame, sample_min, out));
}

}  // namespace

namespace {

// The interpolating functions of the piece from begin_min to end_min (minutes from the
// interval's first state) of an interval; `kinks_min` receives the times of the kinks inside
// the interval that the arc knows of, in order.
std::unique_ptr<SegmentFit> build_piece(const Table& table, std::size_t segment, double begin_min,
                                        double end_min, std::vector<double>& kinks_min) {
  const Series& s = table.series;
  Frame frame;
  frame.rotating = table.coord_sys == EXTEPH_COORD_EFG || table.coord_sys == EXTEPH_COORD_ECR;
  frame.ref_ds50 = s.times[segment];

  auto fit = std::make_unique<SegmentFit>();
  fit->start_ds50 = s.times[segment] + begin_min / kMinutesPerDay;
  fit->half_days = 0.5 * (end_min - begin_min) / kMinutesPerDay;
  const double half_min = 0.5 * (end_min - begin_min);
  std::array<double, kChebyshevCount> sample_min;
  for (int k = 0; k < kChebyshevCount; ++k) {
    sample_min[k] = begin_min + half_min * (1.0 + std::cos(kPi * (k + 0.5) / kChebyshevCount));
  }

  // An arc where the motion is fast; polynomials alone where it is slow, or where no arc
  // answers over the whole interval.
  Samples samples;
  kinks_min.clear();
  const Stencil wide = stencil(s, frame, segment, kStencilSize);
  const bool fast = angle_per_step(wide.xs, wide.dt_min) > kSlowAngleRad;
  if (!fast || !sample_with_arc(table, stencil(s, frame, segment, kArcStencilSize), segment, frame,
                                sample_min, samples, &kinks_min)) {
    const Stencil side = smooth_side(s, frame, segment, wide);
    std::vector<State6> res;
    residuals(Arc::none(), side.xs, side.dt_min, res);
    sample(Arc::none(), side, res, frame, sample_min, samples);
  }

  const ChebyshevTable& cosines = chebyshev_table();
  for (int c = 0; c < 6; ++c) {
    for (int j = 0; j < kChebyshevCount; ++j) {
      double sum = 0.0;
      for (int k = 0; k < kChebyshevCount; ++k) sum += samples[k][c] * cosines[j][k];
      fit->coeffs[c][j] = 2.0 * sum / kChebyshevCount;
    }
    fit->coeffs[c][0] *= 0.5;
  }
  return fit;
}

// A kink closer than this to an end of the interval (minutes) is left to the series.
constexpr double kKinkMarginMin = 1e-3;

}  // namespace

std::unique_ptr<SegmentFit> build_fit(const Table& table, std::size_t segment) {
  const Series& s = table.series;
  const double end_min = (s.times[segment + 1] - s.times[segment]) * kMinutesPerDay;
  std::vector<double> kinks_min;
  auto fit = build_piece(table, segment, 0.0, end_min, kinks_min);
  // A series through a kink misses by decimetres about it: one piece between each two.
  std::vector<double> bounds = {0.0};
  for (double t : kinks_min) {
    if (t > bounds.back() + kKinkMarginMin && t < end_min - kKinkMarginMin) bounds.push_back(t);
  }
  if (bounds.size() == 1) return fit;
  bounds.push_back(end_min);
  std::vector<double> ignored;
  std::unique_ptr<SegmentFit> after;
  for (std::size_t k = bounds.size() - 1; k-- > 0;) {
    auto piece = build_piece(table, segment, bounds[k], bounds[k + 1], ignored);
    piece->after = std::move(after);
    after = std::move(piece);
  }
  return after;
}

void evaluate(const SegmentFit& fit, double ds50_utc, double* pos, double* vel) {
  if (fit.after != nullptr && ds50_utc >= fit.after->start_ds50) {
    evaluate(*fit.after, ds50_utc, pos, vel);
    return;
  }
  const double x = (ds50_utc - fit.start_ds50 - fit.half_days) / fit.half_days;
  for (int c = 0; c < 6; ++c) {
    // Clenshaw's recurrence.
    const auto& a = fit.coeffs[c];
    double b1 = 0.0, b2 = 0.0;
    for (int j = kChebyshevCount - 1; j >= 1; --j) {
      const double b0 = a[j] + 2.0 * x * b1 - b2;
      b2 = b1;
      b1 = b0;
    }
    const double value = a[0] + x * b1 - b2;
    (c < 3 ? pos[c] : vel[c - 3]) = value;
  }
}

void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel) {
  const FitCache& cache = table.series.fits;
  const SegmentFit* fit = cache.find(segment);
  if (fit == nullptr) fit = cache.publish(segment, build_fit(table, segment));
  evaluate(*fit, ds50_utc, pos, vel);
}

// ---- The cache ------------------------------------------------------------------------

FitCache::~FitCache() {
  for (auto& slot : slots_) delete slot.load(std::memory_order_relaxed);
  clear_source();
}

const SourceSet* FitCache::find_source() const { return source_.load(std::memory_order_acquire); }

const SourceSet* FitCache::publish_source(std::unique_ptr<SourceSet> source) const {
  const SourceSet* expected = nullptr;
  if (source_.compare_exchange_strong(expected, source.get(), std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
    return source.release();
  }
  return expected;
}

void FitCache::clear_source() { delete source_.exchange(nullptr, std::memory_order_relaxed); }

void FitCache::replace_source(std::unique_ptr<SourceSet> source) {
  delete source_.exchange(source.release(), std::memory_order_relaxed);
}

const SegmentFit* FitCache::find(std::size_t i) const {
  return slots_[i].load(std::memory_order_acquire);
}

const SegmentFit* FitCache::publish(std::size_t i, std::unique_ptr<SegmentFit> fit) const {
  const SegmentFit* expected = nullptr;
  if (slots_[i].compare_exchange_strong(expected, fit.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return fit.release();
  }
  return expected;
}

void FitCache::clear(std::size_t i) {
  delete slots_[i].exchange(nullptr, std::memory_order_relaxed);
}

void FitCache::appended(std::size_t states, std::size_t stencil) {
  if (states < 2) return;
  slots_.emplace_back(nullptr);
  const std::size_t intervals = slots_.size();
  for (std::size_t i = intervals > stencil ? intervals - stencil : 0; i < intervals; ++i) clear(i);
}

void FitCache::reset(std::size_t states) {
  for (std::size_t i = 0; i < slots_.size(); ++i) clear(i);
  clear_source();
  slots_.clear();
  for (std::size_t i = 1; i < states; ++i) slots_.emplace_back(nullptr);
}

}  // namespace engine::extephem
