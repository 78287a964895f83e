// The OMM codec (CCSDS Orbit Mean-elements Messages in KVN, XML, JSON and CSV) lives in the
// Python package, vastorin._omm, over the standard library's json, csv and xml.etree parsers
// that Python users already trust. The compiled classes reach it through this one call.
#pragma once

#include <initializer_list>

#include "binding/bind.h"

namespace vastorin {

// Calls vastorin._omm.<function>(*arguments) and returns its result; a Python exception it
// raises passes through to the caller unchanged.
bind::Object call_omm_codec(const char* function, std::initializer_list<bind::Object> arguments);

}  // namespace vastorin
