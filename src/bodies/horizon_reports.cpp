/*
 * Finds the spans when satellites stand above a minimum elevation at ground sites. It handles one
 * satellite against many observatories, or many satellites against one observatory. Both sides are
 * sampled with the same node step, taken from the minimum duration, and searched with
 * horizon_accesses, one pool task per site or satellite. Each task writes only its own slot, and
 * the slots are concatenated in input order into a HorizonAccessReport.
 */
#include "bodies/horizon_reports.h"

#include <algorithm>
#include <cstddef>

#include "bodies/sampling.h"
#include "elements/horizon_search.h"
#include "lib/parallel.h"

namespace vastorin {

namespace {

// An empty result adds nothing; found accesses are moved, not copied.
void append(std::vector<HorizonAccess>& to, std::optional<std::vector<HorizonAccess>>&& found) {
  if (!found) return;
  to.insert(to.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
}

HorizonAccessReport report_of(std::vector<HorizonAccess> accesses, const Epoch& start, const Epoch& end, double min_el,
                              double min_duration_days) {
  // The minimum duration is stored back as a TimeSpan built from the days value.
  return HorizonAccessReport{std::move(accesses), start, end, min_el, TimeSpan::from_days(min_duration_days)};
}

}  // namespace

double access_node_step_days(double min_duration_days) {
  // The node step is half the minimum duration, but never more than kSearchStepDays. For example,
  // a minimum of 0.01 days gives 0.005 days unless the cap is smaller.
  return std::min(0.5 * min_duration_days, kSearchStepDays);
}

std::optional<HorizonAccessReport> observatory_access_report(const Satellite& satellite,
                                                             const std::vector<Observatory>& sites,
                                                             const Epoch& start, const Epoch& end,
                                                             double min_el, double min_duration_days) {
  // Thresholds are validated before any ephemeris is built.
  check_horizon_thresholds(min_el, min_duration_days);
  const double node_step = access_node_step_days(min_duration_days);
  const std::optional<Ephemeris> ephemeris = satellite.get_ephemeris(start, end, node_step);
  // With no satellite ephemeris the whole report is nothing, unlike satellites_access_report,
  // where such a satellite just contributes no accesses.
  if (!ephemeris) return std::nullopt;

  std::vector<std::optional<std::vector<HorizonAccess>>> found(sites.size());
  pool::for_each_index(sites.size(), [&](std::size_t i) {
    // Each task builds its own site's ephemeris; all tasks only read the shared satellite
    // ephemeris.
    const Ephemeris site = sites[i].get_ephemeris(start, end, node_step);
    found[i] = horizon_accesses(*ephemeris, site, min_el, min_duration_days);
  });
  std::vector<HorizonAccess> accesses;
  // Accesses come out grouped by site, in the order of sites.
  for (auto& f : found) append(accesses, std::move(f));
  return report_of(std::move(accesses), start, end, min_el, min_duration_days);
}

HorizonAccessReport satellites_access_report(const std::vector<const Satellite*>& satellites, const Observatory& site,
                                             const Epoch& start, const Epoch& end, double min_el,
                                             double min_duration_days) {
  check_horizon_thresholds(min_el, min_duration_days);
  const double node_step = access_node_step_days(min_duration_days);
  // The site ephemeris is built once before the tasks start, not once per satellite.
  const Ephemeris site_ephemeris = site.get_ephemeris(start, end, node_step);

  // Each task builds, searches and drops its own satellite's ephemeris; all read the one site
  // ephemeris and none writes to it.
  std::vector<std::optional<std::vector<HorizonAccess>>> found(satellites.size());
  pool::for_each_index(satellites.size(), [&](std::size_t i) {
    const std::optional<Ephemeris> ephemeris = satellites[i]->get_ephemeris(start, end, node_step);
    // A satellite without an ephemeris leaves its slot empty and adds nothing.
    if (ephemeris) found[i] = horizon_accesses(*ephemeris, site_ephemeris, min_el, min_duration_days);
  });
  std::vector<HorizonAccess> accesses;
  for (auto& f : found) append(accesses, std::move(f));
  return report_of(std::move(accesses), start, end, min_el, min_duration_days);
}

std::optional<HorizonAccessReport> get_observatory_access_report(const Satellite& satellite,
                                                                 std::vector<Observatory> observatories,
                                                                 const Epoch& start, const Epoch& end,
                                                                 double min_el, const TimeSpan& min_duration) {
  return observatory_access_report(satellite, observatories, start, end, min_el, min_duration.in_days());
}

HorizonAccessReport get_horizon_access_report(const Constellation& constellation, const Observatory& site,
                                              const Epoch& start, const Epoch& end, double min_el,
                                              const TimeSpan& min_duration) {
  std::vector<const Satellite*> satellites;
  // These pointers point into the constellation in member order, so it must not change during the
  // call.
  for (const Constellation::Member* member : constellation.members()) satellites.push_back(&member->second);
  return satellites_access_report(satellites, site, start, end, min_el, min_duration.in_days());
}

}  // namespace vastorin
