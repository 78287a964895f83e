/*
 * Creates the estimation submodule, adds the observation, residual, covariance and batch
 * least-squares classes to it, and inserts it under the parent with its fully qualified module
 * name.
 */
#include "lib/registration.h"

#include "binding/bind.h"
#include "estimation/batch_least_squares.h"
#include "estimation/covariance.h"
#include "estimation/observation.h"

namespace vastorin {

void register_estimation(PyObject* parent) {
  bind::Object module = bind::new_submodule("estimation");
  PyObject* m = module.get();
  bind::add_class<Observation>(m);
  bind::add_class<ObservationResidual>(m);
  bind::add_class<Covariance>(m);
  bind::add_class<BatchLeastSquares>(m);
  bind::insert_submodule(parent, std::move(module), "estimation", "vastorin._vastorin.estimation");
}

}  // namespace vastorin
