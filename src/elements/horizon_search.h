// The horizon-access search: when a satellite stands at or above a minimum elevation seen from
// a ground site, over the span of the satellite's states.
//
// The search reads states only through two lookups, so that it does not care where they come
// from (stored ephemerides, a propagator, a site's rotation): it is a pure function of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "elements/cartesian_state.h"
#include "events/horizon_access.h"

namespace vastorin {

// A TEME state at a UTC day count, or nothing where the source has none.
using StateLookup = std::function<std::optional<CartesianState>(double ds50_utc)>;

struct HorizonSearch {
  double start_ds50_utc;  // the satellite's span
  double end_ds50_utc;
  double min_elevation_deg;
  double min_duration_days;
  std::string satellite_id;
  std::string observatory_id;
};

// Raises ValueError for a minimum duration that is not a positive number of days at least the
// search's time tolerance, and for a minimum elevation that is not a number.
void check_horizon_thresholds(double min_elevation_deg, double min_duration_days);

// The accesses in time order, or nothing when either source has no state at the span start.
//
// Samples are half the minimum duration apart. A crossing of the minimum elevation is found by
// a change of side between two samples, and its kind from that change (below to above: a rise;
// above to below: a set). It is refined inside those two samples only, by Newton steps on the
// elevation rate, each step that would leave the bracket replaced by a bisection. A set closes
// only the access opened by the rise of the same visibility interval, or the one in progress
// at the span start; a crossing that cannot be refined (a state missing inside the bracket)
// opens nothing and closes the open access unreported. An access still in progress at the last
// sample is not reported, except when no crossing was found at all and the satellite was
// visible at the start: then one access covers the whole span, whatever its length.
std::optional<std::vector<HorizonAccess>> find_horizon_accesses(const HorizonSearch& search,
                                                                const StateLookup& satellite,
                                                                const StateLookup& site);

}  // namespace vastorin
