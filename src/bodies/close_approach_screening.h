// Close approaches between satellites: the pieces shared by the satellite pair search and the
// constellation screenings.
//
// Every screening builds each object's ephemeris first and reads its radial range from it
// (events/radial_range.h); a pair whose ranges stay farther apart than the threshold is not
// searched. The search itself is a pure function of the two ephemerides, so a further
// conservative pair filter can stand in front of it.
#pragma once

#include <optional>
#include <vector>

#include "bodies/satellite.h"
#include "elements/ephemeris.h"
#include "events/close_approach.h"
#include "events/close_approach_search.h"
#include "events/radial_range.h"
#include "time/epoch.h"

namespace vastorin {

// A satellite's ephemeris for a screening, with the radial range it shows.
struct ScreenedEphemeris {
  Ephemeris ephemeris;
  events::RadialRange range;
};

// The satellite sampled over [start, end] every 10 minutes (at most a quarter of the span);
// nothing without a propagator or when SGP4 fails at a sample.
std::optional<ScreenedEphemeris> screening_ephemeris(const Satellite& satellite, const Epoch& start, const Epoch& end);

// The close approach of a pair, or nothing when their radial ranges keep them apart. `near`:
// where the screening's pair filter lets them come near (null: anywhere).
std::optional<CloseApproach> screen_pair(const ScreenedEphemeris& primary, const ScreenedEphemeris& secondary,
                                         double distance_threshold,
                                         const std::vector<events::TimeWindow>* near = nullptr);

// Satellite.get_close_approach: nothing when either satellite has no Keplerian state or no
// ephemeris over the span, or when the pair is kept apart or never nearer than the threshold.
std::optional<CloseApproach> satellite_close_approach(const Satellite& satellite, const Satellite& other,
                                                      const Epoch& start, const Epoch& end,
                                                      double distance_threshold);

}  // namespace vastorin
