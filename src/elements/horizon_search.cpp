#include "elements/horizon_search.h"

#include <cmath>

#include "time/time_span.h"

namespace vastorin {

namespace {

// Two times closer than this (days) are the same time.
constexpr double kTimeToleranceDays = 1e-10;
// A refinement stops when its correction, or its bracket, is below this (seconds).
constexpr double kCrossingToleranceSec = 1e-6;
// Newton halves the bracket's error at worst through bisection; 64 halvings take any bracket
// of days far below the tolerance.
constexpr int kMaxRefinementSteps = 64;

enum class Side { Below, Above, Unknown };

// At or above the limit counts as above.
Side side_of(double elevation_deg, double min_elevation_deg) {
  const double x = elevation_deg - min_elevation_deg;
  if (std::isnan(x)) return Side::Unknown;
  return x >= 0.0 ? Side::Above : Side::Below;
}

class Search {
 public:
  Search(const HorizonSearch& search, const StateLookup& satellite, const StateLookup& site)
      : s_(search), satellite_(satellite), site_(site) {}

  std::optional<std::vector<HorizonAccess>> run() {
    const std::optional<HorizonState> first = view_at(s_.start_ds50_utc);
    if (!first) return std::nullopt;
    bool crossed = false;
    const bool visible_at_start = side(*first) == Side::Above;
    if (visible_at_start) open_ = *first;

    const double step = 0.5 * s_.min_duration_days;
    HorizonState previous = *first;
    for (double t = s_.start_ds50_utc + step; t - s_.end_ds50_utc < kTimeToleranceDays; t += step) {
      std::optional<HorizonState> sample = view_at(t);
      if (!sample) break;
      const Side before = side(previous);
      const Side after = side(*sample);
      if (before != after || before == Side::Unknown) {
        crossed = true;
        on_change(before, after, previous, *sample);
      }
      previous = *sample;
    }

    if (!crossed && visible_at_start) return whole_span(*first);
    return std::move(accesses_);
  }

 private:
  Side side(const HorizonState& h) const { return side_of(h.elements.elevation, s_.min_elevation_deg); }

  std::optional<HorizonState> view_at(double t) const {
    std::optional<CartesianState> site = site_(t);
    if (!site) return std::nullopt;
    std::optional<CartesianState> satellite = satellite_(t);
    if (!satellite) return std::nullopt;
    return HorizonState::from_teme_states(*site, *satellite);
  }

  // A change of side between two samples: the kind comes from the change; an unknown side
  // (an elevation that is not a number) ends any open access unreported.
  void on_change(Side before, Side after, const HorizonState& a, const HorizonState& b) {
    const bool rise = before == Side::Below && after == Side::Above;
    const bool set = before == Side::Above && after == Side::Below;
    std::optional<HorizonState> crossing;
    if (rise || set) crossing = refine(a, b, before);
    if (rise) {
      open_ = crossing;
      return;
    }
    if (set && crossing && open_) {
      const double duration = crossing->epoch.days_after(open_->epoch);
      if (s_.min_duration_days - duration < kTimeToleranceDays)
        accesses_.push_back(HorizonAccess{*open_, *crossing, s_.satellite_id, s_.observatory_id});
    }
    open_.reset();
  }

  // The crossing between samples a and b (a on side `side_a`, b on the other), never leaving
  // [a, b]: Newton on the elevation rate from the earlier sample's own prediction, with a
  // bisection wherever a step would leave the bracket. Nothing when a state is missing.
  std::optional<HorizonState> refine(const HorizonState& a, const HorizonState& b, Side side_a) const {
    double lo = a.epoch.days_since_1950();
    double hi = b.epoch.days_since_1950();
    double t = newton_from(a);
    for (int i = 0; i < kMaxRefinementSteps; ++i) {
      if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
      const std::optional<HorizonState> h = view_at(t);
      if (!h) return std::nullopt;
      const Side here = side(*h);
      if (here == Side::Unknown) return std::nullopt;
      (here == side_a ? lo : hi) = t;
      const double correction_sec = correction_of(*h);
      const double next = t + correction_sec * kDaysPerSecond;
      const bool converged = std::abs(correction_sec) < kCrossingToleranceSec;
      const bool bracket_closed = (hi - lo) * kSecondsPerDay < kCrossingToleranceSec;
      if (converged || bracket_closed) {
        t = std::isfinite(next) && next >= lo && next <= hi ? next : t;
        break;
      }
      t = next;
    }
    return view_at(t);
  }

  // Seconds to the crossing by the elevation rate; not a number where the rate is zero or
  // absent.
  double correction_of(const HorizonState& h) const {
    const double rate = h.elements.elevation_rate.value_or(std::nan(""));
    return (s_.min_elevation_deg - h.elements.elevation) / rate;
  }

  double newton_from(const HorizonState& h) const {
    return h.epoch.days_since_1950() + correction_of(h) * kDaysPerSecond;
  }

  // Visible at the start and no crossing seen: one access over the whole span.
  std::optional<std::vector<HorizonAccess>> whole_span(const HorizonState& first) {
    std::vector<HorizonAccess> accesses;
    const double end = s_.end_ds50_utc;
    const std::optional<CartesianState> satellite = satellite_(end);
    if (!satellite) return accesses;
    const std::optional<CartesianState> site = site_(end);
    if (!site) throw InternalError("the site has no state at the end of the satellite's span");
    accesses.push_back(
        HorizonAccess{first, HorizonState::from_teme_states(*site, *satellite), s_.satellite_id, s_.observatory_id});
    return accesses;
  }

  const HorizonSearch& s_;
  const StateLookup& satellite_;
  const StateLookup& site_;
  std::optional<HorizonState> open_;
  std::vector<HorizonAccess> accesses_;
};

}  // namespace

void check_horizon_thresholds(double min_elevation_deg, double min_duration_days) {
  if (!(min_duration_days > 0.0)) throw Error(ErrorKind::Value, "min_duration must be positive");
  // Samples half a duration apart must be farther apart than two distinguishable times.
  if (0.5 * min_duration_days < kTimeToleranceDays)
    throw Error(ErrorKind::Value, "min_duration must be at least 2e-10 days");
  if (std::isnan(min_elevation_deg)) throw Error(ErrorKind::Value, "min_el must be a number");
}

std::optional<std::vector<HorizonAccess>> find_horizon_accesses(const HorizonSearch& search,
                                                                const StateLookup& satellite,
                                                                const StateLookup& site) {
  check_horizon_thresholds(search.min_elevation_deg, search.min_duration_days);
  return Search(search, satellite, site).run();
}

}  // namespace vastorin
