/*
 * Builds an observation's measurement and weight vectors and the matching predicted vector from a
 * satellite, plus a residual that compares the propagated state with a point on the observed line
 * of sight. components() decides which optional entries appear, and each vector builder follows
 * it, so lengths and order agree entry by entry. Propagation goes through predicted_state, which
 * turns a failure into error text that names the satellite and UTC time. The bottom of the file
 * registers Observation and ObservationResidual with Python.
 */
#include "estimation/observation.h"

#include <cmath>

#include "binding/bind.h"
#include "elements/ephemeris.h"
#include "saal/astro_func_interface.h"
#include "saal/sat_state.h"

namespace vastorin {

namespace {

// A noise of 0.5 gives a weight of 4; a zero noise gives an infinite weight, which
// noises_are_usable reports.
double inverse_variance(double noise) { return 1.0 / (noise * noise); }

}  // namespace

Observation::Components Observation::components() const {
  // An optional component counts only when both the observed value and the sensor noise are
  // present; a range observed without a range noise is left out of measurements, weights and
  // predictions alike.
  return Components{
      .range = observed_.range && sensor_.range_noise,
      .range_rate = observed_.range_rate && sensor_.range_rate_noise,
      .right_ascension_rate = observed_.right_ascension_rate && sensor_.angular_rate_noise,
      .declination_rate = observed_.declination_rate && sensor_.angular_rate_noise,
  };
}

std::pair<std::vector<double>, std::vector<double>> Observation::get_measurement_and_weight_vector() const {
  const Components with = components();
  // Right ascension and declination always lead, so index 0 is always right ascension; the
  // Jacobian's angle wrap relies on that row.
  std::vector<double> measurements{observed_.right_ascension(), observed_.declination()};
  std::vector<double> weights(2, inverse_variance(sensor_.angular_noise));
  const auto add = [&](bool present, const std::optional<double>& value, const std::optional<double>& noise) {
    // The dereferences below are valid because components() required both the value and the noise.
    // For example, range and range rate with noises but no angle rates gives [ra, dec, range,
    // range_rate] with four weights.
    if (!present) return;
    measurements.push_back(*value);
    weights.push_back(inverse_variance(*noise));
  };
  add(with.range, observed_.range, sensor_.range_noise);
  add(with.range_rate, observed_.range_rate, sensor_.range_rate_noise);
  add(with.right_ascension_rate, observed_.right_ascension_rate, sensor_.angular_rate_noise);
  add(with.declination_rate, observed_.declination_rate, sensor_.angular_rate_noise);
  return {std::move(measurements), std::move(weights)};
}

bool Observation::noises_are_usable() const {
  // The angular noise is always checked because the angles are always in the vectors; the
  // angle-rate noise is checked once for either rate because both rates share it.
  const auto usable = [](double noise) { return std::isfinite(noise) && noise > 0.0; };
  const Components with = components();
  return usable(sensor_.angular_noise) && (!with.range || usable(*sensor_.range_noise)) &&
         (!with.range_rate || usable(*sensor_.range_rate_noise)) &&
         (!(with.right_ascension_rate || with.declination_rate) || usable(*sensor_.angular_rate_noise));
}

Result<CartesianState> Observation::predicted_state(const Satellite& satellite) const {
  std::optional<CartesianState> state = satellite.get_state_at_epoch(epoch_);
  if (!state) {
    return ErrorText{"Error propagating satellite " + satellite.id() + " to " +
                     utc_timestamp(epoch_.days_since_1950())};
  }
  return std::move(*state);
}

Result<std::vector<double>> Observation::get_predicted_vector(const Satellite& satellite) const {
  Result<CartesianState> state = predicted_state(satellite);
  if (!state) return ErrorText{state.error()};
  // The predicted TEME state is converted to topocentric values seen from the observer, then
  // appended under the same flags as the measurements so the two vectors line up.
  const TopocentricElements predicted = saal::teme_to_topocentric(observer_teme_position_.components(), state.value());
  const Components with = components();
  std::vector<double> values{predicted.right_ascension(), predicted.declination()};
  if (with.range) values.push_back(*predicted.range);
  if (with.range_rate) values.push_back(*predicted.range_rate);
  if (with.right_ascension_rate) values.push_back(*predicted.right_ascension_rate);
  if (with.declination_rate) values.push_back(*predicted.declination_rate);
  return values;
}

std::optional<ObservationResidual> Observation::get_residual(const Satellite& satellite) const {
  Result<CartesianState> state = predicted_state(satellite);
  if (!state) return std::nullopt;
  const saal::PosVel predicted = state.value().pos_vel();
  const auto& observer = observer_teme_position_.components();
  const auto& direction = observed_.observed_direction().components();
  // The distance from the observer to the predicted position sets how far along the observed
  // direction the comparison point is placed.
  const double range = std::hypot(predicted.position[0] - observer[0], predicted.position[1] - observer[1],
                                  predicted.position[2] - observer[2]);
  saal::StateVector primary{};
  saal::StateVector secondary{};
  for (int i = 0; i < 3; ++i) {
    primary[i] = predicted.position[i];
    primary[i + 3] = predicted.velocity[i];
    // Both states carry the predicted velocity, so only the position offset from the observed line
    // of sight separates them.
    secondary[i] = observer[i] + range * direction[i];
    secondary[i + 3] = predicted.velocity[i];
  }
  // Only the first twelve entries of the comparison are copied into the residual, in the order the
  // struct lists them.
  const auto delta = saal::compare_teme_states(primary, secondary, epoch_.days_since_1950());
  return ObservationResidual{delta[0], delta[1], delta[2], delta[3], delta[4],  delta[5],
                             delta[6], delta[7], delta[8], delta[9], delta[10], delta[11]};
}

}  // namespace vastorin

namespace {

using vastorin::CartesianVector;
using vastorin::Epoch;
using vastorin::Observation;
using vastorin::ObservationResidual;
using vastorin::Sensor;
using vastorin::TopocentricElements;

// A free function with by-value parameters serves as the Python constructor, moving the sensor and
// observed elements into the observation.
Observation make_observation(Sensor sensor, Epoch epoch, TopocentricElements observed_teme_topocentric,
                             CartesianVector observer_teme_position) {
  return Observation(std::move(sensor), epoch, std::move(observed_teme_topocentric), observer_teme_position);
}

// Returns the sensor by value, so Python receives its own copy rather than a reference into the
// observation.
Sensor sensor_copy(const Observation& observation) { return observation.sensor(); }

}  // namespace

// Angles, range, range rate and the satellite id can be written from Python; the two angle rates
// are read-only.
VASTORIN_CLASS(Observation, "Observation", "vastorin.estimation") {
  cls.constructor<"Observation(sensor, epoch, observed_teme_topocentric, observer_teme_position)", &make_observation>();
  cls.readonly<"sensor", &sensor_copy>();
  cls.readonly<"epoch", &Observation::epoch>();
  cls.readwrite<"right_ascension", &Observation::right_ascension, &Observation::set_right_ascension>();
  cls.readwrite<"declination", &Observation::declination, &Observation::set_declination>();
  cls.readwrite<"range", &Observation::range, &Observation::set_range>();
  cls.readwrite<"range_rate", &Observation::range_rate, &Observation::set_range_rate>();
  cls.readonly<"right_ascension_rate", &Observation::right_ascension_rate>();
  cls.readonly<"declination_rate", &Observation::declination_rate>();
  cls.readwrite<"observed_satellite_id", &Observation::observed_satellite_id, &Observation::set_observed_satellite_id>();
  cls.method<"get_residual(satellite)", &Observation::get_residual>();
}

// Each field is exposed read-only, in the order the comparison fills them.
VASTORIN_CLASS(ObservationResidual, "ObservationResidual", "vastorin.estimation") {
  cls.readonly<"range", &ObservationResidual::range>();
  cls.readonly<"time", &ObservationResidual::time>();
  cls.readonly<"radial", &ObservationResidual::radial>();
  cls.readonly<"in_track", &ObservationResidual::in_track>();
  cls.readonly<"cross_track", &ObservationResidual::cross_track>();
  cls.readonly<"velocity", &ObservationResidual::velocity>();
  cls.readonly<"radial_velocity", &ObservationResidual::radial_velocity>();
  cls.readonly<"in_track_velocity", &ObservationResidual::in_track_velocity>();
  cls.readonly<"cross_track_velocity", &ObservationResidual::cross_track_velocity>();
  cls.readonly<"beta", &ObservationResidual::beta>();
  cls.readonly<"height", &ObservationResidual::height>();
  cls.readonly<"angular_momentum", &ObservationResidual::angular_momentum>();
}
