/*
 * Builds the events submodule, adds the horizon-access and field-of-view report classes to it, and
 * inserts it into the parent under its full dotted name.
 */
#include "lib/registration.h"

#include "binding/bind.h"
#include "events/field_of_view.h"
#include "events/horizon_access.h"

namespace vastorin {

void register_events(PyObject* parent) {
  bind::Object module = bind::new_submodule("events");
  bind::add_class<HorizonAccess>(module.get());
  bind::add_class<HorizonAccessReport>(module.get());
  bind::add_class<FieldOfViewReport>(module.get());
  bind::insert_submodule(parent, std::move(module), "events", "vastorin._vastorin.events");
}

}  // namespace vastorin
