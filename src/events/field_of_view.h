// The field-of-view records: which satellites lie within an angle of a sensor's pointing
// direction at one instant, and where each is seen from the site.
#pragma once

#include <string>
#include <vector>

#include "elements/cartesian_vector.h"
#include "elements/topocentric_elements.h"
#include "time/epoch.h"

namespace vastorin {

struct FieldOfViewCandidate {
  std::string satellite_id;  // the constellation key the satellite is held under
  TopocentricElements direction;
};

struct FieldOfViewReport {
  Epoch epoch;
  CartesianVector sensor_position;  // TEME, km
  TopocentricElements sensor_direction;
  double fov_angle;  // degrees
  std::vector<FieldOfViewCandidate> candidates;
};

}  // namespace vastorin
