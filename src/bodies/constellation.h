// A named collection of satellites under text keys, and the place where many satellites are
// evaluated at once on the global pool.
//
// The constellation owns its satellites: they go in and come out as copies, each with its own
// engine registrations. Every operation that lists or gathers members follows the map's
// iteration order, and every parallel operation works on a member list of references taken at
// its start, one task per member (or per pair), joined in member order whichever thread ran a
// task. Worker threads never touch Python objects; each task has its own satellite, its own
// ephemerides and its own engine keys. An exception in a task reaches the caller once every
// task has stopped; what the other tasks made is then released.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bodies/satellite.h"
#include "bodies/state_array.h"
#include "catalogs/tle_catalog.h"
#include "elements/cartesian_state.h"
#include "elements/ephemeris.h"
#include "elements/orbit_plot_data.h"
#include "events/close_approach.h"
#include "lib/progress.h"
#include "time/epoch.h"

namespace vastorin {

class Constellation {
 public:
  using Member = std::pair<const std::string, Satellite>;
  template <class T>
  using Keyed = std::vector<std::pair<std::string, T>>;

  Constellation() = default;
  Constellation(const Constellation&) = default;
  Constellation(Constellation&&) noexcept = default;
  Constellation& operator=(const Constellation&) = delete;
  Constellation& operator=(Constellation&&) = delete;

  // One satellite per set of the catalog, under the catalog's key, and the catalog's name.
  static Constellation from_tle_catalog(const TLECatalog& catalog);

  const std::optional<std::string>& name() const { return name_; }
  void set_name(std::optional<std::string> name) { name_ = std::move(name); }
  std::size_t count() const { return satellites_.size(); }
  std::vector<std::string> keys() const;

  // Stores a copy of the satellite under the key, replacing any member of that key.
  void add(const std::string& satellite_id, const Satellite& satellite);
  const Satellite* find(const std::string& satellite_id) const;
  void remove(const std::string& satellite_id) { satellites_.erase(satellite_id); }
  void clear() { satellites_.clear(); }

  // Every member with its TEME state at the epoch, nothing where it has none.
  Keyed<std::optional<CartesianState>> get_states_at_epoch(const Epoch& epoch) const;
  // Steps every member in place; the result holds copies of the members that stepped.
  Constellation step_to_epoch(const Epoch& epoch);
  // Every member with its ephemeris, nothing where it has none.
  Keyed<std::optional<Ephemeris>> get_ephemeris(const Epoch& start, const Epoch& end, double step_days) const;
  // The members that have plot data, with it.
  Keyed<OrbitPlotData> get_plot_data(const Epoch& start, const Epoch& end, double step_days) const;

  // The close approach of `satellite` (primary) with every member, in member order. `report`,
  // when given, hears the members screened out of all (lib/progress.h).
  CloseApproachReport get_ca_report_vs_one(const Satellite& satellite, const Epoch& start, const Epoch& end,
                                           double distance_threshold,
                                           const pool::Progress::Report& report = {}) const;
  // The close approach of every unordered pair of members, the earlier member of the list as
  // primary, in order of the first and then of the second member. `report`, when given, hears
  // the members' ephemerides and then the pairs done, out of the members plus all pairs.
  CloseApproachReport get_ca_report_vs_many(const Epoch& start, const Epoch& end, double distance_threshold,
                                            const pool::Progress::Report& report = {}) const;

  // Our own extension for numpy users: every member's states at the epochs, one row per member
  // and epoch (members in the order of the array's keys), invalid where there is none.
  StateArray get_state_array(const std::vector<Epoch>& epochs) const;

  // The member list of a parallel operation: references to the stored entries, in map order.
  std::vector<const Member*> members() const;
  std::vector<Member*> members();

 private:
  std::optional<std::string> name_;
  std::unordered_map<std::string, Satellite> satellites_;
};

}  // namespace vastorin
