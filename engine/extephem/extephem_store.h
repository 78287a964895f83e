// Engine-internal: the external-ephemeris store, its tables, and what other libraries read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace engine::extephem {

// One stored state: position (km) and velocity (km/s).
struct StoredState {
  std::array<double, 3> pos;
  std::array<double, 3> vel;
};

// The states of one key, in strictly increasing time order. Guarded by the owning Table's
// mutex: writers hold it exclusively, readers shared.
struct Series {
  std::vector<double> times;  // ds50 UTC
  std::vector<StoredState> states;
  // Set when the times are evenly spaced (within the time tolerance): time k is then
  // first + k * step, and a lookup needs no search.
  bool even = false;
  double step = 0.0;
};

struct Table {
  int sat_num = 0;
  int coord_sys = 0;
  double epoch_ds50_utc = 0.0;
  double mu_km3_s2 = 0.0;  // from ae and ke
  mutable std::shared_mutex mutex;
  Series series;
};

// Number of keys in the store (leak checks).
std::size_t size();

}  // namespace engine::extephem
