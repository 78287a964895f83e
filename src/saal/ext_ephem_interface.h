// The engine's external-ephemeris library: tables of states under keys of their own, and the
// interpolation between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "exceptions/error.h"
#include "saal/astro_func_interface.h"

namespace vastorin::saal {

// The satellite number every ephemeris is registered under; the key mode lets many
// registrations share it.
inline constexpr int32_t kEphemerisSatelliteNumber = 99999;

// Coordinate-system codes of a registration.
inline constexpr int kEphemerisTEME = 1;
inline constexpr int kEphemerisJ2000 = 2;
inline constexpr int kEphemerisEFG = 3;
inline constexpr int kEphemerisECR = 4;

// Registers a new, empty ephemeris with the environment's Earth radius and ke. The key is
// returned without a test: a refused registration shows when its first state is added.
int64_t add_ephemeris(double ds50_utc, int coordinate_system);

// Adds one state (revolution number 0).
Status add_satellite_state(int64_t key, double ds50_utc, const Vector3& position, const Vector3& velocity);

// The interpolated position and velocity at a UTC day count.
Result<PosVel> get_posvel_at_ds50(int64_t key, double ds50_utc);

Result<int32_t> get_number_of_states(int64_t key);

// First and last time of the table, UTC days since 1950.
Result<std::pair<double, double>> get_ds50_utc_range(int64_t key);

// Removes a registration; the engine's status is of no use to anyone here and is dropped.
void remove_ephemeris(int64_t key) noexcept;

// Number of ephemerides registered (leak checks).
std::size_t ext_ephem_store_size();

}  // namespace vastorin::saal
