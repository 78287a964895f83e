#include "elements/omm_codec.h"

namespace vastorin {

bind::Object call_omm_codec(const char* function, std::initializer_list<bind::Object> arguments) {
  const bind::Object module = bind::check(PyImport_ImportModule("vastorin._omm"));
  const bind::Object callable = bind::check(PyObject_GetAttrString(module.get(), function));
  const bind::Object tuple = bind::check(PyTuple_New(static_cast<Py_ssize_t>(arguments.size())));
  Py_ssize_t index = 0;
  for (const bind::Object& argument : arguments) {
    PyTuple_SET_ITEM(tuple.get(), index++, Py_NewRef(argument.get()));
  }
  return bind::check(PyObject_Call(callable.get(), tuple.get(), nullptr));
}

}  // namespace vastorin
