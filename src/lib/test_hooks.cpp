// Private functions that let the tests reach internal operations which have no Python
// entry point of their own yet. They are attributes of the top-level module whose names begin
// with an underscore, and no module lists them in its __all__.
#include <algorithm>
#include <cmath>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "binding/bind.h"
#include "bodies/satellite.h"
#include "elements/ephemeris.h"
#include "elements/tle.h"
#include "lib/registration.h"
#include "lib/thread_pool.h"
#include "propagation/inertial_propagator.h"
#include "saal/ext_ephem_interface.h"
#include "saal/sgp4_prop_interface.h"
#include "saal/tle_interface.h"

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
  add_hook<"_step_to_epoch(propagator, days_since_1950)", &step_to_epoch>(module);
  add_hook<"_clone_at_epoch(propagator, epoch)", &clone_at_epoch>(module);
  add_hook<"_new_tle(norad_id, keplerian_state, force_properties)", &new_tle>(module);
}

}  // namespace vastorin
