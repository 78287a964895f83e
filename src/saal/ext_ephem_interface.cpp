/*
 * Wraps the engine's external-ephemeris calls: registering a table, adding states, interpolated
 * queries, the table's size and span, and removal. Each failure is the engine's last error text,
 * taken when a call returns a nonzero status.
 */
#include "saal/ext_ephem_interface.h"

#include "saal/engine.h"
#include "saal/env_const.h"
#include "saal/get_set_string.h"
#include "extephem/extephem_store.h"

namespace vastorin::saal {

// The wrapper's coordinate codes are passed straight to the engine, so they must equal its
// constants; the build stops if they differ.
static_assert(kEphemerisTEME == EXTEPH_COORD_TEME && kEphemerisJ2000 == EXTEPH_COORD_J2000 &&
              kEphemerisEFG == EXTEPH_COORD_EFG && kEphemerisECR == EXTEPH_COORD_ECR);

// The Earth radius and ke are read from the environment at each call, so a registration uses the
// constants in force when it is made.
int64_t add_ephemeris(double ds50_utc, int coordinate_system) {
  const double earth_radius_km = earth_equatorial_radius_km();
  const double ke = earth_ke();
  return ExtEphAddSat(kEphemerisSatelliteNumber, ds50_utc, earth_radius_km, ke, coordinate_system);
}

Status add_satellite_state(int64_t key, double ds50_utc, const Vector3& position, const Vector3& velocity) {
  // The trailing 0 is the revolution number stored with the state.
  if (ExtEphAddSatEphem(key, ds50_utc, position.data(), velocity.data(), 0) != 0) return last_error();
  return {};
}

Result<PosVel> get_posvel_at_ds50(int64_t key, double ds50_utc) {
  PosVel out;
  double time_value = 0.0;
  int revolution_number = 0;
  if (ExtEphDs50UTC(key, ds50_utc, &time_value, out.position.data(), out.velocity.data(), &revolution_number) != 0)
    return last_error();
  return out;
}

Result<int32_t> get_number_of_states(int64_t key) {
  int count = 0;
  if (ExtEphGetNumPts(key, &count) != 0) return last_error();
  return count;
}

Result<std::pair<double, double>> get_ds50_utc_range(int64_t key) {
  double start = 0.0;
  double end = 0.0;
  if (ExtEphStartEndTime(key, &start, &end) != 0) return last_error();
  return std::pair<double, double>{start, end};
}

void remove_ephemeris(int64_t key) noexcept { ExtEphRemoveSat(key); }

std::size_t ext_ephem_store_size() { return engine::extephem::size(); }

}  // namespace vastorin::saal
