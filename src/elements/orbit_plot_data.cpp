/*
 * Turns mean elements into plot samples and gathers the samples into columns that Python reads.
 * plot_state_of gets a two-body position from the six elements. It converts that position to
 * latitude, longitude and altitude at the epoch's day count, and takes apogee and perigee radii
 * from the elements. add_state appends each field of one sample to its own vector, so every column
 * has the same length and index k in each column is the same sample. The two VASTORIN_CLASS blocks
 * expose the sample fields and the columns as read-only attributes.
 */
#include "elements/orbit_plot_data.h"

#include <cmath>

#include "binding/bind.h"
#include "elements/ephemeris.h"
#include "elements/keplerian_elements.h"
#include "saal/astro_func_interface.h"

namespace vastorin {

// Each column gets exactly one push per call, which keeps the columns aligned. A new quantity
// needs its push added here as well as its vector and accessor.
void OrbitPlotData::add_state(const OrbitPlotState& state) {
  // Only the day count is used, so the epoch's time system has no effect on the text.
  std::string timestamp = utc_timestamp(state.epoch.days_since_1950());
  epochs_.push_back(std::move(timestamp));
  latitudes_.push_back(state.latitude);
  longitudes_.push_back(state.longitude);
  altitudes_.push_back(state.altitude);
  semi_major_axes_.push_back(state.semi_major_axis);
  eccentricities_.push_back(state.eccentricity);
  inclinations_.push_back(state.inclination);
  raans_.push_back(state.raan);
  radii_.push_back(state.radius);
  apogee_radii_.push_back(state.apogee_radius);
  perigee_radii_.push_back(state.perigee_radius);
}

OrbitPlotState plot_state_of(const Epoch& epoch, double semi_major_axis, double eccentricity, double inclination,
                             double raan, double argument_of_perigee, double mean_anomaly) {
  const KeplerianElements elements{semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, mean_anomaly};
  // Only the position half of the position and velocity pair is kept; the velocity is dropped.
  const saal::Vector3 position = saal::keplerian_to_pos_vel(elements.to_engine()).position;
  // The result is ordered latitude, longitude, altitude, as the next lines read it.
  const saal::Vector3 llh = saal::teme_to_llh_time(epoch.days_since_1950(), position);
  OrbitPlotState state;
  state.latitude = llh[0];
  state.longitude = llh[1];
  state.altitude = llh[2];
  state.semi_major_axis = semi_major_axis;
  state.eccentricity = eccentricity;
  state.inclination = inclination;
  state.raan = raan;
  // Distance from the Earth's centre as the norm of the position: (3, 4, 12) km gives 13 km.
  state.radius = std::hypot(position[0], position[1], position[2]);
  // These come from the elements, not from the sampled position, so they bound the radius column
  // rather than follow it.
  state.apogee_radius = elements.apoapsis();
  state.perigee_radius = elements.periapsis();
  state.epoch = epoch;
  return state;
}

}  // namespace vastorin

using vastorin::OrbitPlotData;
using vastorin::OrbitPlotState;

// All fields are read-only, so Python cannot alter a sample it receives.
VASTORIN_CLASS(OrbitPlotState, "OrbitPlotState", "vastorin.elements") {
  cls.readonly<"latitude", &OrbitPlotState::latitude>();
  cls.readonly<"longitude", &OrbitPlotState::longitude>();
  cls.readonly<"altitude", &OrbitPlotState::altitude>();
  cls.readonly<"semi_major_axis", &OrbitPlotState::semi_major_axis>();
  cls.readonly<"eccentricity", &OrbitPlotState::eccentricity>();
  cls.readonly<"inclination", &OrbitPlotState::inclination>();
  cls.readonly<"raan", &OrbitPlotState::raan>();
  cls.readonly<"radius", &OrbitPlotState::radius>();
  cls.readonly<"apogee_radius", &OrbitPlotState::apogee_radius>();
  cls.readonly<"perigee_radius", &OrbitPlotState::perigee_radius>();
  cls.readonly<"epoch", &OrbitPlotState::epoch>();
}

VASTORIN_CLASS(OrbitPlotData, "OrbitPlotData", "vastorin.elements") {
  cls.readonly<"satellite_id", &OrbitPlotData::satellite_id>();
  cls.readonly<"epochs", &OrbitPlotData::epochs>();
  cls.readonly<"latitudes", &OrbitPlotData::latitudes>();
  cls.readonly<"longitudes", &OrbitPlotData::longitudes>();
  cls.readonly<"altitudes", &OrbitPlotData::altitudes>();
  cls.readonly<"semi_major_axes", &OrbitPlotData::semi_major_axes>();
  cls.readonly<"eccentricities", &OrbitPlotData::eccentricities>();
  cls.readonly<"inclinations", &OrbitPlotData::inclinations>();
  cls.readonly<"raans", &OrbitPlotData::raans>();
  cls.readonly<"radii", &OrbitPlotData::radii>();
  cls.readonly<"apogee_radii", &OrbitPlotData::apogee_radii>();
  cls.readonly<"perigee_radii", &OrbitPlotData::perigee_radii>();
}
