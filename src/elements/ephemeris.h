// A time-ordered table of Cartesian states of one object, held in the engine's
// external-ephemeris store, which interpolates between them.
//
// The ephemeris owns its registration: it is made with the first state and removed when the
// ephemeris ends. It cannot be copied, only moved, so exactly one removal belongs to each
// registration. Day counts go to the store unconverted and are taken there as UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "elements/cartesian_state.h"
#include "time/epoch.h"

namespace vastorin {

class Ephemeris {
 public:
  // Registers a new ephemeris in the frame of `state` with `state` as its first point; a
  // refused first point is an internal error, and nothing stays registered.
  Ephemeris(std::string satellite_id, const CartesianState& state);
  Ephemeris(const Ephemeris&) = delete;
  Ephemeris(Ephemeris&& other) noexcept;
  Ephemeris& operator=(const Ephemeris&) = delete;
  Ephemeris& operator=(Ephemeris&&) = delete;
  ~Ephemeris();

  const std::string& satellite_id() const { return satellite_id_; }
  int64_t key() const { return key_; }
  int32_t sat_num() const { return sat_num_; }

  // Appends a state (its frame and time system are not looked at); a refusal is an internal
  // error and the states already held stay.
  void add_state(const CartesianState& state);

  // The interpolated state at the epoch's day count, labelled TEME and carrying the epoch as
  // given. When the store cannot answer, one line goes to standard output and the result is
  // nothing; this never raises, so searches may call it from worker threads.
  std::optional<CartesianState> get_state_at_epoch(const Epoch& epoch) const;

  // The number of states held; the error result carries the store's text.
  Result<int32_t> number_of_states() const;

  // First and last day count of the table.
  Result<std::pair<double, double>> ds50_utc_range() const;

 private:
  std::string satellite_id_;
  int64_t key_ = 0;
  int32_t sat_num_ = 0;
  bool owns_key_ = false;
};

// "YYYY-MM-DDTHH:MM:SS.sss" of a day count read as UTC, whatever system it belongs to.
std::string utc_timestamp(double days_since_1950);

}  // namespace vastorin
