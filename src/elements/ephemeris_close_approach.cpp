/*
 * Adapts ephemerides to the close-approach search. Each one is wrapped as a state source queried
 * at UTC day counts, and the primary's span bounds the search. radial_range rebuilds an
 * ephemeris's evenly spaced nodes from its count and span.
 */
#include "elements/ephemeris_close_approach.h"

#include <vector>

#include "events/close_approach_search.h"
#include "time/time_span.h"

namespace vastorin {

namespace {

// An ephemeris read as a state source of the search: day counts as UTC, TEME states.
class EphemerisSource final : public events::StateSource {
 public:
  explicit EphemerisSource(const Ephemeris& ephemeris) : ephemeris_(ephemeris) {}
  std::optional<saal::PosVel> state_at(double ds50_utc) const override {
    auto state = ephemeris_.get_state_at_epoch(Epoch(ds50_utc, TimeSystem::UTC));
    // A lookup the store cannot answer has already been printed by get_state_at_epoch and reaches
    // the search as a missing state.
    if (!state) return std::nullopt;
    return state->pos_vel();
  }

 private:
  const Ephemeris& ephemeris_;
};

}  // namespace

std::optional<CloseApproach> get_close_approach(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold,
                                                const std::vector<events::TimeWindow>* near) {
  const auto [start, end] = primary.ds50_utc_range().value_or_internal();
  // The store answers at every time of a table's span; windows skip samples only when the
  // secondary's span covers the primary's.
  if (near != nullptr) {
    const auto secondary_range = secondary.ds50_utc_range();
    // Without a readable secondary span covering [start, end], the windows are dropped and every
    // sample is taken.
    if (!secondary_range || secondary_range.value().first > start || secondary_range.value().second < end)
      near = nullptr;
  }
  const auto event = events::find_close_approach(EphemerisSource(primary), EphemerisSource(secondary), start, end,
                                                 distance_threshold, near);
  if (!event) return std::nullopt;
  return CloseApproach{Epoch(event->ds50_utc, TimeSystem::UTC),
                       event->distance_km,
                       primary.sat_num(),
                       secondary.sat_num(),
                       primary.satellite_id(),
                       secondary.satellite_id()};
}

events::RadialRange radial_range(const Ephemeris& ephemeris) {
  const int32_t n = ephemeris.number_of_states().value_or_internal();
  const auto [start, end] = ephemeris.ds50_utc_range().value_or_internal();
  // With 5 states over days 0 to 1 the step is 0.25 days; a single state gives a step of 0.
  const double step_days = n > 1 ? (end - start) / static_cast<double>(n - 1) : 0.0;
  std::vector<saal::PosVel> nodes;
  nodes.reserve(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    // The last node is taken at `end` itself rather than at start plus (n-1) steps, so rounding
    // cannot move it off the stored state.
    const double t = k == n - 1 ? end : start + static_cast<double>(k) * step_days;
    auto state = ephemeris.get_state_at_epoch(Epoch(t, TimeSystem::UTC));
    if (!state) throw InternalError("The ephemeris of " + ephemeris.satellite_id() + " has no state at its own node");
    nodes.push_back(state->pos_vel());
  }
  return events::radial_range_of_nodes(nodes, step_days * kSecondsPerDay);
}

}  // namespace vastorin
