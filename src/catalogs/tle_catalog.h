// A named collection of element sets keyed by their identifiers, filled one set at a time or
// from a file of two- or three-line sets. Sets go in and come out as copies, each holding its
// own registration in the engine's TLE store.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "elements/orbit_plot_data.h"
#include "elements/tle.h"

namespace vastorin {

class TLECatalog {
 public:
  TLECatalog() = default;
  TLECatalog(const TLECatalog&) = default;
  TLECatalog(TLECatalog&&) noexcept = default;
  TLECatalog& operator=(const TLECatalog&) = delete;
  TLECatalog& operator=(TLECatalog&&) = delete;

  // Reads every set of a file; the catalog is named after the path. See tle_catalog.cpp for
  // the format and the errors.
  static TLECatalog from_tle_file(const std::string& file_path);

  const std::optional<std::string>& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  std::size_t count() const { return tles_.size(); }
  std::vector<std::string> keys() const;

  // Stores the record under its identifier, replacing (and releasing) an entry of that key.
  void add(TLE tle);
  // Room for `count` entries in all, made at once.
  void reserve(std::size_t count) { tles_.reserve(count); }
  const TLE* find(const std::string& satellite_id) const;
  void remove(const std::string& satellite_id) { tles_.erase(satellite_id); }
  void clear() { tles_.clear(); }

  // One point per record from its mean elements taken as two-body elements, in map order,
  // without propagation.
  OrbitPlotData get_plot_data() const;

  const std::unordered_map<std::string, TLE>& tles() const { return tles_; }

 private:
  std::optional<std::string> name_;
  std::unordered_map<std::string, TLE> tles_;
};

}  // namespace vastorin
