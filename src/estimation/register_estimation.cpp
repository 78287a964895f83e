#include "lib/registration.h"

#include "binding/bind.h"
#include "estimation/covariance.h"

namespace vastorin {

void register_estimation(PyObject* parent) {
  bind::Object module = bind::new_submodule("estimation");
  PyObject* m = module.get();
  bind::add_class<Covariance>(m);
  bind::insert_submodule(parent, std::move(module), "estimation", "vastorin._vastorin.estimation");
}

}  // namespace vastorin
