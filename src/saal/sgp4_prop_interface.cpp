/*
 * Wraps the engine's SGP4 propagator for keys of the TLE store. When the engine returns a nonzero
 * code, the call returns the engine's last error text instead. A key is initialised with sgp4_init
 * before it is propagated and released with sgp4_remove, and sgp4_store_size counts the keys still
 * initialised. The batch calls size their output rows before the engine writes into them. Batch
 * counts are narrowed to int, and a count too large for int throws a value error rather than
 * returning a failure.
 */
#include "saal/sgp4_prop_interface.h"

#include <limits>

#include "saal/engine.h"
#include "saal/get_set_string.h"
#include "saal/tle_interface.h"
#include "sgp4/sgp4_store.h"

namespace vastorin::saal {

// Ties the header's mean-element index and output size to the engine's constants, so a change on
// either side stops the build.
static_assert(kSgp4MeanElements == XA_SGP4OUT_MN_A && std::tuple_size_v<Sgp4Output> == XA_SGP4OUT_SIZE);

Status sgp4_init(int64_t key) {
  if (Sgp4InitSat(key) != 0) return last_error();
  return {};
}

Status sgp4_remove(int64_t key) {
  if (Sgp4RemoveSat(key) != 0) return last_error();
  return {};
}

Result<PosVel> sgp4_pos_vel_at_ds50(int64_t key, double ds50_utc) {
  PosVel out;
  if (Sgp4PropDs50UtcPosVel(key, ds50_utc, out.position.data(), out.velocity.data()) != 0) return last_error();
  return out;
}

namespace {

// Three doubles per entry for position and velocity and one code per entry; for example, count 4
// gives 12, 12 and 4.
PosVelRows rows_for(std::size_t count) {
  PosVelRows rows;
  rows.position.resize(3 * count);
  rows.velocity.resize(3 * count);
  rows.codes.resize(count);
  return rows;
}

// The engine's batch calls take an int count; a larger size_t throws here instead of being cast to
// a smaller or negative count.
int checked_count(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(ErrorKind::Value, "too many entries for one SGP4 batch");
  return static_cast<int>(count);
}

}  // namespace

Result<PosVelRows> sgp4_pos_vel_of_keys(const std::vector<int64_t>& keys, double ds50_utc) {
  // The rows are sized before the call because the engine writes one entry per key straight into
  // their storage.
  PosVelRows rows = rows_for(keys.size());
  if (Sgp4PropDs50UtcPosVelMany(keys.data(), checked_count(keys.size()), ds50_utc, rows.position.data(),
                                rows.velocity.data(), rows.codes.data()) != 0)
    return last_error();
  return rows;
}

Result<PosVelRows> sgp4_pos_vel_at_times(int64_t key, const std::vector<double>& ds50_utc) {
  PosVelRows rows;
  // Runs the _into form on fresh rows and carries its status error over as this result's error
  // text.
  if (Status status = sgp4_pos_vel_at_times_into(key, ds50_utc, rows); !status) return ErrorText{status.error()};
  return rows;
}

Status sgp4_pos_vel_at_times_into(int64_t key, const std::vector<double>& ds50_utc, PosVelRows& rows) {
  const std::size_t count = ds50_utc.size();
  // resize keeps the capacity from earlier calls, so a reused rows object allocates only when a
  // batch grows beyond every earlier one.
  rows.position.resize(3 * count);
  rows.velocity.resize(3 * count);
  rows.codes.resize(count);
  if (Sgp4PropDs50UtcPosVelTimes(key, ds50_utc.data(), checked_count(count), rows.position.data(),
                                 rows.velocity.data(), rows.codes.data()) != 0)
    return last_error();
  return {};
}

Status sgp4_state_grid_into(const int64_t* keys, std::size_t key_count, const std::vector<double>& ds50_utc,
                            double* states, int* codes) {
  // Both counts are checked before the engine runs; the caller's buffers must hold 6 * key_count *
  // times doubles and key_count * times ints.
  if (Sgp4PropDs50UtcStateGrid(keys, checked_count(key_count), ds50_utc.data(), checked_count(ds50_utc.size()),
                               states, codes) != 0)
    return last_error();
  return {};
}

Result<Sgp4Output> get_all_at_ds50(int64_t key, double ds50_utc) {
  Sgp4Output out{};
  if (Sgp4PropAll(key, SGP4_TIMETYPE_DS50UTC, ds50_utc, out.data()) != 0) return last_error();
  return out;
}

Result<Elements6> get_equinoctial_at_ds50(int64_t key, double ds50_utc) {
  Elements6 elements{};
  // The engine also writes the element rates, so a buffer is needed for them, but only the
  // elements are returned.
  Elements6 rates{};
  if (XpGetNativeElts(key, ds50_utc, elements.data(), rates.data()) != 0) return last_error();
  return elements;
}

Result<std::pair<std::string, std::string>> reepoch_tle(int64_t key, double ds50_utc) {
  GetSetString first;
  GetSetString second;
  if (Sgp4ReepochTLE(key, ds50_utc, first.data(), second.data()) != 0) return last_error();
  return std::pair<std::string, std::string>{trimmed(first.value()), trimmed(second.value())};
}

std::size_t sgp4_store_size() { return engine::sgp4::size(); }

Elements6 mean_elements_of(const Sgp4Output& output) {
  Elements6 elements{};
  // Copies entries 15 to 20 in order; for example, output[15] becomes elements[0].
  for (int i = 0; i < 6; ++i) elements[i] = output[kSgp4MeanElements + i];
  return elements;
}

}  // namespace vastorin::saal
