/*
 * Glue between C++ and the Python C API. Any function that finds a Python exception already set
 * throws ErrorAlreadySet so the C++ stack unwinds, and translate_current_exception, run inside a
 * catch block at the entry point, turns whatever was thrown into a set Python exception. Between
 * those two ends, compact declaration strings become Signatures that extract_arguments matches
 * vectorcall arguments against, and Caster specialisations and the take_* helpers convert scalars,
 * strings and sequences. Module helpers add objects while keeping `__all__` in step,
 * TypeBuilder::finish builds a heap type from its collected slots, and export_double_array and
 * release_double_array together serve read-only double arrays through the buffer protocol.
 */
#include "binding/bind.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "exceptions/exceptions.h"

namespace vastorin::bind {

// ---------------------------------------------------------------------------------------------
// References and errors

Object check(PyObject* p) {
  // A null result from a CPython call means an exception is already set, so throwing
  // ErrorAlreadySet leaves it in place for the entry point; otherwise the new reference is owned
  // by the returned Object.
  if (p == nullptr) throw ErrorAlreadySet{};
  return Object::steal(p);
}

// Returning NotImplemented from a binary operator makes Python try the reflected operation on the
// other operand.
Object not_implemented() { return Object::borrow(Py_NotImplemented); }

namespace {

// The caller skips setting an error when this yields null; SystemError covers a value that matches
// no enumerator.
PyObject* python_type_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Type: return PyExc_TypeError;
    case ErrorKind::Value: return PyExc_ValueError;
    case ErrorKind::Runtime: return PyExc_RuntimeError;
    case ErrorKind::Key: return PyExc_KeyError;
    case ErrorKind::Overflow: return PyExc_OverflowError;
    case ErrorKind::Attribute: return PyExc_AttributeError;
    case ErrorKind::NotImplemented: return PyExc_NotImplementedError;
    case ErrorKind::SAAL: return saal_error_type();
  }
  return PyExc_SystemError;
}

// Sets an exception whose message is text that may hold bytes that are not UTF-8 (engine
// texts cut at 512 bytes can end inside a character): those read as U+FFFD.
void set_error_text(PyObject* type, const std::string& message) {
  // The "replace" handler maps each invalid byte to U+FFFD. If decoding itself fails, the decoder
  // has set its own exception, and returning leaves that one set.
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

// When internal_error_type gives null, nothing is set here.
void set_internal_error(const std::string& message) {
  PyObject* type = internal_error_type();
  if (type != nullptr) set_error_text(type, message);
}

}  // namespace

// The exception is set before throwing, so translate_current_exception later sees ErrorAlreadySet
// and keeps it.
void raise(PyObject* type, const std::string& message) {
  set_error_text(type, message);
  throw ErrorAlreadySet{};
}

namespace {

// Prefers the qualified name (such as "Outer.Inner") and falls back to tp_name when it cannot be
// fetched or encoded. The error is cleared so that the conversion message built from the result is
// the exception that ends up raised.
std::string type_qualname(PyObject* o) {
  Object name = Object::steal(PyType_GetQualName(Py_TYPE(o)));
  if (!name) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  const char* text = PyUnicode_AsUTF8(name.get());
  if (text == nullptr) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  return text;
}

}  // namespace

// Must run inside a catch handler: the bare throw rethrows the active exception, and with none
// active the noexcept function ends in std::terminate. Handlers are tried in order, so the
// specific ones must stay above std::exception and catch(...).
void translate_current_exception() noexcept {
  try {
    throw;
  } catch (const ErrorAlreadySet&) {
    // Returning failure to CPython with no exception set would surface as a SystemError; an
    // internal error is set in its place.
    if (!PyErr_Occurred()) set_internal_error("a failure was reported without an exception");
  } catch (const Error& e) {
    PyObject* type = python_type_of(e.kind());
    if (type != nullptr) set_error_text(type, e.message());
  } catch (const InternalError& e) {
    set_internal_error(e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_internal_error(e.what());
  } catch (...) {
    set_internal_error("unknown C++ exception");
  }
}

// For failures that have no caller to return an exception to. Without the GIL no Python API may be
// used, so the text goes to stderr. With it, any pending exception is taken aside, the internal
// error is set and handed to sys.unraisablehook through PyErr_WriteUnraisable, which clears it,
// and the pending one is put back, so the caller's error state is unchanged.
void report_unraisable_internal_error(const std::string& message) noexcept {
  if (!PyGILState_Check()) {
    std::fprintf(stderr, "vastorin internal error: %s\n", message.c_str());
    return;
  }
  PyObject* pending = PyErr_GetRaisedException();
  set_internal_error(message);
  PyErr_WriteUnraisable(nullptr);
  PyErr_SetRaisedException(pending);
}

// For example "'dict' object cannot be converted to 'Sequence'".
void raise_cannot_convert(PyObject* o, const char* target) {
  raise(PyExc_TypeError,
        "'" + type_qualname(o) + "' object cannot be converted to '" + target + "'");
}

void raise_wrong_length(std::size_t expected, Py_ssize_t got) {
  raise(PyExc_ValueError, "expected a sequence of length " + std::to_string(expected) +
                              " (got " + std::to_string(got) + ")");
}

// Uses the type's unqualified name, as in "No constructor defined for Foo".
void raise_no_constructor(PyTypeObject* type) {
  Object name = check(PyType_GetName(type));
  raise(PyExc_TypeError, std::string("No constructor defined for ") + PyUnicode_AsUTF8(name.get()));
}

void raise_cannot_delete() { raise(PyExc_AttributeError, "can't delete attribute"); }

// ---------------------------------------------------------------------------------------------
// Signatures and arguments

Signature parse_signature(const char* declaration, const char* class_name, Kind kind) {
  // Traced for "propagate(key, time=0)" as a Method: name "propagate", params "key, time=0"; "key"
  // is required, "time=0" is cut to "time" and marks every later parameter optional, so required
  // is 1. The doc becomes "propagate($self, key, time=0)" followed by the "--" line and a blank
  // line, the layout from which CPython reads __text_signature__ and inspect.signature finds a
  // bound first parameter. An empty list gives no parameters and required 0.
  Signature sig;
  const std::string text(declaration);
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    throw InternalError("malformed declaration: " + text);
  sig.name = text.substr(0, open);
  const std::string params = text.substr(open + 1, close - open - 1);

  bool optional_seen = false;
  std::size_t start = 0;
  while (start < params.size()) {
    std::size_t end = params.find(',', start);
    if (end == std::string::npos) end = params.size();
    std::string param = params.substr(start, end - start);
    while (!param.empty() && param.front() == ' ') param.erase(param.begin());
    while (!param.empty() && param.back() == ' ') param.pop_back();
    const std::size_t equals = param.find('=');
    if (equals != std::string::npos) {
      optional_seen = true;
      param = param.substr(0, equals);
    } else if (optional_seen) {
      // extract_arguments treats indices 0 to required-1 as the required parameters, so the
      // required ones must come first.
      throw InternalError("required parameter after an optional one: " + text);
    } else {
      ++sig.required;
    }
    // Interned so that keyword_index can match a caller's keyword by pointer before comparing
    // text; each keyword is a new reference kept by the signature.
    PyObject* keyword = PyUnicode_InternFromString(param.c_str());
    if (keyword == nullptr) throw ErrorAlreadySet{};
    sig.params.push_back(param);
    sig.keywords.push_back(keyword);
    start = end + 1;
  }

  switch (kind) {
    case Kind::Function: sig.qualified = sig.name + "()"; break;
    case Kind::Method:
    case Kind::Static: sig.qualified = std::string(class_name) + "." + sig.name + "()"; break;
    case Kind::Constructor: sig.qualified = std::string(class_name) + ".__new__()"; break;
  }
  const std::string self = kind == Kind::Method ? (params.empty() ? "$self" : "$self, ") : "";
  sig.doc = sig.name + "(" + self + params + ")\n--\n\n";
  return sig;
}

namespace {

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      if (names.size() > 2) out += ',';
      out += i == names.size() - 1 ? " and " : " ";
    }
    out += "'" + names[i] + "'";
  }
  return out;
}

// With required 1 of 2 parameters and 3 given: "f() takes from 1 to 2 positional arguments but 3
// were given".
[[noreturn]] void raise_too_many_positional(const Signature& sig, Py_ssize_t given) {
  const std::string was = given == 1 ? "was" : "were";
  std::string takes = sig.required == sig.params.size()
                          ? std::to_string(sig.params.size())
                          : "from " + std::to_string(sig.required) + " to " +
                                std::to_string(sig.params.size());
  raise(PyExc_TypeError, sig.qualified + " takes " + takes + " positional arguments but " +
                             std::to_string(given) + " " + was + " given");
}

// The index of the parameter named key, or the parameter count when there is none.
std::size_t keyword_index(const Signature& sig, PyObject* key) {
  // Keyword names in vectorcall are usually interned, so the pointer test usually matches;
  // PyUnicode_Compare catches equal strings that are distinct objects.
  if (!PyUnicode_Check(key)) raise(PyExc_TypeError, sig.qualified + " keywords must be strings");
  for (std::size_t i = 0; i < sig.keywords.size(); ++i)
    if (key == sig.keywords[i] || PyUnicode_Compare(key, sig.keywords[i]) == 0) return i;
  return sig.keywords.size();
}

// The name is put into the message as the Python string it is, whole.
[[noreturn]] void raise_unexpected_keyword(const Signature& sig, PyObject* key) {
  Object text = check(PyUnicode_FromFormat("%s got an unexpected keyword argument '%U'",
                                           sig.qualified.c_str(), key));
  PyErr_SetObject(PyExc_TypeError, text.get());
  throw ErrorAlreadySet{};
}

}  // namespace

// Vectorcall layout: args holds nargs positional values followed by one value per name in the
// kwnames tuple. out must have one slot per parameter, all null beforehand, because a non-null
// slot counts as already given and a null one as missing. The pointers are borrowed; an optional
// parameter left null was not passed.
void extract_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, PyObject** out) {
  const std::size_t count = sig.params.size();
  if (static_cast<std::size_t>(nargs) > count) raise_too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];

  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    const std::size_t index = keyword_index(sig, key);
    if (index == count) raise_unexpected_keyword(sig, key);
    // Catches a keyword naming a parameter already filled by position, and the same keyword given
    // twice.
    if (out[index] != nullptr)
      raise(PyExc_TypeError, sig.qualified + " got multiple values for argument '" + sig.params[index] + "'");
    out[index] = args[nargs + k];
  }

  std::vector<std::string> missing;
  for (std::size_t i = 0; i < sig.required; ++i)
    if (out[i] == nullptr) missing.push_back(sig.params[i]);
  if (!missing.empty()) {
    raise(PyExc_TypeError, sig.qualified + " missing " + std::to_string(missing.size()) +
                               " required positional argument" + (missing.size() == 1 ? "" : "s") +
                               ": " + quoted_list(missing));
  }
}

// Call only while a failed conversion of argument name has its exception set. Only an exact
// TypeError is rewritten; subclasses and other exceptions propagate unchanged. Traced: "'dict'
// object cannot be converted to 'bool'" for argument "flag" becomes a new TypeError "argument
// 'flag': 'dict' object cannot be converted to 'bool'" whose __cause__ is the original.
void reraise_argument_error(const std::string& name) {
  PyObject* raised = PyErr_GetRaisedException();
  if (raised == nullptr || Py_TYPE(raised) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    PyErr_SetRaisedException(raised);
    throw ErrorAlreadySet{};
  }
  Object original = Object::steal(raised);
  Object message = Object::steal(PyObject_Str(original.get()));
  if (!message) throw ErrorAlreadySet{};
  Object text = check(PyUnicode_FromFormat("argument '%s': %U", name.c_str(), message.get()));
  Object wrapped = check(PyObject_CallOneArg(PyExc_TypeError, text.get()));
  // PyException_SetCause steals the reference it is given, hence release.
  PyException_SetCause(wrapped.get(), original.release());
  PyErr_SetRaisedException(wrapped.release());
  throw ErrorAlreadySet{};
}

// ---------------------------------------------------------------------------------------------
// Conversions

double Caster<double>::load(PyObject* o) {
  // Exact floats are read directly; anything else goes through PyFloat_AsDouble, which calls
  // __float__ or __index__. Since -1.0 is a valid result, only PyErr_Occurred tells failure apart.
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  const double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw ErrorAlreadySet{};
  return v;
}
Object Caster<double>::cast(double v) { return check(PyFloat_FromDouble(v)); }

int64_t Caster<int64_t>::load(PyObject* o) {
  // PyLong_AsLongLong accepts objects with __index__ and raises OverflowError beyond the 64-bit
  // range.
  const long long v = PyLong_AsLongLong(o);
  if (v == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
  return v;
}
Object Caster<int64_t>::cast(int64_t v) { return check(PyLong_FromLongLong(v)); }

int32_t Caster<int32_t>::load(PyObject* o) {
  // Narrowed from the 64-bit reading, so 2**31 passes the first step and is refused here with the
  // same OverflowError type.
  const long long v = Caster<int64_t>::load(o);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    raise(PyExc_OverflowError, "Python int too large to convert to C int");
  return static_cast<int32_t>(v);
}
Object Caster<int32_t>::cast(int32_t v) { return check(PyLong_FromLong(v)); }

uint64_t Caster<uint64_t>::load(PyObject* o) {
  // PyNumber_Index lets objects with __index__ through before the unsigned conversion, which
  // raises OverflowError for negatives. The all-ones value is also a valid 2**64-1, so
  // PyErr_Occurred decides.
  Object index = check(PyNumber_Index(o));
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
  return v;
}
Object Caster<uint64_t>::cast(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }

uint32_t Caster<uint32_t>::load(PyObject* o) {
  const uint64_t v = Caster<uint64_t>::load(o);
  if (v > std::numeric_limits<uint32_t>::max())
    raise(PyExc_OverflowError, "Python int too large to convert to C unsigned int");
  return static_cast<uint32_t>(v);
}
Object Caster<uint32_t>::cast(uint32_t v) { return check(PyLong_FromUnsignedLong(v)); }

bool Caster<bool>::load(PyObject* o) {
  // Only True and False are accepted: 0, 1 and other objects are refused rather than truth-tested.
  if (!PyBool_Check(o)) raise_cannot_convert(o, "bool");
  return o == Py_True;
}
Object Caster<bool>::cast(bool v) { return Object::borrow(v ? Py_True : Py_False); }

std::string Caster<std::string>::load(PyObject* o) {
  if (!PyUnicode_Check(o)) raise_cannot_convert(o, "str");
  Py_ssize_t size = 0;
  // Fails for strings holding lone surrogates; the size keeps embedded NUL characters in the copy.
  const char* data = PyUnicode_AsUTF8AndSize(o, &size);
  if (data == nullptr) throw ErrorAlreadySet{};
  return std::string(data, static_cast<std::size_t>(size));
}
Object Caster<std::string>::cast(const std::string& v) {
  // Text from the engine may hold bytes that are not UTF-8; they read as U+FFFD.
  return check(PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "replace"));
}

namespace {

bool is_text_or_bytes(PyObject* o) { return PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o); }

// Inspects the type slots instead of calling len(), so asking raises nothing.
bool has_length(PyObject* o) {
  const PyTypeObject* type = Py_TYPE(o);
  return (type->tp_as_sequence != nullptr && type->tp_as_sequence->sq_length != nullptr) ||
         (type->tp_as_mapping != nullptr && type->tp_as_mapping->mp_length != nullptr);
}

[[noreturn]] void raise_too_long(std::size_t expected) {
  raise(PyExc_ValueError, "expected a sequence of length " + std::to_string(expected) + " (got more than " +
                              std::to_string(expected) + ")");
}

// A list or tuple is read in one step: no Python code runs between reading its size and
// taking a reference to each item.
bool take_exact_list_or_tuple(PyObject* o, std::vector<Object>& items) {
  if (!PyList_CheckExact(o) && !PyTuple_CheckExact(o)) return false;
  const Py_ssize_t size = PySequence_Fast_GET_SIZE(o);
  PyObject** source = PySequence_Fast_ITEMS(o);
  items.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) items.push_back(Object::borrow(source[i]));
  return true;
}

}  // namespace

// items must have room for n. Exact lists and tuples are read directly; other sequences have any
// reported length checked first, and all of them are then read by iteration, which checks again.
// Traced for n 3: a generator of four items fails on the fourth with "got more than 3"; one of two
// gives "(got 2)". str and bytes are refused although they are sequences.
void take_fixed_items(PyObject* o, Object* items, std::size_t n) {
  if (is_text_or_bytes(o) || !PySequence_Check(o)) raise_cannot_convert(o, "Sequence");
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(o);
    if (size != static_cast<Py_ssize_t>(n)) raise_wrong_length(n, size);
    PyObject** source = PySequence_Fast_ITEMS(o);
    for (std::size_t i = 0; i < n; ++i) items[i] = Object::borrow(source[i]);
    return;
  }
  if (has_length(o)) {
    // -1 signals an error here, not a length.
    const Py_ssize_t size = PyObject_Size(o);
    if (size < 0) {
      // A length past Py_ssize_t (len(range(2**64))) is certainly not n.
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw ErrorAlreadySet{};
      PyErr_Clear();
      raise_too_long(n);
    }
    if (size != static_cast<Py_ssize_t>(n)) raise_wrong_length(n, size);
  }
  // The length may lie, or be unknown: read one item past n at most.
  Object iterator = check(PyObject_GetIter(o));
  std::size_t count = 0;
  for (;; ++count) {
    Object item = Object::steal(PyIter_Next(iterator.get()));
    if (!item) {
      if (PyErr_Occurred()) throw ErrorAlreadySet{};
      break;
    }
    if (count == n) raise_too_long(n);
    items[count] = std::move(item);
  }
  if (count != n) raise_wrong_length(n, static_cast<Py_ssize_t>(count));
}

std::vector<Object> take_list_items(PyObject* o) {
  // A str is a sequence of characters and bytes one of small integers, never what a list
  // parameter means.
  if (is_text_or_bytes(o)) raise(PyExc_TypeError, "Can't extract `" + type_qualname(o) + "` to `Vec`");
  // Exact lists and tuples are taken in one step; everything else is iterated.
  if (!PySequence_Check(o)) raise_cannot_convert(o, "Sequence");
  std::vector<Object> items;
  if (take_exact_list_or_tuple(o, items)) return items;
  // Grown from the items actually produced, whatever __len__ claims; an endless sequence can
  // still be interrupted.
  constexpr std::size_t kSignalCheckInterval = 1 << 16;
  Object iterator = check(PyObject_GetIter(o));
  while (Object item = Object::steal(PyIter_Next(iterator.get()))) {
    items.push_back(std::move(item));
    if (items.size() % kSignalCheckInterval == 0 && PyErr_CheckSignals() < 0) throw ErrorAlreadySet{};
  }
  // The loop above ends on null both at exhaustion and on error; only a set exception means
  // failure.
  if (PyErr_Occurred()) throw ErrorAlreadySet{};
  return items;
}

// ---------------------------------------------------------------------------------------------
// Modules

void add_object(PyObject* module, const char* name, Object obj) {
  // PyModule_AddObjectRef takes its own reference. The name is then appended to `__all__`,
  // creating the list on first use, so `from module import *` exports exactly the names added this
  // way; adding a name twice lists it twice.
  if (PyModule_AddObjectRef(module, name, obj.get()) < 0) throw ErrorAlreadySet{};
  PyObject* dict = PyModule_GetDict(module);
  Object key = check(PyUnicode_FromString("__all__"));
  PyObject* all = PyDict_GetItemWithError(dict, key.get());
  if (all == nullptr) {
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
    Object list = check(PyList_New(0));
    if (PyDict_SetItem(dict, key.get(), list.get()) < 0) throw ErrorAlreadySet{};
    all = list.get();
  }
  Object entry = check(PyUnicode_FromString(name));
  if (PyList_Append(all, entry.get()) < 0) throw ErrorAlreadySet{};
}

void add_int_constant(PyObject* module, const char* name, long value) {
  add_object(module, name, check(PyLong_FromLong(value)));
}

Object new_submodule(const char* short_name) { return check(PyModule_New(short_name)); }

// Registers the module in sys.modules under key by running one statement with the module bound to
// short_name in fresh locals. For short_name "time" and key "pkg.time" the statement is "import
// sys; sys.modules['pkg.time'] = time". Both go into source text as they are, so key must hold no
// quote and short_name must be an identifier.
void insert_submodule(PyObject* parent, Object module, const char* short_name, const char* key) {
  const std::string text =
      std::string("import sys; sys.modules['") + key + "'] = " + short_name;
  Object locals = check(PyDict_New());
  if (PyDict_SetItemString(locals.get(), short_name, module.get()) < 0) throw ErrorAlreadySet{};
  PyObject* main = PyImport_AddModule("__main__");
  if (main == nullptr) throw ErrorAlreadySet{};
  PyObject* globals = PyModule_GetDict(main);
  Object result = Object::steal(PyRun_String(text.c_str(), Py_file_input, globals, locals.get()));
  if (!result) {
    // The traceback is printed and stderr flushed before the InternalError, which carries only the
    // statement text.
    PyErr_Print();
    Object flushed = Object::steal(
        PyRun_String("import sys; sys.stderr.flush()", Py_file_input, globals, locals.get()));
    if (!flushed) {
      PyErr_Clear();
      throw InternalError("could not flush standard error");
    }
    throw InternalError(text);
  }
  add_object(parent, short_name, std::move(module));
}

// ---------------------------------------------------------------------------------------------
// Classes

PyTypeObject* TypeBuilder::finish(Py_ssize_t basicsize) {
  // Type objects live for the rest of the process, and so does everything they point to.
  if (!methods.empty()) {
    // One extra value-initialised entry ends each table with the zero sentinel CPython stops on.
    // The tables, like the copied name below, are never freed.
    auto* table = new PyMethodDef[methods.size() + 1]();
    std::copy(methods.begin(), methods.end(), table);
    slots.push_back({Py_tp_methods, table});
  }
  if (!getsets.empty()) {
    auto* table = new PyGetSetDef[getsets.size() + 1]();
    std::copy(getsets.begin(), getsets.end(), table);
    slots.push_back({Py_tp_getset, table});
  }
  if (!doc.empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc.c_str())});
  slots.push_back({0, nullptr});

  const char* name = strdup(qualified_name.c_str());
  // IMMUTABLETYPE stops Python code from setting attributes on the type. PyType_FromSpec returns
  // null with an exception set on failure.
  PyType_Spec spec{name, static_cast<int>(basicsize), 0,
                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}


namespace {

// What a view needs beside the data: its shape and strides, freed on release.
struct ExportedLayout {
  std::vector<Py_ssize_t> shape;
  std::vector<Py_ssize_t> strides;
};

}  // namespace

// The getbuffer half of the buffer protocol. A writable request is refused, with view->obj null as
// the protocol requires on failure. Strides are C-contiguous, built from the last dimension: shape
// {3, 4} gives strides {32, 8}, 12 items and len 96, while an empty shape gives a single item of 8
// bytes. The layout is owned through view->internal until release_double_array frees it.
int export_double_array(PyObject* self, Py_buffer* view, int flags, DoubleArrayView array) {
  if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
    PyErr_SetString(PyExc_BufferError, "the array is read-only");
    view->obj = nullptr;
    return -1;
  }
  auto layout = std::make_unique<ExportedLayout>();
  layout->shape = std::move(array.shape);
  layout->strides.resize(layout->shape.size());
  Py_ssize_t count = 1;
  // Counts down from the last dimension without the index wrapping below zero.
  for (std::size_t i = layout->shape.size(); i-- > 0;) {
    layout->strides[i] = count * static_cast<Py_ssize_t>(sizeof(double));
    count *= layout->shape[i];
  }
  // An array without data still gets a non-null buf.
  static double empty = 0.0;
  view->buf = const_cast<double*>(array.data != nullptr ? array.data : &empty);
  view->obj = Py_NewRef(self);
  view->len = count * static_cast<Py_ssize_t>(sizeof(double));
  view->readonly = 1;
  view->itemsize = sizeof(double);
  // Shape, strides and format are filled only when the flags ask for them; a null format means
  // unsigned bytes to consumers.
  view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>("d") : nullptr;
  view->ndim = static_cast<int>(layout->shape.size());
  view->shape = (flags & PyBUF_ND) == PyBUF_ND ? layout->shape.data() : nullptr;
  view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? layout->strides.data() : nullptr;
  view->suboffsets = nullptr;
  view->internal = layout.release();
  return 0;
}

// Frees only the layout; PyBuffer_Release itself drops the reference to the exporting object.
void release_double_array(PyObject*, Py_buffer* view) {
  delete static_cast<ExportedLayout*>(view->internal);
  view->internal = nullptr;
}

}  // namespace vastorin::bind
