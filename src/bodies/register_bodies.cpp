/*
 * Builds the bodies submodule, registers the Earth, Observatory, Sensor and Satellite classes on
 * it, then attaches it to the parent under its full dotted name.
 */
#include "lib/registration.h"

#include "binding/bind.h"
#include "bodies/earth.h"
#include "bodies/observatory.h"
#include "bodies/sensor.h"
#include "bodies/satellite.h"

namespace vastorin {

void register_bodies(PyObject* parent) {
  bind::Object module = bind::new_submodule("bodies");
  bind::add_class<Earth>(module.get());
  bind::add_class<Observatory>(module.get());
  bind::add_class<Sensor>(module.get());
  bind::add_class<Satellite>(module.get());
  bind::insert_submodule(parent, std::move(module), "bodies", "vastorin._vastorin.bodies");
}

}  // namespace vastorin
