// A ground site: geodetic latitude and longitude (degrees) and height (km) on the Earth model,
// with the sensors it carries. A plain value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bodies/sensor.h"
#include "elements/cartesian_state.h"
#include "time/epoch.h"

namespace vastorin {

class Observatory {
 public:
  Observatory(double latitude, double longitude, double altitude);

  // The site's TEME position (km) at the epoch's day count taken unconverted.
  CartesianVector position_at(double ds50) const;

  // The site's TEME state at the epoch: it turns with the Earth, so its velocity is the
  // rotation's w x r.
  CartesianState get_state_at_epoch(const Epoch& epoch) const;

  std::string id;
  std::optional<std::string> name;
  double latitude;   // degrees, geodetic
  double longitude;  // degrees, east
  double altitude;   // km
  std::vector<Sensor> sensors;
};

// The velocity of a point fixed to the Earth at a TEME position: w x r about the z axis, with
// the WGS-72 rotation rate (rad/s).
CartesianVector earth_fixed_velocity(const CartesianVector& teme_position);

}  // namespace vastorin
