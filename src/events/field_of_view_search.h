// The field-of-view search: which satellites lie within an angle of a sensor's pointing
// direction, seen from a ground site at one instant.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/observatory.h"
#include "bodies/satellite.h"
#include "elements/topocentric_elements.h"
#include "events/field_of_view.h"
#include "time/epoch.h"

namespace vastorin {

// One candidate satellite and the key it is known by in the report.
using KeyedSatellite = std::pair<std::string, const Satellite*>;

// The report at `epoch`: every satellite that can be propagated there and whose line of sight
// from the site lies within `angular_threshold_deg` of the pointing direction, in the order
// given, searched in parallel on the global pool. A satellite at the site itself is at angle
// 0. An internal error when the epoch cannot be converted to UT1.
FieldOfViewReport field_of_view_report(const Observatory& site, const Epoch& epoch,
                                       const TopocentricElements& sensor_direction, double angular_threshold_deg,
                                       const std::vector<KeyedSatellite>& satellites);

// Observatory.get_field_of_view_report(epoch, sensor_direction, angular_threshold, sats): the
// members of `sats` under their keys. The constellation is only read, so it is borrowed rather
// than copied member by member.
FieldOfViewReport get_field_of_view_report(const Observatory& site, const Epoch& epoch,
                                           const TopocentricElements& sensor_direction, double angular_threshold,
                                           Constellation& sats);

}  // namespace vastorin
