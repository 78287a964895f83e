/*
 * Holds a satellite's identity, elements and force properties, and keeps an SGP4 propagator built
 * from a TLE of them. Setters that change the elements or forces rebuild the propagator through
 * make_tle, so those values and the propagator's record agree. Stepping and cloning go the other
 * way and copy elements out of the propagator. Sampling follows the plan from sampling.h, which is
 * checked before the propagator is, and a failed or non-finite SGP4 state ends a series with
 * nothing. The bottom half wraps the class for Python and turns failed statuses into ValueError.
 */
#include "bodies/satellite.h"

#include <cmath>

#include "binding/bind.h"
#include "bodies/close_approach_screening.h"
#include "bodies/horizon_reports.h"
#include "bodies/sampling.h"
#include "bodies/state_array.h"
#include "saal/sgp4_prop_interface.h"

namespace vastorin {

namespace {

// Used by every satellite built without a TLE; from_tle replaces these values with the record's
// own.
ForceProperties default_force_properties() {
  ForceProperties properties;
  properties.srp_coefficient = 0.03;
  properties.srp_area = 1.0;
  properties.drag_coefficient = 0.01;
  properties.drag_area = 1.0;
  properties.mass = 1.0;
  properties.mean_motion_dot = 0.0;
  properties.mean_motion_dot_dot = 0.0;
  return properties;
}

constexpr const char* kNoPropagator = "Inertial propagator is not set";

// A state that is not finite (SGP4 far outside its domain) is no state: the store would refuse
// it, and plot data would carry NaN.
bool is_finite(const CartesianState& state) {
  const saal::PosVel pos_vel = state.pos_vel();
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(pos_vel.position[i]) || !std::isfinite(pos_vel.velocity[i])) return false;
  return true;
}

// The propagated state at a sample, or nothing.
std::optional<CartesianState> sample_state(const InertialPropagator& propagator, const Epoch& epoch) {
  // A state that SGP4 returned but that holds NaN or infinity is treated the same as a failure.
  auto state = propagator.get_cartesian_state_at_epoch(epoch);
  if (!state || !is_finite(*state)) return std::nullopt;
  return state;
}

}  // namespace

Satellite::Satellite() : id_(new_uuid4()), force_properties_(default_force_properties()) {}

// Every field is read from the record before it is moved into the propagator at the end;
// reordering these lines would read a moved-from TLE.
Satellite Satellite::from_tle(TLE tle) {
  Satellite satellite;
  satellite.id_ = tle.id();
  satellite.name_ = tle.name();
  satellite.norad_id_ = tle.norad_id();
  satellite.keplerian_state_ = tle.keplerian_state();
  satellite.force_properties_ = tle.force_properties();
  satellite.propagator_.emplace(std::move(tle));
  return satellite;
}

// Dereferences the stored state, so callers must first make sure one is present, as to_tle and
// set_force_properties do.
Result<TLE> Satellite::make_tle() const {
  return TLE::create(id_, norad_id_, name_, Classification::Unclassified, "", *keplerian_state_, force_properties_);
}

void Satellite::rebuild_propagator() {
  // The new propagator is built before the old one is dropped, so a failure here leaves the
  // current propagator in place.
  InertialPropagator rebuilt(make_tle().value_or_internal());
  propagator_.reset();
  propagator_.emplace(std::move(rebuilt));
}

Status Satellite::set_keplerian_state(const KeplerianState& state) {
  keplerian_state_ = state;
  if (state.type == KeplerianType::Osculating) return ErrorText{"Osculating elements not implemented"};
  rebuild_propagator();
  return {};
}

void Satellite::set_force_properties(const ForceProperties& properties) {
  force_properties_ = properties;
  // Without a state there is nothing to build a TLE from, and an osculating state cannot be turned
  // into one, so in both cases only the properties are stored.
  if (!keplerian_state_ || keplerian_state_->type == KeplerianType::Osculating) return;
  rebuild_propagator();
}

std::optional<GeodeticPosition> Satellite::geodetic_position() const {
  if (!keplerian_state_) return std::nullopt;
  // The elements are converted to a Cartesian state and then to TEME, and the TEME-to-geodetic
  // conversion runs at that state's own epoch.
  const CartesianState teme = keplerian_state_->to_cartesian().to_frame(ReferenceFrame::TEME);
  const saal::Vector3 llh =
      saal::teme_to_llh_time(teme.epoch().days_since_1950(), teme.position().components());
  return GeodeticPosition{llh[0], llh[1], llh[2]};
}

std::optional<double> Satellite::periapsis() const {
  if (!keplerian_state_) return std::nullopt;
  return keplerian_state_->elements.periapsis();
}

std::optional<double> Satellite::apoapsis() const {
  if (!keplerian_state_) return std::nullopt;
  return keplerian_state_->elements.apoapsis();
}

std::optional<CartesianState> Satellite::get_state_at_epoch(const Epoch& epoch) const {
  if (!propagator_) return std::nullopt;
  return propagator_->get_cartesian_state_at_epoch(epoch);
}

Status Satellite::step_to_epoch(double ds50_utc) {
  if (!propagator_) return ErrorText{kNoPropagator};
  // On failure the stored state is left as it was; only a successful step copies the re-epoched
  // elements back.
  if (Status stepped = propagator_->step_to_epoch(ds50_utc); !stepped) return stepped;
  keplerian_state_ = propagator_->tle().keplerian_state();
  return {};
}

Result<std::optional<TLE>> Satellite::to_tle() const {
  // Having no state is not an error: it yields an empty optional inside a successful result.
  if (!keplerian_state_) return std::optional<TLE>{};
  auto tle = make_tle();
  if (!tle) return ErrorText{tle.error()};
  return std::optional<TLE>{std::move(tle).value()};
}

Result<Satellite> Satellite::clone_at_epoch(double days_since_1950, TimeSystem time_system) const {
  if (!propagator_) return ErrorText{kNoPropagator};
  const Epoch epoch(days_since_1950, time_system);
  auto propagator = propagator_->clone_at_epoch(epoch);
  if (!propagator) return ErrorText{propagator.error()};
  // The mean elements come from the satellite's existing propagator, evaluated at the requested
  // day count.
  const saal::Sgp4Output output =
      saal::get_all_at_ds50(propagator_->tle().key(), days_since_1950).value_or_internal();
  // The copy constructor duplicates the propagator, which is then dropped and replaced by the one
  // re-epoched to the target.
  Satellite clone(*this);
  clone.propagator_.reset();
  clone.propagator_.emplace(std::move(propagator).value());
  clone.keplerian_state_ = KeplerianState(epoch, KeplerianElements::from_engine(saal::mean_elements_of(output)),
                                          ReferenceFrame::TEME, propagator_->tle().type());
  return clone;
}

std::optional<Ephemeris> Satellite::get_ephemeris(const Epoch& start, const Epoch& end, double step_days) const {
  // Planned before the propagator check, so an invalid step or epoch raises even for a satellite
  // without a propagator.
  const SamplingPlan plan = plan_samples(start, end, step_days, StepCap::QuarterSpan);
  if (!propagator_) return std::nullopt;
  // All samples in one batch; the first that SGP4 fails at makes the whole result nothing.
  std::vector<Epoch> epochs;
  for_each_sample(plan, [&](const Epoch& epoch) {
    epochs.push_back(epoch);
    return true;
  });
  std::optional<Ephemeris> ephemeris;
  for (auto& state : propagator_->get_cartesian_states_at_epochs(epochs)) {
    if (!state || !is_finite(*state)) return std::nullopt;
    // The first good state creates the ephemeris under the satellite's id; later states are
    // appended in sample order.
    if (ephemeris)
      ephemeris->add_state(*state);
    else
      ephemeris.emplace(id_, *state);
  }
  return ephemeris;
}

std::optional<OrbitPlotData> Satellite::get_plot_data(const Epoch& start, const Epoch& end, double step_days) const {
  // Unlike get_ephemeris, the step is not capped at a quarter of the span, and each sample is
  // propagated on its own, stopping at the first failure.
  const SamplingPlan plan = plan_samples(start, end, step_days, StepCap::None);
  if (!propagator_) return std::nullopt;
  OrbitPlotData data(id_);
  const bool complete = for_each_sample(plan, [&](const Epoch& epoch) {
    auto state = sample_state(*propagator_, epoch);
    if (!state) return false;
    // Each propagated state is converted to Keplerian elements, and six of them go into the plot
    // row together with the sample's epoch.
    const KeplerianElements elements = state->to_keplerian().elements;
    data.add_state(plot_state_of(epoch, elements.semi_major_axis, elements.eccentricity, elements.inclination,
                                 elements.raan, elements.argument_of_perigee, elements.mean_anomaly));
    return true;
  });
  if (!complete) return std::nullopt;
  return data;
}

namespace {

Satellite make() { return Satellite(); }

Satellite from_tle(const TLE& tle) { return Satellite::from_tle(TLE(tle)); }

void set_keplerian_state(Satellite& satellite, const KeplerianState& state) {
  // A failed status, including the osculating refusal, raises ValueError in Python.
  satellite.set_keplerian_state(state).raise_if_failed(ErrorKind::Value);
}

void step_to_epoch(Satellite& satellite, const Epoch& epoch) {
  // The epoch's day count is passed as it is, in whatever time system the epoch carries.
  satellite.step_to_epoch(epoch.days_since_1950()).raise_if_failed(ErrorKind::Value);
}

std::optional<TLE> to_tle(const Satellite& satellite) { return satellite.to_tle().value_or_raise(ErrorKind::Value); }

std::optional<Ephemeris> get_ephemeris(const Satellite& satellite, const Epoch& start_epoch, const Epoch& end_epoch,
                                       const TimeSpan& step) {
  return satellite.get_ephemeris(start_epoch, end_epoch, step.in_days());
}

std::optional<CloseApproach> get_close_approach(const Satellite& satellite, Satellite& other, const Epoch& start_epoch,
                                                const Epoch& end_epoch, double distance_threshold) {
  return satellite_close_approach(satellite, other, start_epoch, end_epoch, distance_threshold);
}

// Our own extension for numpy users: the states at the epochs as rows of one array.
StateArray get_state_array(const Satellite& satellite, const std::vector<Epoch>& epochs) {
  // One row per epoch; without a propagator every row is marked invalid and filled with NaN.
  StateArray array({epochs.size()}, {});
  if (!satellite.propagator()) {
    array.set_invalid_rows(0, epochs.size());
    return array;
  }
  // The single engine key and the epochs' day counts go to one grid fill, which marks as invalid
  // each row whose code is non-zero.
  const int64_t key = satellite.propagator()->sgp4_key();
  array.fill_sgp4_rows(0, &key, 1, days_of(epochs));
  return array;
}

std::optional<OrbitPlotData> get_plot_data(const Satellite& satellite, const Epoch& start, const Epoch& end,
                                           const TimeSpan& step) {
  return satellite.get_plot_data(start, end, step.in_days());
}

}  // namespace

}  // namespace vastorin

using vastorin::Satellite;

VASTORIN_CLASS(Satellite, "Satellite", "vastorin.bodies") {
  using namespace vastorin;
  cls.constructor<"Satellite()", &make>();
  cls.static_method<"from_tle(tle)", &from_tle>();
  cls.readwrite<"id", &Satellite::id, &Satellite::set_id, "satellite_id">();
  cls.readwrite<"name", &Satellite::name, &Satellite::set_name>();
  cls.readwrite<"norad_id", &Satellite::norad_id, &Satellite::set_norad_id>();
  cls.readwrite<"keplerian_state", &Satellite::keplerian_state, &set_keplerian_state>();
  cls.readwrite<"force_properties", &Satellite::force_properties, &Satellite::set_force_properties>();
  cls.readonly<"geodetic_position", &Satellite::geodetic_position>();
  cls.readonly<"periapsis", &Satellite::periapsis>();
  cls.readonly<"apoapsis", &Satellite::apoapsis>();
  cls.method<"get_state_at_epoch(epoch)", &Satellite::get_state_at_epoch>();
  cls.method<"step_to_epoch(epoch)", &step_to_epoch>();
  cls.method<"get_ephemeris(start_epoch, end_epoch, step)", &get_ephemeris>();
  cls.method<"get_plot_data(start, end, step)", &get_plot_data>();
  cls.method<"get_close_approach(other, start_epoch, end_epoch, distance_threshold)", &get_close_approach>();
  cls.method<"get_observatory_access_report(observatories, start, end, min_el, min_duration)",
             &get_observatory_access_report>();
  cls.method<"to_tle()", &to_tle>();
  cls.method<"get_state_array(epochs)", &get_state_array>();
}
