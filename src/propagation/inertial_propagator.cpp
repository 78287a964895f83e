/*
 * Implements SGP4 propagation over one TLE record, whose engine key is initialised when the
 * propagator is built and released when it is destroyed. A single epoch is one engine call. Many
 * epochs go through days_of and one vectorised call, and states_of_rows turns the resulting rows
 * into optional TEME states. step_to_epoch swaps in a re-epoched record only after that record's
 * key is initialised. clone_at_epoch builds a fresh record from the mean elements at an epoch.
 */
#include "propagation/inertial_propagator.h"

#include "binding/bind.h"
#include "propagation/sgp4_output.h"
#include "saal/sgp4_prop_interface.h"

namespace vastorin {

// Keeps the epochs' order, so index i of the result belongs to epochs[i] and lines up with the
// batch's rows.
std::vector<double> days_of(const std::vector<Epoch>& epochs) {
  std::vector<double> days(epochs.size());
  for (std::size_t i = 0; i < epochs.size(); ++i) days[i] = epochs[i].days_since_1950();
  return days;
}

// Rows are flat, three values per epoch, so epoch 2 reads position[6..8] and velocity[6..8]; a
// nonzero code leaves that slot empty, and rows must hold at least as many entries as there are
// epochs.
std::vector<std::optional<CartesianState>> states_of_rows(const std::vector<Epoch>& epochs,
                                                          const saal::PosVelRows& rows) {
  std::vector<std::optional<CartesianState>> states(epochs.size());
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    if (rows.codes[i] != 0) continue;
    saal::PosVel state;
    for (int k = 0; k < 3; ++k) {
      state.position[k] = rows.position[3 * i + k];
      state.velocity[k] = rows.velocity[3 * i + k];
    }
    states[i].emplace(epochs[i], state, ReferenceFrame::TEME);
  }
  return states;
}

// The record is moved in before sgp4_init because the init works on the stored record's key; a
// refusal raises an internal error rather than leaving a propagator that cannot evaluate.
InertialPropagator::InertialPropagator(TLE tle) : tle_(std::move(tle)) {
  saal::sgp4_init(tle_->key()).internal_if_failed();
}

// Initialises the key of the copied record just as the constructor from a TLE does, leaving the
// other propagator untouched.
InertialPropagator::InertialPropagator(const InertialPropagator& other) : tle_(*other.tle_) {
  saal::sgp4_init(tle_->key()).internal_if_failed();
}

InertialPropagator::~InertialPropagator() { remove_sgp4_state(); }

void InertialPropagator::remove_sgp4_state() noexcept {
  // A moved-from propagator has no record and a key of 0 has nothing to remove; a failed removal
  // is reported as unraisable because this runs from the destructor and must not throw.
  if (!tle_ || tle_->key() == 0) return;
  if (Status removed = saal::sgp4_remove(tle_->key()); !removed)
    bind::report_unraisable_internal_error("SGP4 state of a propagator could not be removed: " + removed.error());
}

std::optional<CartesianState> InertialPropagator::get_cartesian_state_at_epoch(const Epoch& epoch) const {
  // A failed SGP4 evaluation gives an empty result rather than an error, so callers decide how to
  // treat gaps.
  auto state = saal::sgp4_pos_vel_at_ds50(tle_->key(), epoch.days_since_1950());
  if (!state) return std::nullopt;
  return CartesianState(epoch, state.value(), ReferenceFrame::TEME);
}

std::vector<std::optional<CartesianState>> InertialPropagator::get_cartesian_states_at_epochs(
    const std::vector<Epoch>& epochs) const {
  // A failure of the whole batch is an internal error, while a failure at one epoch shows only in
  // that row's code.
  const saal::PosVelRows rows = saal::sgp4_pos_vel_at_times(tle_->key(), days_of(epochs)).value_or_internal();
  return states_of_rows(epochs, rows);
}

std::optional<KeplerianState> InertialPropagator::get_keplerian_state_at_epoch(const Epoch& epoch) const {
  // Of the engine's full output only the mean elements are kept, tagged with the record's theory
  // type.
  auto output = saal::get_all_at_ds50(tle_->key(), epoch.days_since_1950());
  if (!output) return std::nullopt;
  return KeplerianState(epoch, KeplerianElements::from_engine(saal::mean_elements_of(output.value())),
                        ReferenceFrame::TEME, tle_->type());
}

Status InertialPropagator::step_to_epoch(double ds50_utc) {
  auto lines = saal::reepoch_tle(tle_->key(), ds50_utc);
  if (!lines) return ErrorText{lines.error()};
  auto stepped = TLE::from_two_lines(lines.value().first, lines.value().second);
  if (!stepped) return ErrorText{stepped.error()};
  // The stepped record is initialised before the old one lets go, so the propagator keeps
  // working whatever happens, and the old key's SGP4 state does not outlive its record.
  if (Status initialised = saal::sgp4_init(stepped.value().key()); !initialised) return initialised;
  remove_sgp4_state();
  tle_.emplace(std::move(stepped).value());
  return {};
}

// The new record keeps the old one's id, NORAD number, name, classification, designator and force
// properties, with only the elements replaced; the returned propagator's constructor then
// initialises its key.
Result<InertialPropagator> InertialPropagator::clone_at_epoch(const Epoch& epoch) const {
  auto output = saal::get_all_at_ds50(tle_->key(), epoch.days_since_1950());
  if (!output) return ErrorText{output.error()};
  const KeplerianState mean(epoch, KeplerianElements::from_engine(saal::mean_elements_of(output.value())),
                            ReferenceFrame::TEME, tle_->type());
  auto record = TLE::create(tle_->id(), tle_->norad_id(), tle_->name(), tle_->classification(), tle_->designator(),
                            mean, tle_->force_properties());
  if (!record) return ErrorText{record.error()};
  return InertialPropagator(std::move(record).value());
}

namespace {

// Copies the caller's TLE so the propagator owns a record of its own.
InertialPropagator from_tle(const TLE& tle) { return InertialPropagator(TLE(tle)); }

// Read from the current record on each access, so the values follow any later step_to_epoch.
KeplerianState keplerian_state(const InertialPropagator& propagator) { return propagator.tle().keplerian_state(); }

ForceProperties force_properties(const InertialPropagator& propagator) {
  return propagator.tle().force_properties();
}

}  // namespace

}  // namespace vastorin

using vastorin::InertialPropagator;

VASTORIN_CLASS(InertialPropagator, "InertialPropagator", "vastorin.propagation") {
  using namespace vastorin;
  cls.static_method<"from_tle(tle)", &from_tle>();
  cls.method<"get_cartesian_state_at_epoch(epoch)", &InertialPropagator::get_cartesian_state_at_epoch>();
  cls.method<"get_keplerian_state_at_epoch(epoch)", &InertialPropagator::get_keplerian_state_at_epoch>();
  cls.readonly<"keplerian_state", &keplerian_state>();
  cls.readonly<"force_properties", &force_properties>();
}
