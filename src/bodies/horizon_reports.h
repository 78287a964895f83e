// Horizon-access reports: one satellite against many sites, and many satellites against one
// site, searched in parallel on the global pool and joined in the order given.
#pragma once

#include <optional>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/observatory.h"
#include "bodies/satellite.h"
#include "events/horizon_access.h"
#include "time/epoch.h"
#include "time/time_span.h"

namespace vastorin {

// Node step (days) of the ephemerides a report builds for a minimum duration: the search's
// sample step, half the minimum duration, but never more than 10 minutes. LEO states
// interpolated between nodes 20 or 30 minutes apart are kilometres off, enough to make and lose
// passes; and with nodes at the sample step every sample is a stored state, so only the
// refinement of a crossing interpolates (the first query of an interval fits its series, which
// costs far more than a stored state).
double access_node_step_days(double min_duration_days);

// The satellite's accesses from every site, in site order; nothing when the satellite's
// ephemeris cannot be built. ValueError for a minimum duration that is not positive.
std::optional<HorizonAccessReport> observatory_access_report(const Satellite& satellite,
                                                             const std::vector<Observatory>& sites,
                                                             const Epoch& start, const Epoch& end,
                                                             double min_el, double min_duration_days);

// The accesses of every satellite that has an ephemeris over the span, from one site, in the
// satellites' order. ValueError for a minimum duration that is not positive.
HorizonAccessReport satellites_access_report(const std::vector<const Satellite*>& satellites, const Observatory& site,
                                             const Epoch& start, const Epoch& end, double min_el,
                                             double min_duration_days);

// Satellite.get_observatory_access_report(observatories, start, end, min_el, min_duration).
std::optional<HorizonAccessReport> get_observatory_access_report(const Satellite& satellite,
                                                                 std::vector<Observatory> observatories,
                                                                 const Epoch& start, const Epoch& end,
                                                                 double min_el, const TimeSpan& min_duration);

// Constellation.get_horizon_access_report(site, start, end, min_el, min_duration).
HorizonAccessReport get_horizon_access_report(const Constellation& constellation, const Observatory& site,
                                              const Epoch& start, const Epoch& end, double min_el,
                                              const TimeSpan& min_duration);

}  // namespace vastorin
