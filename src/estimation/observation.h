// One sensor measurement of a satellite's direction (with optional range, range rate and
// angle rates), the measurement and weight vectors it contributes to a fit, the same values
// predicted from a satellite, and its residual against a satellite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bodies/satellite.h"
#include "bodies/sensor.h"
#include "elements/cartesian_vector.h"
#include "elements/topocentric_elements.h"
#include "exceptions/error.h"
#include "time/epoch.h"

namespace vastorin {

// The first twelve entries of the engine's state comparison, in its order (see
// engine/satstate/satstate.h for units and definitions).
struct ObservationResidual {
  double range = 0.0;
  double time = 0.0;
  double radial = 0.0;
  double in_track = 0.0;
  double cross_track = 0.0;
  double velocity = 0.0;
  double radial_velocity = 0.0;
  double in_track_velocity = 0.0;
  double cross_track_velocity = 0.0;
  double beta = 0.0;
  double height = 0.0;
  double angular_momentum = 0.0;
};

class Observation {
 public:
  Observation(Sensor sensor, Epoch epoch, TopocentricElements observed, CartesianVector observer_teme_position)
      : sensor_(std::move(sensor)),
        epoch_(epoch),
        observed_(std::move(observed)),
        observer_teme_position_(observer_teme_position) {}

  const Sensor& sensor() const { return sensor_; }
  const Epoch& epoch() const { return epoch_; }
  const TopocentricElements& observed_teme_topocentric() const { return observed_; }
  const CartesianVector& observer_teme_position() const { return observer_teme_position_; }

  double right_ascension() const { return observed_.right_ascension(); }
  double declination() const { return observed_.declination(); }
  void set_right_ascension(double degrees) { observed_.set_right_ascension(degrees); }
  void set_declination(double degrees) { observed_.set_declination(degrees); }
  const std::optional<double>& range() const { return observed_.range; }
  const std::optional<double>& range_rate() const { return observed_.range_rate; }
  void set_range(std::optional<double> range) { observed_.range = range; }
  void set_range_rate(std::optional<double> range_rate) { observed_.range_rate = range_rate; }
  const std::optional<double>& right_ascension_rate() const { return observed_.right_ascension_rate; }
  const std::optional<double>& declination_rate() const { return observed_.declination_rate; }
  const std::optional<int32_t>& observed_satellite_id() const { return observed_satellite_id_; }
  void set_observed_satellite_id(std::optional<int32_t> id) { observed_satellite_id_ = id; }

  // Right ascension and declination, then range, range rate and the two angle rates where the
  // observation has the value and the sensor the matching noise; weights 1 / noise^2.
  std::pair<std::vector<double>, std::vector<double>> get_measurement_and_weight_vector() const;

  // Whether every noise the vectors use is positive and finite (a weight 1 / noise^2 from any
  // other noise would be infinite, not a number, or hide a sign error).
  bool noises_are_usable() const;

  // The same components predicted from the satellite's propagator, or the text "Error
  // propagating satellite <id> to <UTC time>".
  Result<std::vector<double>> get_predicted_vector(const Satellite& satellite) const;

  // The difference between the satellite and the observation placed on its line of sight at
  // the predicted range; nothing when the satellite cannot be propagated.
  std::optional<ObservationResidual> get_residual(const Satellite& satellite) const;

 private:
  // Which optional components the vectors carry, in their order.
  struct Components {
    bool range, range_rate, right_ascension_rate, declination_rate;
  };
  Components components() const;
  Result<CartesianState> predicted_state(const Satellite& satellite) const;

  Sensor sensor_;
  Epoch epoch_;
  TopocentricElements observed_;
  CartesianVector observer_teme_position_;
  std::optional<int32_t> observed_satellite_id_;
};

}  // namespace vastorin
