#include "events/close_approach_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "time/time_span.h"

namespace vastorin::events {

namespace {

// Below this squared relative speed (km^2/s^2) no straight-line prediction is made.
constexpr double kDegenerateRelativeSpeedSquared = 1e-12;
// A correction smaller than this (seconds) ends a refinement.
constexpr double kRefinementToleranceSeconds = 1e-6;
// The prediction from a sample is corrected at most this many times.
constexpr int kPredictionCorrections = 10;
// Bisection alone halves a 10-minute bracket to 1e-6 s in 30 steps; Newton needs far fewer.
constexpr int kBracketIterations = 100;

// The primary's state relative to the secondary's at one time.
struct Relative {
  saal::Vector3 r;
  saal::Vector3 v;
  double range_rate_product;  // r.v, km^2/s: negative while the objects close in
  double speed_squared;       // |v|^2

  double distance() const { return std::sqrt((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]); }
  // The straight-line correction to the time of least distance, seconds.
  double correction_seconds() const {
    return speed_squared < kDegenerateRelativeSpeedSquared ? 0.0 : -range_rate_product / speed_squared;
  }
};

std::optional<Relative> relative_at(const StateSource& primary, const StateSource& secondary, double t) {
  const auto p = primary.state_at(t);
  if (!p) return std::nullopt;
  const auto s = secondary.state_at(t);
  if (!s) return std::nullopt;
  Relative rel{};
  for (int i = 0; i < 3; ++i) {
    rel.r[i] = p->position[i] - s->position[i];
    rel.v[i] = p->velocity[i] - s->velocity[i];
  }
  rel.range_rate_product = (rel.r[0] * rel.v[0] + rel.r[1] * rel.v[1]) + rel.r[2] * rel.v[2];
  rel.speed_squared = (rel.v[0] * rel.v[0] + rel.v[1] * rel.v[1]) + rel.v[2] * rel.v[2];
  return rel;
}

struct Candidate {
  double ds50_utc;
  double distance_km;
};

class Search {
 public:
  Search(const StateSource& primary, const StateSource& secondary, double start, double end)
      : primary_(primary), secondary_(secondary), start_(start), end_(end),
        best_{start, std::numeric_limits<double>::max()} {}

  std::optional<Relative> relative(double t) const { return relative_at(primary_, secondary_, t); }

  // The primary has no state outside its span, so a refinement that leaves the span is
  // dropped there without asking the sources (whose refusals would each print a line).
  std::optional<Relative> relative_in_span(double t) const {
    if (t - start_ <= -kTimeToleranceDays || t - end_ >= kTimeToleranceDays) return std::nullopt;
    return relative(t);
  }

  // Keeps a candidate that is strictly nearer than the best so far.
  void offer(const std::optional<Candidate>& candidate) {
    if (candidate && candidate->distance_km < best_.distance_km) best_ = *candidate;
  }

  const Candidate& best() const { return best_; }

  // The straight-line prediction from the sample at t, refined when it lies in [t, next]; a
  // refined time on or after the next sample is left to that sample.
  std::optional<Candidate> predicted(double t, const Relative& at_t, double next) const {
    const double predicted_t = t + at_t.correction_seconds() * kDaysPerSecond;
    if (!(t - predicted_t < kTimeToleranceDays && predicted_t - next < kTimeToleranceDays)) return std::nullopt;
    double tc = predicted_t;
    for (int i = 0; i < kPredictionCorrections; ++i) {
      const auto rel = relative_in_span(tc);
      if (!rel) return std::nullopt;
      const double correction = rel->correction_seconds();
      tc += correction * kDaysPerSecond;
      if (std::fabs(correction) < kRefinementToleranceSeconds) break;
    }
    const auto rel = relative_in_span(tc);
    if (!rel) return std::nullopt;
    if (!(t - tc < kTimeToleranceDays && next - tc >= kTimeToleranceDays)) return std::nullopt;
    return Candidate{tc, rel->distance()};
  }

  // The minimum inside [a, b], where r.v < 0 at a and r.v > 0 at b. Newton's method on r.v
  // with the secant slope of the last two iterates (|v|^2 before there are two, which neglects
  // r.a), falling back to bisection whenever a step would leave the shrinking bracket.
  std::optional<Candidate> bracketed(double a, const Relative& at_a, double b, const Relative& at_b) const {
    double tc = a - at_a.range_rate_product * (b - a) / (at_b.range_rate_product - at_a.range_rate_product);
    if (!(tc > a && tc < b)) tc = 0.5 * (a + b);
    std::optional<double> previous_t;
    double previous_f = 0.0;
    for (int i = 0; i < kBracketIterations; ++i) {
      const auto rel = relative(tc);
      if (!rel) return std::nullopt;
      const double f = rel->range_rate_product;
      if (f == 0.0) break;
      (f < 0.0 ? a : b) = tc;
      double slope = rel->speed_squared;
      if (previous_t && *previous_t != tc) {
        const double secant = (f - previous_f) / ((tc - *previous_t) * kSecondsPerDay);
        if (secant > 0.0) slope = secant;
      }
      double next = 0.5 * (a + b);
      if (slope >= kDegenerateRelativeSpeedSquared) {
        const double newton = tc - f / slope * kDaysPerSecond;
        if (newton > a && newton < b) next = newton;
      }
      previous_t = tc;
      previous_f = f;
      const double change_seconds = std::fabs(next - tc) * kSecondsPerDay;
      tc = next;
      if (change_seconds < kRefinementToleranceSeconds || (b - a) * kSecondsPerDay < kRefinementToleranceSeconds) break;
    }
    const auto rel = relative(tc);
    if (!rel) return std::nullopt;
    return Candidate{tc, rel->distance()};
  }

 private:
  const StateSource& primary_;
  const StateSource& secondary_;
  double start_;
  double end_;
  Candidate best_;
};

// Whether [a, b], widened by twice the tolerance, meets one of the windows.
bool meets(const std::vector<TimeWindow>* near, double a, double b) {
  if (near == nullptr) return true;
  constexpr double kWiden = 2.0 * kTimeToleranceDays;
  const auto window = std::lower_bound(near->begin(), near->end(), a - kWiden,
                                       [](const TimeWindow& w, double t) { return w.last_ds50_utc < t; });
  return window != near->end() && window->first_ds50_utc <= b + kWiden;
}

bool closing_then_opening(const Relative& earlier, const Relative& later) {
  return earlier.range_rate_product < 0.0 && later.range_rate_product > 0.0;
}

}  // namespace

std::optional<ApproachEvent> find_close_approach(const StateSource& primary, const StateSource& secondary,
                                                 double start_ds50_utc, double end_ds50_utc,
                                                 double distance_threshold_km, const std::vector<TimeWindow>* near) {
  const double start = start_ds50_utc;
  const double end = end_ds50_utc;
  Search search(primary, secondary, start, end);
  // With windows, a sample is read only where a step or bracket that meets them needs it.
  std::optional<std::pair<double, Relative>> previous;  // the sample just before, when read
  bool sampled_to_end = true;
  for (long k = 0;; ++k) {
    const double t = start + static_cast<double>(k) * kCloseApproachStepDays;
    if (!(t - end < kTimeToleranceDays)) break;
    const double before = start + static_cast<double>(k - 1) * kCloseApproachStepDays;
    const double next = start + static_cast<double>(k + 1) * kCloseApproachStepDays;
    const bool last = !(next - end < kTimeToleranceDays);
    const bool bracket_needed = k > 0 && meets(near, before, t);
    const bool prediction_needed = meets(near, t, next);
    const bool end_needed = last && end - t >= kTimeToleranceDays && meets(near, t, end);
    if (!bracket_needed && !prediction_needed && !end_needed) {
      previous.reset();
      continue;
    }
    const auto rel = search.relative(t);
    if (!rel) {
      sampled_to_end = false;
      break;
    }
    if (previous && bracket_needed && closing_then_opening(previous->second, *rel))
      search.offer(search.bracketed(previous->first, previous->second, t, *rel));
    if (prediction_needed) search.offer(search.predicted(t, *rel, next));
    previous.emplace(t, *rel);
  }
  // The piece of the span after the last sample, when the span is not a whole number of steps.
  if (sampled_to_end && previous && end - previous->first >= kTimeToleranceDays &&
      meets(near, previous->first, end)) {
    const auto at_end = search.relative(end);
    if (at_end && closing_then_opening(previous->second, *at_end))
      search.offer(search.bracketed(previous->first, previous->second, end, *at_end));
  }
  const Candidate& best = search.best();
  if (!(distance_threshold_km > best.distance_km)) return std::nullopt;
  return ApproachEvent{best.ds50_utc, best.distance_km};
}

}  // namespace vastorin::events
