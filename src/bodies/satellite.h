// One Earth-orbiting object: an identity, a Keplerian state, force properties, and the SGP4
// propagator built from a TLE of those values.
//
// The satellite owns its propagator; copying a satellite copies the propagator, which loads
// its element set again under new keys, so two satellites never share an engine
// registration. Whenever the propagator is rebuilt from the satellite's own values,
// `keplerian_state` and `force_properties` equal those of the propagator's TLE; after an
// osculating state (or force properties without a usable state) was assigned they may differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "elements/cartesian_state.h"
#include "elements/ephemeris.h"
#include "elements/geodetic_position.h"
#include "elements/keplerian_state.h"
#include "elements/orbit_plot_data.h"
#include "elements/tle.h"
#include "exceptions/error.h"
#include "propagation/force_properties.h"
#include "propagation/inertial_propagator.h"

namespace vastorin {

class Satellite {
 public:
  // A new satellite: a random UUID, catalogue number 99999, no name, no state, no propagator
  // and the default force properties.
  Satellite();
  // Takes the record over: identity, elements and force properties come from it.
  static Satellite from_tle(TLE tle);

  Satellite(const Satellite&) = default;
  Satellite(Satellite&&) noexcept = default;
  Satellite& operator=(const Satellite&) = delete;
  Satellite& operator=(Satellite&&) = delete;

  const std::string& id() const { return id_; }
  const std::optional<std::string>& name() const { return name_; }
  int32_t norad_id() const { return norad_id_; }
  const std::optional<KeplerianState>& keplerian_state() const { return keplerian_state_; }
  const ForceProperties& force_properties() const { return force_properties_; }
  const std::optional<InertialPropagator>& propagator() const { return propagator_; }

  void set_id(std::string id) { id_ = std::move(id); }
  void set_name(std::optional<std::string> name) { name_ = std::move(name); }
  void set_norad_id(int32_t norad_id) { norad_id_ = norad_id; }

  // Stores the state, then rebuilds the propagator from it; an osculating state stays stored
  // but fails with "Osculating elements not implemented" and leaves the propagator alone.
  Status set_keplerian_state(const KeplerianState& state);
  // Stores the properties; rebuilds the propagator when a non-osculating state is present.
  void set_force_properties(const ForceProperties& properties);

  // Two-body position of the stored elements, whatever their theory; nothing without a state.
  std::optional<GeodeticPosition> geodetic_position() const;
  std::optional<double> periapsis() const;
  std::optional<double> apoapsis() const;

  // TEME state at the epoch's day count taken as UTC; nothing without a propagator or when
  // SGP4 fails there.
  std::optional<CartesianState> get_state_at_epoch(const Epoch& epoch) const;

  // Re-epochs the propagator to a UTC day count and takes the stepped elements as the state.
  Status step_to_epoch(double ds50_utc);

  // A TLE of the satellite's current values; nothing without a state.
  Result<std::optional<TLE>> to_tle() const;

  // A copy whose propagator and state hold the mean elements at the epoch.
  Result<Satellite> clone_at_epoch(double days_since_1950, TimeSystem time_system) const;

  // The propagator sampled from `start` to `end` every `step_days` (see sampling.h): nothing
  // without a propagator or when SGP4 fails at a sample; ValueError for a step that is not
  // positive or too small to cover the span.
  std::optional<Ephemeris> get_ephemeris(const Epoch& start, const Epoch& end, double step_days) const;
  std::optional<OrbitPlotData> get_plot_data(const Epoch& start, const Epoch& end, double step_days) const;

 private:
  Result<TLE> make_tle() const;
  void rebuild_propagator();

  std::string id_;
  std::optional<std::string> name_;
  int32_t norad_id_ = 99999;
  std::optional<InertialPropagator> propagator_;
  std::optional<KeplerianState> keplerian_state_;
  ForceProperties force_properties_;
};

}  // namespace vastorin
