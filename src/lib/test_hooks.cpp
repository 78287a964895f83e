// Private functions that let the tests reach internal operations which have no Python
// entry point of their own yet. They are attributes of the top-level module whose names begin
// with an underscore, and no module lists them in its __all__.
#include <algorithm>
#include <cmath>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "binding/bind.h"
#include "bodies/observatory.h"
#include "bodies/satellite.h"
#include "elements/horizon_search.h"
#include "elements/ephemeris.h"
#include "elements/cartesian_vector.h"
#include "elements/tle.h"
#include "lib/registration.h"
#include "lib/thread_pool.h"
#include "propagation/inertial_propagator.h"
#include "estimation/tle_perturbation.h"
#include "saal/ext_ephem_interface.h"
#include "saal/get_set_string.h"
#include "saal/obs_interface.h"
#include "saal/sat_state.h"
#include "saal/sgp4_prop_interface.h"
#include "saal/time_func_interface.h"
#include "saal/tle_interface.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vastorin {

namespace {

// Element sets in the engine's TLE store and keys initialised for SGP4.
std::tuple<std::size_t, std::size_t> engine_key_counts() {
  return {saal::tle_store_size(), saal::sgp4_store_size()};
}

// Ephemerides registered in the engine's external-ephemeris store.
std::size_t ephemeris_key_count() { return saal::ext_ephem_store_size(); }

// Builds every satellite's ephemeris on the worker threads of the global pool at once and
// queries each at the epochs there: per satellite, the six components of every state in turn
// (an empty list when the ephemeris could not be built, NaN for a failed query).
std::vector<std::vector<double>> sample_in_parallel(const std::vector<Satellite>& satellites, const Epoch& start,
                                                    const Epoch& end, const TimeSpan& step,
                                                    const std::vector<Epoch>& epochs) {
  std::vector<std::vector<double>> results(satellites.size());
  pool::global().execute([&] {
    oneapi::tbb::parallel_for(std::size_t{0}, satellites.size(), [&](std::size_t i) {
      auto ephemeris = satellites[i].get_ephemeris(start, end, step.in_days());
      if (!ephemeris) return;
      for (const Epoch& epoch : epochs) {
        auto state = ephemeris->get_state_at_epoch(epoch);
        const saal::PosVel pos_vel = state ? state->pos_vel() : saal::PosVel{{NAN, NAN, NAN}, {NAN, NAN, NAN}};
        results[i].insert(results[i].end(), pos_vel.position.begin(), pos_vel.position.end());
        results[i].insert(results[i].end(), pos_vel.velocity.begin(), pos_vel.velocity.end());
      }
    });
  });
  return results;
}

// Queries one ephemeris from the worker threads of the global pool at once, one task per
// epoch: the six components of each state in epoch order (NaN for a failed query).
std::vector<double> query_in_parallel(const Ephemeris& ephemeris, const std::vector<Epoch>& epochs) {
  std::vector<double> results(6 * epochs.size(), NAN);
  pool::global().execute([&] {
    oneapi::tbb::parallel_for(std::size_t{0}, epochs.size(), [&](std::size_t i) {
      const auto state = ephemeris.get_state_at_epoch(epochs[i]);
      if (!state) return;
      const saal::PosVel pos_vel = state->pos_vel();
      std::copy(pos_vel.position.begin(), pos_vel.position.end(), results.begin() + 6 * i);
      std::copy(pos_vel.velocity.begin(), pos_vel.velocity.end(), results.begin() + 6 * i + 3);
    });
  });
  return results;
}

// What the external-ephemeris store answers for any key, loaded or not: the texts of a
// query, a count, a span and a state addition (empty where the call succeeded), after which
// the key is removed.
std::tuple<std::string, std::string, std::string, std::string> ephemeris_key_answers(int64_t key,
                                                                                     double ds50_utc) {
  const auto text = [](const auto& result) { return result.ok() ? std::string() : result.error(); };
  const std::string query = text(saal::get_posvel_at_ds50(key, ds50_utc));
  const std::string count = text(saal::get_number_of_states(key));
  const std::string span = text(saal::get_ds50_utc_range(key));
  const std::string added = text(saal::add_satellite_state(key, ds50_utc, {7000.0, 0.0, 0.0}, {0.0, 7.5, 0.0}));
  saal::remove_ephemeris(key);
  return {query, count, span, added};
}

// The engine's state grid for the satellites' SGP4 keys, with `extra_key` after them when given,
// at the day counts, into storage filled beforehand with 7.0 and codes of -1: whether the call
// succeeded, the engine's last-error text after it, the six components of every entry in
// turn, and the codes.
std::tuple<bool, std::string, std::vector<double>, std::vector<int>> state_grid(
    const std::vector<Satellite>& satellites, const std::vector<double>& days_since_1950,
    std::optional<int64_t> extra_key) {
  std::vector<int64_t> keys;
  for (const Satellite& satellite : satellites) {
    if (!satellite.propagator()) throw Error(ErrorKind::Value, "a satellite without a propagator");
    keys.push_back(satellite.propagator()->sgp4_key());
  }
  if (extra_key) keys.push_back(*extra_key);
  std::vector<double> states(6 * keys.size() * days_since_1950.size(), 7.0);
  std::vector<int> codes(keys.size() * days_since_1950.size(), -1);
  const Status status = saal::sgp4_state_grid_into(keys.data(), keys.size(), days_since_1950, states.data(), codes.data());
  return {status.ok(), saal::last_error_text(), std::move(states), std::move(codes)};
}

// Re-epochs a propagator in place; a failure is a ValueError carrying the engine's text.
void step_to_epoch(InertialPropagator& propagator, double days_since_1950) {
  propagator.step_to_epoch(days_since_1950).raise_if_failed(ErrorKind::Value);
}

InertialPropagator clone_at_epoch(const InertialPropagator& propagator, const Epoch& epoch) {
  return propagator.clone_at_epoch(epoch).value_or_raise(ErrorKind::Value);
}

// A record built from elements, as the satellite classes build them.
TLE new_tle(int32_t norad_id, const KeplerianState& keplerian_state, const ForceProperties& force_properties) {
  return TLE::create(new_uuid4(), norad_id, std::nullopt, Classification::Unclassified, "", keplerian_state,
                     force_properties)
      .value_or_raise(ErrorKind::Value);
}

// The binding's conversions of list parameters, with no engine call behind them.
std::vector<double> list_of_floats(std::vector<double> values) { return values; }
std::size_t list_of_vectors(const std::vector<CartesianVector>& vectors) { return vectors.size(); }
std::tuple<bool, uint32_t, uint64_t, int64_t, std::optional<double>> scalars(bool flag, uint32_t count, uint64_t key,
                                                                            int64_t offset,
                                                                            std::optional<double> value) {
  return {flag, count, key, offset, value};
}

// Threads that read UT1-UTC without the interpreter lock while Python reloads the
// Earth-orientation file; stopping them answers how many reads they made and raises if any
// read gave a value no loaded table holds (not finite, or a second or more).
struct Ut1Readers {
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> reads{0};
  std::atomic<bool> bad{false};
};

Ut1Readers& ut1_readers() {
  static Ut1Readers readers;
  return readers;
}

void start_ut1_readers(int count) {
  Ut1Readers& r = ut1_readers();
  if (!r.threads.empty() || count < 1 || count > 16) throw Error(ErrorKind::Value, "readers running or bad count");
  r.stop = false;
  r.reads = 0;
  r.bad = false;
  for (int k = 0; k < count; ++k) {
    r.threads.emplace_back([&r, k] {
      for (int64_t i = k; !r.stop.load(std::memory_order_relaxed); ++i) {
        const double ds50_utc = 8000.0 + static_cast<double>(i % 30000);
        const double seconds = (saal::utc_to_ut1(ds50_utc) - ds50_utc) * 86400.0;
        if (!(std::fabs(seconds) < 1.0)) r.bad = true;
        r.reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
}

int64_t stop_ut1_readers() {
  Ut1Readers& r = ut1_readers();
  r.stop = true;
  for (std::thread& t : r.threads) t.join();
  r.threads.clear();
  if (r.bad) throw Error(ErrorKind::Runtime, "a reader saw UT1-UTC of a second or more");
  return r.reads;
}

// Observations in the engine's store.
std::size_t obs_store_size() { return saal::obs_store_size(); }

// The engine's comparison of two TEME states (100 entries).
std::array<double, 100> compare_states(const saal::StateVector& primary, const saal::StateVector& secondary,
                                       double ds50_utc) {
  return saal::compare_teme_states(primary, secondary, ds50_utc);
}

// The horizon-access search over states straight from SGP4 and the site's rotation, with no
// stored ephemeris between them.
std::optional<std::vector<HorizonAccess>> propagator_horizon_accesses(const InertialPropagator& propagator,
                                                                      const Observatory& site, double start_ds50_utc,
                                                                      double end_ds50_utc, double min_el,
                                                                      double min_duration_days) {
  const HorizonSearch search{start_ds50_utc, end_ds50_utc, min_el, min_duration_days, propagator.tle().id(), site.id};
  return find_horizon_accesses(
      search, [&](double t) { return propagator.get_cartesian_state_at_epoch(Epoch(t, TimeSystem::UTC)); },
      [&](double t) { return std::optional<CartesianState>(site.get_state_at_epoch(Epoch(t, TimeSystem::UTC))); });
}

// The TLE Jacobian of a satellite for one observation, as its columns; RuntimeError with the
// error text.
std::vector<std::vector<double>> jacobian_columns(const Satellite& satellite, const Observation& observation,
                                                  bool estimate_drag, bool estimate_srp) {
  const Eigen::MatrixXd matrix =
      get_jacobian(satellite, observation, estimate_drag, estimate_srp).value_or_raise(ErrorKind::Runtime);
  std::vector<std::vector<double>> columns;
  for (Eigen::Index j = 0; j < matrix.cols(); ++j)
    columns.emplace_back(matrix.col(j).data(), matrix.col(j).data() + matrix.rows());
  return columns;
}

Satellite satellite_with_delta_x(const Satellite& satellite, const std::vector<double>& delta_x, bool estimate_drag,
                                 bool estimate_srp) {
  return new_with_delta_x(satellite, delta_x, estimate_drag, estimate_srp).value_or_raise(ErrorKind::Runtime);
}

template <bind::Text Declaration, auto F>
void add_hook(PyObject* module) {
  static PyMethodDef definition = bind::Entry<Declaration, F, bind::Kind::Function>::method_def(nullptr);
  bind::Object function = bind::check(PyCFunction_NewEx(&definition, module, nullptr));
  if (PyModule_AddObjectRef(module, definition.ml_name, function.get()) < 0) throw bind::ErrorAlreadySet{};
}

}  // namespace

void add_test_hooks(PyObject* module) {
  add_hook<"_engine_key_counts()", &engine_key_counts>(module);
  add_hook<"_ephemeris_key_count()", &ephemeris_key_count>(module);
  add_hook<"_sample_in_parallel(satellites, start, end, step, epochs)", &sample_in_parallel>(module);
  add_hook<"_query_in_parallel(ephemeris, epochs)", &query_in_parallel>(module);
  add_hook<"_ephemeris_key_answers(key, days_since_1950)", &ephemeris_key_answers>(module);
  add_hook<"_state_grid(satellites, days_since_1950, extra_key=None)", &state_grid>(module);
  add_hook<"_step_to_epoch(propagator, days_since_1950)", &step_to_epoch>(module);
  add_hook<"_clone_at_epoch(propagator, epoch)", &clone_at_epoch>(module);
  add_hook<"_new_tle(norad_id, keplerian_state, force_properties)", &new_tle>(module);
  add_hook<"_list_of_floats(values)", &list_of_floats>(module);
  add_hook<"_list_of_vectors(vectors)", &list_of_vectors>(module);
  add_hook<"_scalars(flag, count, key, offset, value=None)", &scalars>(module);
  add_hook<"_start_ut1_readers(count)", &start_ut1_readers>(module);
  add_hook<"_stop_ut1_readers()", &stop_ut1_readers>(module);
  add_hook<"_obs_store_size()", &obs_store_size>(module);
  add_hook<"_compare_states(primary, secondary, ds50_utc)", &compare_states>(module);
  add_hook<"_jacobian(satellite, observation, estimate_drag, estimate_srp)", &jacobian_columns>(module);
  add_hook<"_new_with_delta_x(satellite, delta_x, estimate_drag, estimate_srp)", &satellite_with_delta_x>(module);
  add_hook<"_propagator_horizon_accesses(propagator, site, start_ds50_utc, end_ds50_utc, min_el, min_duration_days)",
           &propagator_horizon_accesses>(module);
}

}  // namespace vastorin
