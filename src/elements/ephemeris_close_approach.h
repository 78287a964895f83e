// The close-approach search between two ephemerides, and the radial range an ephemeris shows
// to it.
#pragma once

#include <optional>
#include <vector>

#include "elements/ephemeris.h"
#include "events/close_approach.h"
#include "events/close_approach_search.h"
#include "events/radial_range.h"

namespace vastorin {

// The least distance of `primary` to `secondary` over the primary's span, when below the
// threshold (km); see events/close_approach_search.h. The record is in UTC and names both
// ephemerides by their number and their `satellite_id`. A primary whose span the store cannot
// give is an internal error carrying the store's text. `near`: a screening's proof of where the
// pair may come near (events::find_close_approach).
std::optional<CloseApproach> get_close_approach(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold,
                                                const std::vector<events::TimeWindow>* near = nullptr);

// The radial range of an ephemeris whose states lie at evenly spaced nodes (every ephemeris
// built by sampling), from those nodes; see events/radial_range.h. A store that cannot answer
// at the ephemeris's own nodes is an internal error.
events::RadialRange radial_range(const Ephemeris& ephemeris);

}  // namespace vastorin
