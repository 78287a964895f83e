// Engine-internal: the external-ephemeris store, its tables, and what other libraries read.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace engine::extephem {

// One stored state: position (km) and velocity (km/s).
struct StoredState {
  std::array<double, 3> pos;
  std::array<double, 3> vel;
};

// The interpolating functions of one interval between consecutive states (interpolation.h).
struct SegmentFit;
// The SGP4 element set a table's states were sampled from, when it has one (interpolation.h).
struct SourceSet;

// Fits built on first use, one slot per interval, and the table's source element set, searched
// for on first use. Readers (holding the table's shared lock) publish a finished fit or set
// with one atomic exchange, so no reader sees a half-built one; the writers (holding the
// exclusive lock) clear the slots whose fits a new state changes, and review the source set.
class FitCache {
 public:
  FitCache() = default;
  FitCache(const FitCache&) = delete;
  FitCache& operator=(const FitCache&) = delete;
  ~FitCache();

  // The fit of interval i, or nullptr when none is built yet.
  const SegmentFit* find(std::size_t i) const;
  // Publishes a fit built for interval i; returns the fit held from now on (another
  // thread's, when it published first).
  const SegmentFit* publish(std::size_t i, std::unique_ptr<SegmentFit> fit) const;

  // The source set searched for, or nullptr when not searched yet.
  const SourceSet* find_source() const;
  // Publishes a source set; returns the one held from now on.
  const SourceSet* publish_source(std::unique_ptr<SourceSet> source) const;

  // Exclusive lock held: replaces the source set (nullptr: none searched).
  void replace_source(std::unique_ptr<SourceSet> source);

  // Exclusive lock held: a state was appended (the series now has `states` states) and the
  // fits of the last `stencil` intervals no longer hold (the source set is reviewed apart,
  // interpolation.h).
  void appended(std::size_t states, std::size_t stencil);
  // Exclusive lock held: drops every fit and sizes the cache for `states` states.
  void reset(std::size_t states);

 private:
  void clear(std::size_t i);
  void clear_source();
  mutable std::deque<std::atomic<const SegmentFit*>> slots_;
  mutable std::atomic<const SourceSet*> source_{nullptr};
};

// The states of one key, in strictly increasing time order. Guarded by the owning Table's
// mutex: writers hold it exclusively, readers shared.
struct Series {
  std::vector<double> times;  // ds50 UTC
  std::vector<StoredState> states;
  // Set when the times are evenly spaced (within a small tolerance): time k is then close to
  // first + k * step, and a lookup needs no search.
  bool even = false;
  double step = 0.0;
  FitCache fits;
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
