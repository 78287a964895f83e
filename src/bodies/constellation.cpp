/*
 * Implements the constellation: a string-keyed map of satellites, and bulk operations over it that
 * run on the global pool. Each bulk operation takes a member list of entry pointers at its start,
 * runs one task per member, chunk or pair through pool::map_indices or for_each_index, and gathers
 * results by index so they come back in member order. The close-approach screenings combine
 * screening_ephemeris, CloseApproachFilter and screen_pair. A filter may leave a pair out or
 * narrow the time windows searched. The anonymous-namespace wrappers at the end adapt these
 * methods to Python, and VASTORIN_CLASS registers them.
 */
#include "bodies/constellation.h"

#include <algorithm>
#include <limits>

#include "binding/bind.h"
#include "bodies/close_approach_filter.h"
#include "bodies/close_approach_screening.h"
#include "bodies/horizon_reports.h"
#include "lib/parallel.h"
#include "saal/sgp4_prop_interface.h"
#include "time/time_span.h"

namespace vastorin {

namespace {

// Members per batch of get_states_at_epoch: large enough to fill the kernel's blocks, small
// enough to share the members among the threads.
constexpr std::size_t kStateChunk = 256;

}  // namespace

// emplace does not overwrite, so if the catalog lists a key twice, the first satellite stays. A
// key that find cannot resolve is skipped.
Constellation Constellation::from_tle_catalog(const TLECatalog& catalog) {
  Constellation constellation;
  for (const std::string& key : catalog.keys()) {
    if (const TLE* tle = catalog.find(key)) constellation.satellites_.emplace(key, Satellite::from_tle(TLE(*tle)));
  }
  constellation.name_ = catalog.name();
  return constellation;
}

std::vector<std::string> Constellation::keys() const {
  std::vector<std::string> keys;
  keys.reserve(satellites_.size());
  for (const auto& entry : satellites_) keys.push_back(entry.first);
  return keys;
}

// The copy is taken before the erase because `satellite` may be the member already stored under
// this key (for example, a pointer from find). Erasing first would destroy it before it was
// copied.
void Constellation::add(const std::string& satellite_id, const Satellite& satellite) {
  Satellite copy(satellite);
  satellites_.erase(satellite_id);
  satellites_.emplace(satellite_id, std::move(copy));
}

// The pointer stays valid across later inserts, since unordered_map does not move its elements
// when it rehashes. It dangles once that key is removed, replaced or cleared.
const Satellite* Constellation::find(const std::string& satellite_id) const {
  auto it = satellites_.find(satellite_id);
  return it == satellites_.end() ? nullptr : &it->second;
}

// The order is the map's iteration order, not insertion order. Any add, remove or clear
// invalidates the pointers in this list.
std::vector<const Constellation::Member*> Constellation::members() const {
  std::vector<const Member*> list;
  list.reserve(satellites_.size());
  for (const auto& entry : satellites_) list.push_back(&entry);
  return list;
}

// This mutable list is what lets step_to_epoch step the stored satellites in place.
std::vector<Constellation::Member*> Constellation::members() {
  std::vector<Member*> list;
  list.reserve(satellites_.size());
  for (auto& entry : satellites_) list.push_back(&entry);
  return list;
}

namespace {

// The keys of the member list beside per-member results.
template <class T, class M>
Constellation::Keyed<T> keyed(const std::vector<M*>& members, std::vector<T> results) {
  // results[i] must belong to members[i]. Each result is moved out, and the output is as long as
  // results.
  Constellation::Keyed<T> out;
  out.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) out.emplace_back(members[i]->first, std::move(results[i]));
  return out;
}

}  // namespace

// Members without a propagator are never sent to the kernel, but each still gets an empty slot so
// the output stays aligned with the member list.
Constellation::Keyed<std::optional<CartesianState>> Constellation::get_states_at_epoch(const Epoch& epoch) const {
  const auto list = members();
  // Members in chunks, each chunk one batch of the engine's vectorised kernel.
  const std::size_t chunks = (list.size() + kStateChunk - 1) / kStateChunk;
  auto per_chunk = pool::map_indices<std::vector<std::optional<CartesianState>>>(chunks, [&](std::size_t c) {
    const std::size_t first = c * kStateChunk;
    const std::size_t last = std::min(list.size(), first + kStateChunk);
    std::vector<int64_t> keys;
    // Each entry is an offset within the chunk, so the kernel's rows (one per key, in key order)
    // can be scattered back to their members.
    std::vector<std::size_t> with_propagator;
    for (std::size_t i = first; i < last; ++i) {
      if (const auto& propagator = list[i]->second.propagator()) {
        keys.push_back(propagator->sgp4_key());
        with_propagator.push_back(i - first);
      }
    }
    const saal::PosVelRows rows = saal::sgp4_pos_vel_of_keys(keys, epoch.days_since_1950()).value_or_internal();
    // The kernel evaluated every row at one time, so each row is tagged with that same epoch.
    const auto states = states_of_rows(std::vector<Epoch>(keys.size(), epoch), rows);
    // Slots start empty, and only members that had a propagator get filled.
    std::vector<std::optional<CartesianState>> chunk(last - first);
    for (std::size_t j = 0; j < with_propagator.size(); ++j) chunk[with_propagator[j]] = states[j];
    return chunk;
  });
  // per_chunk comes back in chunk order, so appending chunk after chunk restores member order.
  std::vector<std::optional<CartesianState>> states;
  states.reserve(list.size());
  for (auto& chunk : per_chunk) {
    for (auto& state : chunk) states.push_back(std::move(state));
  }
  return keyed(list, std::move(states));
}

Constellation Constellation::step_to_epoch(const Epoch& epoch) {
  const auto list = members();
  // A member that fails to step is left as it was; its error text is dropped.
  auto stepped = pool::map_indices<std::optional<Satellite>>(list.size(), [&](std::size_t i) -> std::optional<Satellite> {
    Satellite& satellite = list[i]->second;
    if (!satellite.step_to_epoch(epoch.days_since_1950())) return std::nullopt;
    // This copies the stepped satellite into the result, so the stepped member also stays in this
    // constellation.
    return satellite;
  });
  Constellation result;
  // The result keeps the name but holds only the members that stepped, so it can have fewer
  // entries than this constellation.
  result.name_ = name_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (stepped[i]) result.satellites_.emplace(list[i]->first, std::move(*stepped[i]));
  }
  return result;
}

Constellation::Keyed<std::optional<Ephemeris>> Constellation::get_ephemeris(const Epoch& start, const Epoch& end,
                                                                             double step_days) const {
  const auto list = members();
  return keyed(list, pool::map_indices<std::optional<Ephemeris>>(list.size(), [&](std::size_t i) {
                 // Each task reads only its own member. A member without an ephemeris gives an
                 // empty slot rather than being dropped.
                 return list[i]->second.get_ephemeris(start, end, step_days);
               }));
}

// Members without plot data are dropped here, unlike in get_ephemeris. That is why the output is
// built by hand instead of with keyed, whose indices would no longer line up.
Constellation::Keyed<OrbitPlotData> Constellation::get_plot_data(const Epoch& start, const Epoch& end,
                                                                 double step_days) const {
  const auto list = members();
  auto data = pool::map_indices<std::optional<OrbitPlotData>>(
      list.size(), [&](std::size_t i) { return list[i]->second.get_plot_data(start, end, step_days); });
  Keyed<OrbitPlotData> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (data[i]) out.emplace_back(list[i]->first, std::move(*data[i]));
  }
  return out;
}

namespace {

// The filter of a screening over [start, end], on a span a minute wider on each side than the
// UTC span of the ephemerides, which the searches cover; one that keeps every pair when the
// span has no UTC day counts.
CloseApproachFilter screening_filter(const Epoch& start, const Epoch& end, double distance_threshold) {
  const auto first = start.to_system(TimeSystem::UTC);
  const auto last = end.to_system(TimeSystem::UTC);
  // The infinite threshold makes this fallback filter reject no pair.
  if (!first || !last) return CloseApproachFilter(0.0, 0.0, std::numeric_limits<double>::infinity());
  // One minute expressed in days (60 × kDaysPerSecond), added on both sides of the span.
  const double pad = 60.0 * kDaysPerSecond;
  // The max keeps the upper bound at or above the start even when end comes before start. For
  // example, UTC days 100.0 and 99.5 give a window of [100 − pad, 100 + pad].
  return CloseApproachFilter(first.value().days_since_1950() - pad,
                             std::max(first.value().days_since_1950(), last.value().days_since_1950()) + pad,
                             distance_threshold);
}

// Both the propagator and the Keplerian state are dereferenced here. Callers therefore pass only
// satellites that have a Keplerian state and produced a screening ephemeris.
FilteredObject filtered(const Satellite& satellite, const ScreenedEphemeris& ephemeris) {
  return FilteredObject{satellite.propagator()->sgp4_key(), ephemeris.range.least_km,
                        satellite.keplerian_state()->elements.semi_major_axis};
}

// Candidates with no approach are dropped; the rest keep their order.
std::vector<CloseApproach> found(std::vector<std::optional<CloseApproach>> candidates) {
  std::vector<CloseApproach> records;
  for (auto& candidate : candidates) {
    if (candidate) records.push_back(std::move(*candidate));
  }
  return records;
}

}  // namespace

CloseApproachReport Constellation::get_ca_report_vs_one(const Satellite& satellite, const Epoch& start,
                                                        const Epoch& end, double distance_threshold,
                                                        const pool::Progress::Report& report) const {
  const auto primary = screening_ephemeris(satellite, start, end);
  // With no primary ephemeris or no Keplerian state, the report is empty but keeps the span and
  // threshold, and the progress callback is never called.
  if (!primary || !satellite.keplerian_state()) return CloseApproachReport(start, end, distance_threshold);
  const auto list = members();
  pool::Progress progress(list.size(), report);
  // Members are not compared with the satellite by key or identifier: the same satellite as a
  // member is screened like any other.
  auto ephemerides = pool::map_indices<std::optional<ScreenedEphemeris>>(
      list.size(), [&](std::size_t i) -> std::optional<ScreenedEphemeris> {
        const Satellite& member = list[i]->second;
        // Members without a Keplerian state are skipped here, before any sampling, since the
        // filter needs their elements.
        if (!member.keplerian_state()) return std::nullopt;
        return screening_ephemeris(member, start, end);
      });
  // screened[s] maps a position in objects (and in near) back to its member index.
  std::vector<std::size_t> screened;
  std::vector<FilteredObject> objects;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!ephemerides[i]) continue;
    screened.push_back(i);
    objects.push_back(filtered(list[i]->second, *ephemerides[i]));
  }
  // Members that produced no ephemeris are counted as done now, so progress can reach the member
  // total.
  progress.advance(list.size() - screened.size());
  // near is indexed like objects: near[s] says where member screened[s] may come near the primary.
  const auto near =
      screening_filter(start, end, distance_threshold).near_to(filtered(satellite, *primary), objects);
  auto candidates = pool::map_indices<std::optional<CloseApproach>>(
      screened.size(), [&](std::size_t s) -> std::optional<CloseApproach> {
        std::optional<CloseApproach> record;
        // A pair the filter puts nowhere near is skipped without a search, but it still counts
        // toward progress.
        if (near[s].somewhere())
          record = screen_pair(*primary, *ephemerides[screened[s]], distance_threshold, near[s].restriction());
        progress.advance(1);
        return record;
      });
  progress.finish();
  // map_indices returns results by index, so the records follow member order.
  return CloseApproachReport(start, end, distance_threshold, found(std::move(candidates)));
}

CloseApproachReport Constellation::get_ca_report_vs_many(const Epoch& start, const Epoch& end,
                                                         double distance_threshold,
                                                         const pool::Progress::Report& report) const {
  const auto list = members();
  // Progress counts the members' ephemerides and then the pairs of members, primary by primary.
  const auto pairs_of = [](std::size_t count) { return count < 2 ? 0 : count * (count - 1) / 2; };
  const CloseApproachFilter filter = screening_filter(start, end, distance_threshold);
  // The total counts one unit per ephemeris, the filter's slots, and every pair of members,
  // including pairs that will never be searched.
  pool::Progress progress(list.size() + filter.slots() + pairs_of(list.size()), report);
  auto ephemerides = pool::map_indices<std::optional<ScreenedEphemeris>>(
      list.size(), [&](std::size_t i) {
        auto ephemeris = screening_ephemeris(list[i]->second, start, end);
        progress.advance(1);
        return ephemeris;
      });

  // The members that have an ephemeris, each with its satellite taken from the member list
  // itself, so that a member stored under any key is screened.
  struct Screened {
    const Satellite* satellite;
    const ScreenedEphemeris* ephemeris;
  };
  std::vector<Screened> screened;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // These pointers into ephemerides stay valid because that vector is not resized again.
    if (ephemerides[i]) screened.push_back({&list[i]->second, &*ephemerides[i]});
  }

  const std::size_t n = screened.size();
  // For example, 5 members with 4 ephemerides give 10 − 6 = 4 pairs counted at once.
  progress.advance(pairs_of(list.size()) - pairs_of(n));  // pairs with a member without ephemeris
  // Only members with Keplerian states are screened; the filter proves the other pairs apart.
  std::vector<std::size_t> keplerian;
  std::vector<FilteredObject> objects;
  for (std::size_t i = 0; i < n; ++i) {
    if (!screened[i].satellite->keplerian_state()) continue;
    keplerian.push_back(i);
    objects.push_back(filtered(*screened[i].satellite, *screened[i].ephemeris));
  }
  // The filter's own work is reported through this callback and is counted in the total by
  // filter.slots().
  const auto pairs = filter.pairs_among(objects, [&] { progress.advance(1); });
  // n serves as the marker for a screened member without a Keplerian state. For example, with 4
  // screened members and Keplerian ones {0, 2, 3}, position becomes {0, 4, 1, 2}.
  std::vector<std::size_t> position(n, n);  // of each screened member among the Keplerian ones
  for (std::size_t j = 0; j < keplerian.size(); ++j) position[keplerian[j]] = j;
  auto screen_primary = [&](std::size_t i) {
    // A non-Keplerian primary searches nothing, but its pairs are still counted by the advance
    // after it.
    if (position[i] == n) return std::vector<CloseApproach>{};
    const Screened& primary = screened[i];
    // Only partners after this position are taken, so each unordered pair is searched once, with
    // its earlier member as primary. partners[p].object is a Keplerian position, mapped back
    // through keplerian to a screened index.
    const auto partners = pairs.partners_after(static_cast<uint32_t>(position[i]));
    return found(pool::map_indices<std::optional<CloseApproach>>(
        partners.size(), [&](std::size_t p) -> std::optional<CloseApproach> {
          const Screened& secondary = screened[keplerian[partners[p].object]];
          return screen_pair(*primary.ephemeris, *secondary.ephemeris, distance_threshold,
                             partners[p].near.restriction());
        }));
  };
  auto per_primary = pool::map_indices<std::vector<CloseApproach>>(n, [&](std::size_t i) {
    auto records = screen_primary(i);
    // This advances by the pairs in which member i is the earlier one among the n screened
    // members. For example, with n = 4 the advances are 3, 2, 1 and 0, which sum to pairs_of(4) =
    // 6.
    progress.advance(n - i - 1);
    return records;
  });
  progress.finish();
  std::vector<CloseApproach> records;
  // Concatenating the per-primary lists in primary order gives records ordered by first and then
  // second member.
  for (auto& list_of_primary : per_primary) {
    for (auto& record : list_of_primary) records.push_back(std::move(record));
  }
  return CloseApproachReport(start, end, distance_threshold, std::move(records));
}

StateArray Constellation::get_state_array(const std::vector<Epoch>& epochs) const {
  const auto list = members();
  std::vector<std::string> keys;
  keys.reserve(list.size());
  for (const Member* member : list) keys.push_back(member->first);
  // Row i × epochs.size() + k holds member i at epoch k.
  StateArray array({list.size(), epochs.size()}, std::move(keys));
  const std::vector<double> days = days_of(epochs);
  // Each task writes only the rows of its members, a run of consecutive members with
  // propagators in one call.
  constexpr std::size_t kMembersPerTask = 32;
  // This is a ceiling division, for example 70 members give 3 tasks. No two tasks share a member,
  // so no two tasks write the same rows.
  const std::size_t tasks = (list.size() + kMembersPerTask - 1) / kMembersPerTask;
  pool::for_each_index(tasks, [&](std::size_t task) {
    const std::size_t first = task * kMembersPerTask;
    const std::size_t last = std::min(list.size(), first + kMembersPerTask);
    // A run never exceeds one task's members, so 32 slots are enough.
    int64_t keys[kMembersPerTask];
    std::size_t run_start = first, run_length = 0;
    // A run is a block of consecutive members, so one call fills their rows as a single contiguous
    // block starting at run_start's first row.
    const auto flush = [&] {
      if (run_length > 0) array.fill_sgp4_rows(run_start * epochs.size(), keys, run_length, days);
      run_length = 0;
    };
    for (std::size_t i = first; i < last; ++i) {
      const auto& propagator = list[i]->second.propagator();
      // A member without a propagator breaks contiguity, so it closes the current run. For
      // example, members 0 and 1 with propagators, 2 without and 3 with give: a run of [0,2),
      // invalid rows for 2, then a run starting at 3.
      if (!propagator) {
        flush();
        array.set_invalid_rows(i * epochs.size(), epochs.size());
        continue;
      }
      if (run_length == 0) run_start = i;
      keys[run_length++] = propagator->sgp4_key();
    }
    // This writes the run still open at the end of the task.
    flush();
  });
  return array;
}

namespace {

Constellation make() { return Constellation(); }

Constellation from_tle_catalog(TLECatalog& catalog) { return Constellation::from_tle_catalog(catalog); }

// The size is exposed to Python as a signed 64-bit integer.
int64_t count(const Constellation& constellation) { return static_cast<int64_t>(constellation.count()); }

void add(Constellation& constellation, const std::string& satellite_id, Satellite& satellite) {
  constellation.add(satellite_id, satellite);
}

// Returns a copy, so changes made through Python do not reach the stored member.
std::optional<Satellite> get(const Constellation& constellation, const std::string& satellite_id) {
  const Satellite* satellite = constellation.find(satellite_id);
  if (satellite == nullptr) return std::nullopt;
  return Satellite(*satellite);
}

// Unlike get, a missing key raises a Key error, which is what subscripting sees.
Satellite item(const Constellation& constellation, const std::string& satellite_id) {
  const Satellite* satellite = constellation.find(satellite_id);
  if (satellite == nullptr) throw Error(ErrorKind::Key, "Invalid key: " + satellite_id);
  return Satellite(*satellite);
}

// Every `del` through subscripting raises; members are removed only through remove().
void delete_item(Constellation&, const std::string&) { throw Error(ErrorKind::NotImplemented, "can't delete item"); }

// A dict of the keyed results, in member order.
template <class T>
bind::Object to_dict(Constellation::Keyed<T> results) {
  // Keys are unique map keys, so no entry overwrites another, and the dict's order follows member
  // order.
  bind::Object dict = bind::check(PyDict_New());
  for (auto& [key, value] : results) {
    bind::Object python_value = bind::cast(std::move(value));
    // When insertion fails, the Python error stays set and is raised through ErrorAlreadySet.
    if (PyDict_SetItem(dict.get(), bind::cast(key).get(), python_value.get()) < 0) throw bind::ErrorAlreadySet{};
  }
  return dict;
}

bind::Object get_states_at_epoch(const Constellation& constellation, const Epoch& epoch) {
  return to_dict(constellation.get_states_at_epoch(epoch));
}

Constellation step_to_epoch(Constellation& constellation, const Epoch& epoch) {
  return constellation.step_to_epoch(epoch);
}

bind::Object get_ephemeris(const Constellation& constellation, const Epoch& start_epoch, const Epoch& end_epoch,
                           const TimeSpan& step_size) {
  return to_dict(constellation.get_ephemeris(start_epoch, end_epoch, step_size.in_days()));
}

bind::Object get_plot_data(const Constellation& constellation, const Epoch& start, const Epoch& end,
                           const TimeSpan& step) {
  return to_dict(constellation.get_plot_data(start, end, step.in_days()));
}

// The optional progress argument of the screenings: a callable taking (done, total).
pool::Progress::Report progress_report(const std::optional<bind::Object>& progress) {
  // Without a progress argument, the report is empty.
  if (!progress) return {};
  PyObject* callable = progress->get();
  // A callable that isn't one is rejected before any screening work starts.
  if (!PyCallable_Check(callable))
    throw Error(ErrorKind::Type,
                std::string("argument 'progress': '") + Py_TYPE(callable)->tp_name + "' object is not callable");
  // The lambda stores the bare pointer with no reference of its own. The callable stays alive
  // through the caller's progress argument, which outlives the screening call.
  return [callable](std::size_t done, std::size_t total) {
    // Both counts are passed as Py_ssize_t values, and an exception raised by the callable is
    // surfaced through bind::check.
    bind::check(PyObject_CallFunction(callable, "nn", static_cast<Py_ssize_t>(done), static_cast<Py_ssize_t>(total)));
  };
}

CloseApproachReport get_ca_report_vs_one(const Constellation& constellation, Satellite& sat, const Epoch& start,
                                         const Epoch& end, double distance_threshold,
                                         const std::optional<bind::Object>& progress) {
  return constellation.get_ca_report_vs_one(sat, start, end, distance_threshold, progress_report(progress));
}

CloseApproachReport get_ca_report_vs_many(const Constellation& constellation, const Epoch& start, const Epoch& end,
                                          double distance_threshold, const std::optional<bind::Object>& progress) {
  return constellation.get_ca_report_vs_many(start, end, distance_threshold, progress_report(progress));
}

}  // namespace

}  // namespace vastorin

using vastorin::Constellation;

VASTORIN_CLASS(Constellation, "Constellation", "vastorin.bodies") {
  using namespace vastorin;
  cls.constructor<"Constellation()", &make>();
  cls.static_method<"from_tle_catalog(catalog)", &from_tle_catalog>();
  cls.readwrite<"name", &Constellation::name, &Constellation::set_name>();
  cls.readonly<"count", &count>();
  cls.method<"keys()", &Constellation::keys>();
  cls.method<"add(satellite_id, sat)", &add>();
  cls.method<"get(satellite_id)", &get>();
  cls.method<"remove(satellite_id)", &Constellation::remove>();
  cls.method<"clear()", &Constellation::clear>();
  cls.subscript<&item>();
  // `c[key] = sat` stores a copy through add, and `del c[key]` goes to delete_item.
  cls.assign_subscript<&add, &delete_item, "satellite_id", "state">();
  cls.method<"get_states_at_epoch(epoch)", &get_states_at_epoch>();
  cls.method<"step_to_epoch(epoch)", &step_to_epoch>();
  cls.method<"get_ephemeris(start_epoch, end_epoch, step_size)", &get_ephemeris>();
  cls.method<"get_plot_data(start, end, step)", &get_plot_data>();
  cls.method<"get_ca_report_vs_one(sat, start, end, distance_threshold, progress=None)", &get_ca_report_vs_one>();
  cls.method<"get_ca_report_vs_many(start, end, distance_threshold, progress=None)", &get_ca_report_vs_many>();
  cls.method<"get_state_array(epochs)", &Constellation::get_state_array>();
  // The horizon access report comes from horizon_reports and is exposed here as a method.
  cls.method<"get_horizon_access_report(site, start, end, min_el, min_duration)", &get_horizon_access_report>();
}
