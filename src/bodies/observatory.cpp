/*
 * Places a ground site in TEME: its position comes from the geodetic-to-TEME conversion at a day
 * count, and its velocity from the Earth's rotation applied to that position. The rest of the file
 * exposes the site to Python with its id, name, coordinates, sensors and state.
 */
#include "bodies/observatory.h"

#include "binding/bind.h"
#include "elements/tle.h"
#include "saal/astro_func_interface.h"

namespace vastorin {

namespace {

// WGS-72 rotation rate of the Earth, rad/s (the model every other conversion here uses).
constexpr double kEarthRotationRadPerSec = 7.292115146706979e-5;

}  // namespace

// Each new site gets a fresh random UUID; its name stays absent and its sensor list empty.
Observatory::Observatory(double latitude, double longitude, double altitude)
    : id(new_uuid4()), latitude(latitude), longitude(longitude), altitude(altitude) {}

CartesianVector Observatory::position_at(double ds50) const {
  return CartesianVector(saal::llh_to_teme_time(ds50, {latitude, longitude, altitude}));
}

CartesianState Observatory::get_state_at_epoch(const Epoch& epoch) const {
  const CartesianVector position = position_at(epoch.days_since_1950());
  return CartesianState(epoch, position, earth_fixed_velocity(position), ReferenceFrame::TEME);
}

// With w = (0, 0, w), w x r = (-w y, w x, 0). A point at x = 6378 km, y = 0 moves about 0.465 km/s
// along y, and z never contributes.
CartesianVector earth_fixed_velocity(const CartesianVector& teme_position) {
  return CartesianVector(-kEarthRotationRadPerSec * teme_position.y(), kEarthRotationRadPerSec * teme_position.x(),
                         0.0);
}

namespace {

Observatory make_observatory(double latitude, double longitude, double altitude) {
  return Observatory(latitude, longitude, altitude);
}

std::string get_id(const Observatory& site) { return site.id; }
void set_id(Observatory& site, std::string site_id) { site.id = std::move(site_id); }

// Appends, so adding the same sensor twice keeps both copies.
void add_sensor(Observatory& site, Sensor sensor) { site.sensors.push_back(std::move(sensor)); }

}  // namespace

}  // namespace vastorin

using vastorin::Observatory;

VASTORIN_CLASS(Observatory, "Observatory", "vastorin.bodies") {
  using namespace vastorin;
  cls.constructor<"Observatory(latitude, longitude, altitude)", &make_observatory>();
  cls.readwrite<"id", &get_id, &set_id, "site_id">();
  cls.field<"name", &Observatory::name>();
  cls.field<"latitude", &Observatory::latitude>();
  cls.field<"longitude", &Observatory::longitude>();
  cls.field<"altitude", &Observatory::altitude>();
  cls.readonly<"sensors", &Observatory::sensors>();
  cls.method<"add_sensor(sensor)", &add_sensor>();
  cls.method<"get_state_at_epoch(epoch)", &Observatory::get_state_at_epoch>();
}
