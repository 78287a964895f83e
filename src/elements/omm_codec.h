// OMM (CCSDS Orbit Mean-elements Messages) for TLE records.
//
// The files are split into records by the Python package, vastorin._omm, over the standard
// library's json, csv and xml.etree parsers that Python users already trust, and written there
// too. One record, a mapping of OMM keywords to text or numbers as a JSON object or a CSV row
// gives them, is read here into a TLE record: the checks and conversions of every keyword, on
// the path that loads whole catalogs.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>

#include "binding/bind.h"
#include "elements/tle.h"

namespace vastorin {

// Calls vastorin._omm.<function>(*arguments) and returns its result; a Python exception it
// raises passes through to the caller unchanged.
bind::Object call_omm_codec(const char* function, std::initializer_list<bind::Object> arguments);

// Where a record sits, for messages: "<file>: record <position>" (1-based), or `name` alone
// when the position is 0. The text is made only for a message.
struct RecordPlace {
  const std::string& name;
  std::size_t position = 0;
  std::string text() const;
};

// One record from a mapping of OMM keywords. A value that cannot be read is a ValueError
// "<where> (OBJECT_ID <id>): <KEYWORD>: <why>", the OBJECT_ID part when the record has one.
TLE read_omm_record(PyObject* fields, const RecordPlace& where);

// The columns of a CSV file's keywords (a dict of keyword to column, borrowed), each looked
// up once for all the rows. Keywords are the reader's string literals, kept by address.
class OmmColumns {
 public:
  explicit OmmColumns(PyObject* columns);
  // The column of a keyword, or -1 when the file has none.
  Py_ssize_t of(const char* keyword) const;

 private:
  PyObject* columns_;
  mutable std::unordered_map<const char*, Py_ssize_t> cache_;
};

// The same from a CSV row, a list of texts; an empty cell is an absent keyword.
TLE read_omm_row(PyObject* row, const OmmColumns& columns, const RecordPlace& where);

}  // namespace vastorin
