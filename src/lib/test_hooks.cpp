// Private functions that let the tests reach internal operations which have no Python
// entry point of their own yet. They are attributes of the top-level module whose names begin
// with an underscore, and no module lists them in its __all__.
#include "binding/bind.h"
#include "elements/tle.h"
#include "lib/registration.h"
#include "propagation/inertial_propagator.h"
#include "saal/ext_ephem_interface.h"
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
  add_hook<"_step_to_epoch(propagator, days_since_1950)", &step_to_epoch>(module);
  add_hook<"_clone_at_epoch(propagator, epoch)", &clone_at_epoch>(module);
  add_hook<"_new_tle(norad_id, keplerian_state, force_properties)", &new_tle>(module);
  add_hook<"_start_ut1_readers(count)", &start_ut1_readers>(module);
  add_hook<"_stop_ut1_readers()", &stop_ut1_readers>(module);
}

}  // namespace vastorin
