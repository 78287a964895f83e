#include "events/field_of_view_search.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "lib/parallel.h"
#include "saal/astro_func_interface.h"

namespace vastorin {

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// The angle (degrees) between the line of sight and the pointing direction; 0 when either is
// zero. The cosine is held to [-1, 1]: rounding can put a satellite exactly on the pointing
// direction a hair outside it, and it is still in the field.
double angle_deg(const CartesianVector& line_of_sight, const CartesianVector& direction) {
  const double lengths = line_of_sight.magnitude() * direction.magnitude();
  if (lengths == 0.0) return 0.0;
  const double cosine = line_of_sight.dot(direction) / lengths;
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * kRadToDeg;
}

}  // namespace

FieldOfViewReport field_of_view_report(const Observatory& site, const Epoch& epoch,
                                       const TopocentricElements& sensor_direction, double angular_threshold_deg,
                                       const std::vector<KeyedSatellite>& satellites) {
  const CartesianVector sensor = site.position_at(epoch.days_since_1950());
  FieldOfViewReport report{epoch, sensor, sensor_direction, angular_threshold_deg, {}};
  // Converting the epoch to UT1 fails before any task starts, not inside one.
  epoch.fk5_greenwich_angle_or_internal();
  const CartesianVector& direction = sensor_direction.observed_direction();

  std::vector<std::optional<FieldOfViewCandidate>> found(satellites.size());
  pool::for_each_index(satellites.size(), [&](std::size_t i) {
    const auto& [key, satellite] = satellites[i];
    const std::optional<CartesianState> state = satellite->get_state_at_epoch(epoch);
    if (!state) return;
    // Not a number (a state that is not finite) fails the test and is left out.
    if (!(angular_threshold_deg >= angle_deg(state->position() - sensor, direction))) return;
    found[i] = FieldOfViewCandidate{key, saal::teme_to_topocentric(sensor.components(), *state)};
  });
  for (auto& candidate : found)
    if (candidate) report.candidates.push_back(std::move(*candidate));
  return report;
}

FieldOfViewReport get_field_of_view_report(const Observatory& site, const Epoch& epoch,
                                           const TopocentricElements& sensor_direction, double angular_threshold,
                                           Constellation& sats) {
  std::vector<KeyedSatellite> satellites;
  for (const Constellation::Member* member : std::as_const(sats).members())
    satellites.emplace_back(member->first, &member->second);
  return field_of_view_report(site, epoch, sensor_direction, angular_threshold, satellites);
}

}  // namespace vastorin
