// The observation store: observations read from B3 cards, under 64-bit keys.
//
// As the TLE store, it is split into shards, each a hash map behind its own shared mutex, so
// that lookups from many threads take only their shard's shared lock and operations on
// different shards never wait for each other. Keys come from engine::new_key, unique across
// all stores, so a key of another store is simply unknown here.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "main/dllmain.h"
#include "main/keys.h"
#include "main/last_error.h"
#include "obs/obs.h"
#include "obs/obs_card.h"
#include "obs/obs_store.h"

namespace engine::obs {
namespace {

constexpr std::size_t kShardCount = 64;

struct Shard {
  mutable std::shared_mutex mutex;
  std::unordered_map<int64_t, Observation> observations;
};

// Never destroyed, for the same reason as the TLE store: static destructors of other
// libraries and late worker threads may still reach it.
std::array<Shard, kShardCount>& shards() {
  static auto* const instance = new std::array<Shard, kShardCount>;
  return *instance;
}

Shard& shard_of(int64_t key) { return shards()[static_cast<uint64_t>(key) % kShardCount]; }

std::string_view card_text(const char* card) {
  if (card == nullptr) return {};
  return std::string_view(card, strnlen(card, GETSETSTRLEN - 1));
}

// Copies text, cut at 512 bytes, into a GETSETSTRLEN buffer with its NUL.
void write_text(const std::string& text, char* out) {
  const std::size_t n = std::min<std::size_t>(text.size(), GETSETSTRLEN - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string unknown_key(const char* function, int64_t key) {
  return std::string(function) + ": observation key " + std::to_string(key) + " is not in the store";
}

// Runs a copy of the observation under key through use; false (with a last-error text) when
// the key is unknown.
template <class Use>
bool with_observation(const char* function, int64_t key, Use&& use) {
  Observation observation;
  {
    const Shard& shard = shard_of(key);
    const std::shared_lock lock(shard.mutex);
    const auto it = shard.observations.find(key);
    if (it == shard.observations.end()) {
      set_last_error(unknown_key(function, key));
      return false;
    }
    observation = it->second;
  }
  use(observation);
  return true;
}

// Runs body, turning any exception into a failure with a last-error text.
template <class Body, class R>
R guarded(const char* function, R failed, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    set_last_error(std::string(function) + ": " + error.what());
  } catch (...) {
    set_last_error(std::string(function) + ": unexpected failure");
  }
  return failed;
}

}  // namespace

std::size_t size() {
  std::size_t total = 0;
  for (const Shard& shard : shards()) {
    const std::shared_lock lock(shard.mutex);
    total += shard.observations.size();
  }
  return total;
}

}  // namespace engine::obs

using engine::obs::guarded;

extern "C" int ObsB3ToCsv(const char* b3Card, char* csv) {
  if (csv == nullptr) {
    engine::set_last_error("ObsB3ToCsv: no output buffer");
    return 1;
  }
  csv[0] = '\0';
  return guarded("ObsB3ToCsv", 1, [&] {
    const std::string text = engine::obs::to_csv(engine::obs::read_card(engine::obs::card_text(b3Card)));
    engine::obs::write_text(text, csv);
    return 0;
  });
}

extern "C" int64_t ObsAddFrB3Card(const char* b3Card) {
  return guarded("ObsAddFrB3Card", int64_t{0}, [&] {
    engine::obs::Observation observation = engine::obs::read_card(engine::obs::card_text(b3Card));
    const int64_t key = engine::new_key();
    engine::obs::Shard& shard = engine::obs::shard_of(key);
    const std::unique_lock lock(shard.mutex);
    shard.observations.emplace(key, std::move(observation));
    return key;
  });
}

extern "C" int ObsGetField(int64_t obsKey, int xf_Obs, char* valueStr) {
  if (valueStr == nullptr) {
    engine::set_last_error("ObsGetField: no output buffer");
    return 1;
  }
  valueStr[0] = '\0';
  return guarded("ObsGetField", 1, [&] {
    if (xf_Obs < XF_OBS_SECCLASS || xf_Obs > XF_OBS_COUNT) {
      engine::set_last_error("ObsGetField: unknown field number " + std::to_string(xf_Obs) + " (expected " +
                             std::to_string(XF_OBS_SECCLASS) + "-" + std::to_string(XF_OBS_COUNT) + ")");
      return 1;
    }
    const bool found = engine::obs::with_observation("ObsGetField", obsKey, [&](const engine::obs::Observation& o) {
      engine::obs::write_text(*engine::obs::field_text(o, xf_Obs), valueStr);
    });
    return found ? 0 : 1;
  });
}

extern "C" int ObsDataToArray(int64_t obsKey, double* xa_obs) {
  if (xa_obs == nullptr) {
    engine::set_last_error("ObsDataToArray: no output array");
    return 1;
  }
  return guarded("ObsDataToArray", 1, [&] {
    const bool found = engine::obs::with_observation("ObsDataToArray", obsKey, [&](const engine::obs::Observation& o) {
      const std::array<double, XA_OBS_SIZE> values = engine::obs::to_array(o);
      std::copy(values.begin(), values.end(), xa_obs);
    });
    return found ? 0 : 1;
  });
}

extern "C" int ObsRemove(int64_t obsKey) {
  return guarded("ObsRemove", 1, [&] {
    engine::obs::Shard& shard = engine::obs::shard_of(obsKey);
    const std::unique_lock lock(shard.mutex);
    if (shard.observations.erase(obsKey) == 0) {
      engine::set_last_error(engine::obs::unknown_key("ObsRemove", obsKey));
      return 1;
    }
    return 0;
  });
}
