// The external-ephemeris store and its C interface; see extephem.h.
//
// Keys map to tables through 64 shards, each a hash map behind its own shared mutex, as in
// the TLE store: a lookup takes only its shard's shared lock for the time of a hash lookup
// and leaves with a shared pointer to the table, so a removal on another thread never frees
// a table still being read. Each table has its own shared mutex: additions hold it
// exclusively, queries shared, so any number of threads read one table at once and a query
// writes nothing but that lock's reader count.
//
// Keys are never dereferenced: a key the store did not hand out, or one already removed, is
// simply not found.
#include "extephem/extephem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "extephem/extephem_store.h"
#include "extephem/interpolation.h"
#include "main/dllmain.h"
#include "main/keys.h"
#include "main/last_error.h"

namespace engine::extephem {
namespace {

using engine::set_last_error;

// Keys are spread over the shards by their value modulo this count (shard_of), so tables under
// different keys mostly take different locks.
constexpr std::size_t kShardCount = 64;
// Two stored times within this many days are one time in add_state, and state_at still answers a
// query this far outside the span.
constexpr double kTolDays = EXTEPH_TIME_TOLERANCE_DAYS;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecondsPerMinute = 60.0;
// Gaps between consecutive stored times that agree this closely count as one even step.
constexpr double kEvenStepToleranceDays = 1e-9;
// A lookup from the even step walks at most this many states before it searches instead.
constexpr int kMaxWalk = 4;

// Failure statuses of the C interface (0 is success); kStatusInternal also covers exceptions
// caught by guarded and an interpolation that yields a non-finite state.
constexpr int kStatusUnknownKey = 101;
constexpr int kStatusBadArgument = 102;
constexpr int kStatusDuplicateTime = 103;
constexpr int kStatusEmpty = 104;
constexpr int kStatusOutsideSpan = 105;
constexpr int kStatusInternal = 199;

// The mutex is mutable so that find can take a shared lock on a const Shard.
struct Shard {
  mutable std::shared_mutex mutex;
  std::unordered_map<int64_t, std::shared_ptr<Table>> tables;
};

// Never destroyed: a worker thread may still query while static destructors run at exit.
std::array<Shard, kShardCount>& shards() {
  // A function-local static is built once, on first use, even when several threads call at once.
  static auto* all = new std::array<Shard, kShardCount>();
  return *all;
}

// The cast to unsigned keeps a negative key in range: key -1 becomes 2^64 - 1, and 2^64 - 1 modulo
// 64 is shard 63.
Shard& shard_of(int64_t key) { return shards()[static_cast<uint64_t>(key) % kShardCount]; }

// Tables per satellite number, for the no-duplicates key mode. Touched only by
// registrations and removals, never by queries.
struct SatelliteCounts {
  std::mutex mutex;
  std::unordered_map<int, std::size_t> tables;
};

SatelliteCounts& satellite_counts() {
  static auto* counts = new SatelliteCounts();
  return *counts;
}

// Returns nullptr for an unknown key; the shared pointer is copied before the shard lock is
// released.
std::shared_ptr<Table> find(int64_t key) {
  const Shard& shard = shard_of(key);
  const std::shared_lock lock(shard.mutex);
  const auto it = shard.tables.find(key);
  return it == shard.tables.end() ? nullptr : it->second;
}

std::string key_text(int64_t key) { return "key " + std::to_string(key); }

// Ten decimals show differences down to the 1e-10 day time tolerance.
std::string time_text(double ds50_utc) {
  char text[64];
  std::snprintf(text, sizeof text, "ds50 UTC %.10f", ds50_utc);
  return text;
}

// Names the calling C function in the error text; the caller turns nullptr into kStatusUnknownKey.
std::shared_ptr<Table> loaded(const char* call, int64_t key) {
  auto table = find(key);
  if (!table) set_last_error(std::string(call) + ": " + key_text(key) + " is not loaded");
  return table;
}

// Runs `body`, turning any exception into a failure status with a text.
template <class Body>
int guarded(const char* call, Body&& body) {
  // kStatusInternal is the status reported for a caught exception.
  return engine::guarded(call, kStatusInternal, std::forward<Body>(body));
}

// False on any NaN or infinity; a count of zero gives true.
bool all_finite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Whether every gap between consecutive times agrees with the first within the tolerance.
bool evenly_spaced(const std::vector<double>& times) {
  if (times.size() < 2) return false;
  const double first_gap = times[1] - times[0];
  for (std::size_t i = 2; i < times.size(); ++i) {
    if (std::abs(times[i] - times[i - 1] - first_gap) > kEvenStepToleranceDays) return false;
  }
  return true;
}

void update_spacing(Series& s, bool appended) {
  const std::size_t n = s.times.size();
  if (n < 2) {
    s.even = false;
    s.step = 0.0;
    return;
  }
  // On an append only the new last gap needs checking, because the earlier gaps were checked
  // before; an insertion elsewhere may change the first gap, so every gap is checked again.
  if (appended && n > 2) {
    const double first_gap = s.times[1] - s.times[0];
    s.even = s.even && std::abs(s.times[n - 1] - s.times[n - 2] - first_gap) <=
                           kEvenStepToleranceDays;
  } else {
    s.even = evenly_spaced(s.times);
  }
  // The step is the mean gap over the whole span: times 0, 0.5 and 1.0 give (1.0 - 0) / 2 = 0.5.
  s.step = (s.times[n - 1] - s.times[0]) / static_cast<double>(n - 1);
}

// Takes the table's lock exclusively for the whole insertion, so a query never sees times and
// states of different lengths.
int add_state(Table& table, int64_t key, double t, const double* pos, const double* vel) {
  const std::unique_lock lock(table.mutex);
  Series& s = table.series;
  const auto at = std::lower_bound(s.times.begin(), s.times.end(), t);
  const auto clash = [&](std::vector<double>::const_iterator it) {
    return it != s.times.end() && std::abs(*it - t) <= kTolDays;
  };
  // Stored times are more than the tolerance apart, so only the first time at or after t and the
  // one before it can clash; end stands in for the missing predecessor when t goes first. With
  // times {1.0, 2.0}, t = 1.0 + 5e-11 clashes through at - 1.
  for (auto it : {at, at == s.times.begin() ? s.times.end() : at - 1}) {
    if (clash(it)) {
      set_last_error("ExtEphAddSatEphem: " + key_text(key) + " already holds a state at " +
                     time_text(*it) + ", within 1e-10 day of the new state's time " +
                     time_text(t));
      return kStatusDuplicateTime;
    }
  }
  // The index is taken before inserting into times, since that insertion invalidates at; the same
  // index places the state, keeping times and states aligned.
  const std::size_t index = static_cast<std::size_t>(at - s.times.begin());
  const bool appended = index == s.times.size();
  StoredState state;
  std::copy(pos, pos + 3, state.pos.begin());
  std::copy(vel, vel + 3, state.vel.begin());
  s.times.insert(at, t);
  s.states.insert(s.states.begin() + static_cast<std::ptrdiff_t>(index), state);
  update_spacing(s, appended);
  // An append changes only the last kStencilSize intervals' fits and the source set is reviewed;
  // an insertion elsewhere shifts every interval index, so all fits are dropped and the cache is
  // resized.
  if (appended) {
    s.fits.appended(s.times.size(), kStencilSize);
    review_source(table);
  } else {
    s.fits.reset(s.times.size());
  }
  return 0;
}

// Index i of the interval times[i] <= t < times[i+1], clamped to the first and last
// intervals; the series holds at least two states.
std::size_t segment_of(const Series& s, double t) {
  const std::size_t last = s.times.size() - 2;
  if (s.even) {
    const double steps = std::floor((t - s.times[0]) / s.step);
    // From an even spacing the interval is estimated directly; the 1e15 cap keeps the conversion
    // to size_t in range. With states every 0.01 day from 0, t = 0.025 gives floor(2.5) = 2, and
    // times[2] <= t < times[3] returns 2 without a walk.
    std::size_t i = steps <= 0.0 ? 0 : std::min(static_cast<std::size_t>(std::min(steps, 1e15)), last);
    for (int walk = 0; walk < kMaxWalk; ++walk) {
      if (i > 0 && s.times[i] > t) {
        --i;
      } else if (i < last && s.times[i + 1] <= t) {
        ++i;
      } else {
        return i;
      }
    }
  }
  // When the walk has not settled within kMaxWalk steps, or the spacing is uneven, a binary search
  // is used: upper_bound gives the first time after t, one before it is the interval, and t at the
  // last time clamps to the last interval.
  const auto above = std::upper_bound(s.times.begin(), s.times.end(), t);
  const std::size_t i = above == s.times.begin() ? 0 : static_cast<std::size_t>(above - s.times.begin()) - 1;
  return std::min(i, last);
}

int state_at(const Table& table, int64_t key, double t, double* mse, double* pos, double* vel) {
  const std::shared_lock lock(table.mutex);
  const Series& s = table.series;
  if (s.times.empty()) {
    set_last_error("ExtEphDs50UTC: " + key_text(key) + " holds no states");
    return kStatusEmpty;
  }
  const double start = s.times.front();
  const double end = s.times.back();
  // The negated form also treats a NaN time as outside the span.
  if (!(t >= start - kTolDays && t <= end + kTolDays)) {
    set_last_error("ExtEphDs50UTC: " + key_text(key) + ": time " + time_text(t) +
                   " is outside the span " + time_text(start) + " to " + time_text(end));
    return kStatusOutsideSpan;
  }
  *mse = (t - start) * kMinutesPerDay;
  // With one state, any time within the tolerance of it returns that state unchanged.
  if (s.times.size() == 1) {
    std::copy(s.states[0].pos.begin(), s.states[0].pos.end(), pos);
    std::copy(s.states[0].vel.begin(), s.states[0].vel.end(), vel);
    return 0;
  }
  const std::size_t segment = segment_of(s, t);
  // Only the two ends of the chosen interval can equal t, so an exact stored time returns its
  // state without interpolation.
  for (std::size_t node : {segment, segment + 1}) {
    if (s.times[node] == t) {
      std::copy(s.states[node].pos.begin(), s.states[node].pos.end(), pos);
      std::copy(s.states[node].vel.begin(), s.states[node].vel.end(), vel);
      return 0;
    }
  }
  interpolate(table, t, segment, pos, vel);
  if (!all_finite(pos, 3) || !all_finite(vel, 3)) {
    set_last_error("ExtEphDs50UTC: " + key_text(key) + ": interpolation at " + time_text(t) +
                   " gave a non-finite state");
    return kStatusInternal;
  }
  return 0;
}

// operator[] creates a zero count for a new satellite; a refusal only happens when the count is
// already positive, so no zero entry is left behind.
bool admit_satellite(int sat_num) {
  SatelliteCounts& counts = satellite_counts();
  const std::lock_guard lock(counts.mutex);
  std::size_t& tables = counts.tables[sat_num];
  if (tables > 0 && key_mode() == KEYMODE_NODUP) return false;
  ++tables;
  return true;
}

void release_satellite(int sat_num) {
  SatelliteCounts& counts = satellite_counts();
  const std::lock_guard lock(counts.mutex);
  const auto it = counts.tables.find(sat_num);
  // Entries are erased at zero so that the map holds only satellites with live tables.
  if (it != counts.tables.end() && --it->second == 0) counts.tables.erase(it);
}

int64_t add_sat(int sat_num, double epoch, double ae, double ke, int coord_sys) {
  const auto refuse = [](const std::string& why) {
    set_last_error("ExtEphAddSat: " + why);
    return int64_t{0};
  };
  // Arguments are checked before anything is built or counted, so a refusal changes no state.
  if (sat_num <= 0) return refuse("satellite number " + std::to_string(sat_num) + " is not positive");
  if (!std::isfinite(epoch)) return refuse("epoch is not finite");
  if (!(std::isfinite(ae) && ae > 0.0)) return refuse("Earth radius ae is not a positive number");
  if (!(std::isfinite(ke) && ke > 0.0)) return refuse("ke is not a positive number");
  if (coord_sys < EXTEPH_COORD_TEME || coord_sys > EXTEPH_COORD_ECR) {
    return refuse("unknown coordinate system " + std::to_string(coord_sys) + " (expected 1 to 4)");
  }
  auto table = std::make_shared<Table>();
  table->sat_num = sat_num;
  table->coord_sys = coord_sys;
  table->epoch_ds50_utc = epoch;
  // ke is sqrt(mu / ae^3) per minute.
  table->mu_km3_s2 = ke * ke * ae * ae * ae / (kSecondsPerMinute * kSecondsPerMinute);
  if (!admit_satellite(sat_num)) {
    return refuse("satellite " + std::to_string(sat_num) +
                  " already has a table and the key mode (no duplicates) refuses a second");
  }
  const int64_t key = new_key();
  Shard& shard = shard_of(key);
  try {
    const std::unique_lock lock(shard.mutex);
    shard.tables.emplace(key, std::move(table));
  } catch (...) {
    // If the insertion throws, the satellite count taken by admit_satellite is given back before
    // the exception reaches ExtEphAddSat.
    release_satellite(sat_num);
    throw;
  }
  return key;
}

// The satellite count is released with the number stored in the removed table, after the shard
// lock is dropped.
int remove_sat(int64_t key) {
  std::shared_ptr<Table> removed;  // freed outside the shard lock
  {
    Shard& shard = shard_of(key);
    const std::unique_lock lock(shard.mutex);
    const auto it = shard.tables.find(key);
    if (it != shard.tables.end()) {
      removed = std::move(it->second);
      shard.tables.erase(it);
    }
  }
  if (!removed) {
    set_last_error("ExtEphRemoveSat: " + key_text(key) + " is not loaded");
    return kStatusUnknownKey;
  }
  release_satellite(removed->sat_num);
  return 0;
}

}  // namespace

// Shards are locked one after another, so the total is not a single snapshot while other threads
// add or remove keys.
std::size_t size() {
  std::size_t total = 0;
  for (const Shard& shard : shards()) {
    const std::shared_lock lock(shard.mutex);
    total += shard.tables.size();
  }
  return total;
}

}  // namespace engine::extephem

namespace ext = engine::extephem;

// Catches every exception itself because it returns a key, not a status: 0 means failure.
extern "C" int64_t ExtEphAddSat(int satNum, double epochDs50UTC, double ae, double ke,
                                int coordSys) {
  try {
    return ext::add_sat(satNum, epochDs50UTC, ae, ke, coordSys);
  } catch (...) {
    engine::set_last_error("ExtEphAddSat: internal failure");
    return 0;
  }
}

extern "C" int ExtEphAddSatEphem(int64_t satKey, double ds50UTC, const double* pos,
                                 const double* vel, int /*revNum*/) {
  // The key is checked first, then the arrays, then finiteness, so an unknown key is reported even
  // when the arrays are null.
  return ext::guarded("ExtEphAddSatEphem", [&] {
    const auto table = ext::loaded("ExtEphAddSatEphem", satKey);
    if (!table) return ext::kStatusUnknownKey;
    if (pos == nullptr || vel == nullptr) {
      engine::set_last_error("ExtEphAddSatEphem: no position or velocity array");
      return ext::kStatusBadArgument;
    }
    if (!std::isfinite(ds50UTC) || !ext::all_finite(pos, 3) || !ext::all_finite(vel, 3)) {
      engine::set_last_error("ExtEphAddSatEphem: " + ext::key_text(satKey) +
                             ": the time, position or velocity is not finite");
      return ext::kStatusBadArgument;
    }
    return ext::add_state(*table, satKey, ds50UTC, pos, vel);
  });
}

extern "C" int ExtEphDs50UTC(int64_t satKey, double ds50UTC, double* mse, double* pos,
                             double* vel, int* revNum) {
  return ext::guarded("ExtEphDs50UTC", [&] {
    const auto table = ext::loaded("ExtEphDs50UTC", satKey);
    if (!table) return ext::kStatusUnknownKey;
    if (mse == nullptr || pos == nullptr || vel == nullptr || revNum == nullptr) {
      engine::set_last_error("ExtEphDs50UTC: missing output array");
      return ext::kStatusBadArgument;
    }
    *revNum = 0;
    if (!std::isfinite(ds50UTC)) {
      engine::set_last_error("ExtEphDs50UTC: " + ext::key_text(satKey) + ": time is not finite");
      return ext::kStatusBadArgument;
    }
    return ext::state_at(*table, satKey, ds50UTC, mse, pos, vel);
  });
}

extern "C" int ExtEphGetNumPts(int64_t satKey, int* numOfPts) {
  return ext::guarded("ExtEphGetNumPts", [&] {
    const auto table = ext::loaded("ExtEphGetNumPts", satKey);
    if (!table) return ext::kStatusUnknownKey;
    if (numOfPts == nullptr) {
      engine::set_last_error("ExtEphGetNumPts: missing output");
      return ext::kStatusBadArgument;
    }
    // The shared table lock keeps the count from changing mid-read; it is narrowed to int.
    const std::shared_lock lock(table->mutex);
    *numOfPts = static_cast<int>(table->series.times.size());
    return 0;
  });
}

extern "C" int ExtEphStartEndTime(int64_t satKey, double* startDs50UTC, double* endDs50UTC) {
  return ext::guarded("ExtEphStartEndTime", [&] {
    const auto table = ext::loaded("ExtEphStartEndTime", satKey);
    if (!table) return ext::kStatusUnknownKey;
    if (startDs50UTC == nullptr || endDs50UTC == nullptr) {
      engine::set_last_error("ExtEphStartEndTime: missing output");
      return ext::kStatusBadArgument;
    }
    // Start and end are read under one shared lock, so both come from the same series.
    const std::shared_lock lock(table->mutex);
    if (table->series.times.empty()) {
      engine::set_last_error("ExtEphStartEndTime: " + ext::key_text(satKey) + " holds no states");
      return ext::kStatusEmpty;
    }
    *startDs50UTC = table->series.times.front();
    *endDs50UTC = table->series.times.back();
    return 0;
  });
}

extern "C" int ExtEphRemoveSat(int64_t satKey) {
  // remove_sat sets its own error text for an unknown key; guarded handles any exception.
  return ext::guarded("ExtEphRemoveSat", [&] { return ext::remove_sat(satKey); });
}
