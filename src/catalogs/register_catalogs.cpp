/*
 * Builds the catalogs submodule, adds the TLECatalog class to it and inserts it into the parent
 * module as vastorin._vastorin.catalogs.
 */
#include "lib/registration.h"

#include "binding/bind.h"
#include "catalogs/tle_catalog.h"

namespace vastorin {

void register_catalogs(PyObject* parent) {
  bind::Object module = bind::new_submodule("catalogs");
  bind::add_class<TLECatalog>(module.get());
  bind::insert_submodule(parent, std::move(module), "catalogs", "vastorin._vastorin.catalogs");
}

}  // namespace vastorin
