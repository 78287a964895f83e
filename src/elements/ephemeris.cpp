/*
 * Wraps one registration in the engine's external-ephemeris store. The constructor creates the key
 * from the first state's frame and day count, add_state appends states under it, and the lookups
 * read a state, the count and the span back. owns_key_ decides which object removes the key in the
 * destructor. A failed state lookup prints one line and returns nothing instead of raising.
 */
#include "elements/ephemeris.h"

#include <cstdio>

#include "binding/bind.h"
#include "saal/ext_ephem_interface.h"
#include "saal/time_func_interface.h"

namespace vastorin {

namespace {

int coordinate_system_of(ReferenceFrame frame) {
  switch (frame) {
    case ReferenceFrame::TEME: return saal::kEphemerisTEME;
    case ReferenceFrame::J2000: return saal::kEphemerisJ2000;
    case ReferenceFrame::EFG: return saal::kEphemerisEFG;
    case ReferenceFrame::ECR: return saal::kEphemerisECR;
  }
  // Reached only when `frame` holds a value outside the four enumerators the switch covers.
  throw InternalError("Unknown reference frame");
}

// The line is written whole with one call of the C library and flushed at once: it can come
// from worker threads, which never touch Python's sys.stdout, and it must neither be lost nor
// held back when standard output is a pipe or a file.
void report_failed_lookup(double days_since_1950, const std::string& error) noexcept {
  // Building the line can throw bad_alloc, which would end the program through noexcept; the catch
  // keeps the report best-effort.
  try {
    const std::string line = "Error getting state at epoch " + utc_timestamp(days_since_1950) + ": " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  } catch (...) {
    // Out of memory while building the line: the None result still tells the caller.
  }
}

}  // namespace

std::string utc_timestamp(double days_since_1950) {
  return saal::utc_to_time_components(days_since_1950).to_iso();
}

Ephemeris::Ephemeris(std::string satellite_id, const CartesianState& state)
    : satellite_id_(std::move(satellite_id)), sat_num_(saal::kEphemerisSatelliteNumber) {
  const int coordinate_system = coordinate_system_of(state.frame());
  // The table takes the frame of this first state; states added later do not change it.
  key_ = saal::add_ephemeris(state.epoch().days_since_1950(), coordinate_system);
  owns_key_ = true;
  const saal::PosVel pos_vel = state.pos_vel();
  if (Status added = saal::add_satellite_state(key_, state.epoch().days_since_1950(), pos_vel.position,
                                               pos_vel.velocity);
      !added) {
    // A constructor that throws runs no destructor, so the registration made above is removed here
    // before the error leaves.
    saal::remove_ephemeris(key_);
    owns_key_ = false;
    throw InternalError(added.error());
  }
}

// The source gives up ownership, so only the new object removes the key; the source keeps its key
// value, but its destructor does nothing.
Ephemeris::Ephemeris(Ephemeris&& other) noexcept
    : satellite_id_(std::move(other.satellite_id_)),
      key_(other.key_),
      sat_num_(other.sat_num_),
      owns_key_(std::exchange(other.owns_key_, false)) {}

Ephemeris::~Ephemeris() {
  if (owns_key_) saal::remove_ephemeris(key_);
}

void Ephemeris::add_state(const CartesianState& state) {
  const saal::PosVel pos_vel = state.pos_vel();
  saal::add_satellite_state(key_, state.epoch().days_since_1950(), pos_vel.position, pos_vel.velocity)
      .internal_if_failed();
}

std::optional<CartesianState> Ephemeris::get_state_at_epoch(const Epoch& epoch) const {
  auto state = saal::get_posvel_at_ds50(key_, epoch.days_since_1950());
  if (!state) {
    report_failed_lookup(epoch.days_since_1950(), state.error());
    return std::nullopt;
  }
  return CartesianState(epoch, state.value(), ReferenceFrame::TEME);
}

Result<int32_t> Ephemeris::number_of_states() const { return saal::get_number_of_states(key_); }

Result<std::pair<double, double>> Ephemeris::ds50_utc_range() const { return saal::get_ds50_utc_range(key_); }

namespace {

Ephemeris make(const std::string& satellite_id, const CartesianState& state) { return Ephemeris(satellite_id, state); }

// Python sees the count as a property that raises a runtime error with the store's text, while C++
// callers get the Result itself.
int32_t number_of_states_or_raise(const Ephemeris& ephemeris) {
  return ephemeris.number_of_states().value_or_raise(ErrorKind::Runtime);
}

}  // namespace

}  // namespace vastorin

using vastorin::Ephemeris;

VASTORIN_CLASS(Ephemeris, "Ephemeris", "vastorin.elements") {
  using namespace vastorin;
  cls.constructor<"Ephemeris(satellite_id, state)", &make>();
  cls.method<"add_state(state)", &Ephemeris::add_state>();
  cls.method<"get_state_at_epoch(epoch)", &Ephemeris::get_state_at_epoch>();
  cls.readonly<"number_of_states", &number_of_states_or_raise>();
  cls.readonly<"key", &Ephemeris::key>();
  cls.readonly<"satellite_id", &Ephemeris::satellite_id>();
}
