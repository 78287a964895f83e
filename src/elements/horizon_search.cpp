#include "elements/horizon_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bodies/sampling.h"
#include "saal/astro_func_interface.h"
#include "time/time_span.h"

namespace vastorin {

namespace {

// A refinement stops when its correction, or its bracket, is below this (seconds).
constexpr double kCrossingToleranceSec = 1e-6;
// Newton settles a crossing in a few steps; where it wanders, each step that would leave the
// bracket becomes a bisection, and 64 halvings shrink any bracket of days below the tolerance.
constexpr int kMaxRefinementSteps = 64;

enum class Side { Below, Above, Unknown };

// At or above the limit counts as above.
Side side_of(double elevation_deg, double min_elevation_deg) {
  const double x = elevation_deg - min_elevation_deg;
  if (std::isnan(x)) return Side::Unknown;
  return x >= 0.0 ? Side::Above : Side::Below;
}

// An elevation sample: the time and the elevation (degrees) there.
struct Sample {
  double t;
  double elevation;
};

// The site's geodetic latitude and longitude, kept while the site stays put on the Earth.
struct SiteOnEarth {
  saal::Vector3 fixed_position{};  // Earth-fixed, km
  double latitude_rad = 0.0;
  double longitude_rad = 0.0;
  bool known = false;
};

// A site that moves less than this (km) in the Earth-fixed frame keeps its geodetic
// coordinates: 1 mm shifts the local vertical by 1e-8 degree.
constexpr double kSiteStillKm = 1e-6;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

class Search {
 public:
  Search(const HorizonSearch& search, const StateLookup& satellite, const StateLookup& site)
      : s_(search), satellite_(satellite), site_(site) {}

  std::optional<std::vector<HorizonAccess>> run() {
    const std::optional<HorizonState> first = view_at(s_.start_ds50_utc);
    if (!first) return std::nullopt;
    bool crossed = false;
    const bool visible_at_start = side_of(first->elements.elevation, s_.min_elevation_deg) == Side::Above;
    if (visible_at_start) open_ = *first;

    const double step = 0.5 * s_.min_duration_days;
    Sample previous{s_.start_ds50_utc, first->elements.elevation};
    // Sample k at start + k step, not by adding the step again and again: the sum drifts, and
    // samples computed this way fall exactly on the nodes of an ephemeris sampled at the same
    // step, where the store answers with the stored state.
    for (int64_t k = 1;; ++k) {
      const double t = s_.start_ds50_utc + static_cast<double>(k) * step;
      if (!(t - s_.end_ds50_utc < kTimeToleranceDays)) break;
      const std::optional<Sample> sample = elevation_at(t);
      if (!sample) break;
      const Side before = side_of(previous.elevation, s_.min_elevation_deg);
      const Side after = side_of(sample->elevation, s_.min_elevation_deg);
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

  // The elevation alone, as from_teme_states computes it (the line of sight on the geodetic
  // vertical of the site at its local sidereal angle), without the other nine components:
  // samples only need their side. The site's geodetic coordinates are solved again only when
  // it has moved on the Earth.
  std::optional<Sample> elevation_at(double t) {
    const std::optional<CartesianState> site = site_(t);
    if (!site) return std::nullopt;
    const std::optional<CartesianState> satellite = satellite_(t);
    if (!satellite) return std::nullopt;
    const double theta = site->epoch().fk5_greenwich_angle_or_internal();
    const saal::Vector3& r = site->position().components();
    const double ct = std::cos(theta), st = std::sin(theta);
    const saal::Vector3 fixed{ct * r[0] + st * r[1], -st * r[0] + ct * r[1], r[2]};
    if (!site_on_earth_.known || std::hypot(fixed[0] - site_on_earth_.fixed_position[0],
                                            fixed[1] - site_on_earth_.fixed_position[1],
                                            fixed[2] - site_on_earth_.fixed_position[2]) > kSiteStillKm) {
      const saal::Vector3 llh = saal::teme_to_llh(theta, r);
      site_on_earth_ = {fixed, llh[0] * kDegToRad, llh[1] * kDegToRad, true};
    }
    const double local = theta + site_on_earth_.longitude_rad;
    const double cp = std::cos(site_on_earth_.latitude_rad), sp = std::sin(site_on_earth_.latitude_rad);
    const saal::Vector3& p = satellite->position().components();
    const double rho[3] = {p[0] - r[0], p[1] - r[1], p[2] - r[2]};
    const double range = std::sqrt(rho[0] * rho[0] + rho[1] * rho[1] + rho[2] * rho[2]);
    if (range == 0.0) return Sample{t, 0.0};
    const double up = cp * std::cos(local) * rho[0] + cp * std::sin(local) * rho[1] + sp * rho[2];
    return Sample{t, std::asin(std::clamp(up / range, -1.0, 1.0)) * kRadToDeg};
  }

  // A change of side between two samples: the kind comes from the change; an unknown side
  // (an elevation that is not a number) ends any open access unreported.
  void on_change(Side before, Side after, const Sample& a, const Sample& b) {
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
  // [a, b]: Newton on the elevation rate from the straight line through the two samples, with
  // a bisection wherever a step would leave the bracket. Nothing when a state is missing.
  std::optional<HorizonState> refine(const Sample& a, const Sample& b, Side side_a) const {
    double lo = a.t;
    double hi = b.t;
    double t = a.t + (b.t - a.t) * (s_.min_elevation_deg - a.elevation) / (b.elevation - a.elevation);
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
  SiteOnEarth site_on_earth_;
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

std::optional<std::vector<HorizonAccess>> horizon_accesses(const Ephemeris& satellite, const Ephemeris& sensor,
                                                           double min_elevation_deg, double min_duration_days) {
  check_horizon_thresholds(min_elevation_deg, min_duration_days);
  const auto [start, end] = satellite.ds50_utc_range().value_or_internal();
  const HorizonSearch search{start, end, min_elevation_deg, min_duration_days, satellite.satellite_id(),
                             sensor.satellite_id()};
  return find_horizon_accesses(
      search, [&](double t) { return satellite.get_state_at_epoch(Epoch(t, TimeSystem::UTC)); },
      [&](double t) { return sensor.get_state_at_epoch(Epoch(t, TimeSystem::UTC)); });
}

std::optional<std::vector<HorizonAccess>> get_horizon_accesses(const Ephemeris& satellite, Ephemeris& sensor,
                                                               double min_el, const TimeSpan& min_duration) {
  return horizon_accesses(satellite, sensor, min_el, min_duration.in_days());
}

}  // namespace vastorin
