/*
 * Reads one OMM record, given as a Python mapping or as a CSV row (a list of texts) with a dict of
 * columns, into a TLE. Fields hides the two forms behind get() and turns values into numbers,
 * whole numbers or stripped text, raising RecordError "KEYWORD: why" for any value it refuses.
 * record_of checks the keywords in a fixed order (element type, header, classification, element
 * ranges, then the rest, EPOCH among them, rounded exactly to days since 1950) and hands them to
 * TLE::from_omm_values. read_fields turns a RecordError into a value Error prefixed with the
 * record's place. Every call needs the interpreter lock, which also guards the static key map and
 * column cache.
 */
#include "elements/omm_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace vastorin {

// Each argument is passed positionally, and the result of the named function in vastorin._omm is
// returned; every Python step's result goes through bind::check.
bind::Object call_omm_codec(const char* function, std::initializer_list<bind::Object> arguments) {
  const bind::Object module = bind::check(PyImport_ImportModule("vastorin._omm"));
  const bind::Object callable = bind::check(PyObject_GetAttrString(module.get(), function));
  const bind::Object tuple = bind::check(PyTuple_New(static_cast<Py_ssize_t>(arguments.size())));
  Py_ssize_t index = 0;
  for (const bind::Object& argument : arguments) {
    // PyTuple_SET_ITEM steals a reference, so Py_NewRef gives the tuple its own and the caller's
    // objects keep theirs.
    PyTuple_SET_ITEM(tuple.get(), index++, Py_NewRef(argument.get()));
  }
  return bind::check(PyObject_Call(callable.get(), tuple.get(), nullptr));
}

namespace {

// Decisions (see vastorin/_omm.py for the whole list): mandatory are EPOCH, NORAD_CAT_ID and
// the six elements; the rest default as TLE text does.
constexpr int64_t kMaxCatalogNumber = saal::kMaxCatalogNumber;
// The upper bound for ELEMENT_SET_NO and REV_AT_EPOCH; both then fit the int32_t casts in
// record_of.
constexpr int64_t kMaxCounter = 999999999;
constexpr int kFirstYear = 1900;  // epochs read: every one of them can be written back
constexpr int kLastYear = 2999;
// At most 20 digits of seconds' fraction keep 10^20 times the seconds of a year before 3000 (about
// 3.3e10) below 2^126, as nearest_quotient requires.
constexpr int kMaxFractionDigits = 20;
constexpr int64_t kSecondsPerDay = 86400;
// Element type 4 pairs with theory SGP4-XP and takes BTERM and AGOM in place of the drag terms.
constexpr int kExtendedTheoryType = 4;

// A keyword's value that cannot be read: "KEYWORD: why".
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 encoding fails for text such as lone surrogates; the error is cleared and a placeholder
// returned, so building a message never raises.
std::string text_of(PyObject* object) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "<text that is not UTF-8>";
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// Same fallback as text_of: a failing __repr__ gives "<value>" rather than a second error while
// one is being reported.
std::string repr(PyObject* object) {
  const bind::Object text = bind::Object::steal(PyObject_Repr(object));
  if (!text) {
    PyErr_Clear();
    return "<value>";
  }
  return text_of(text.get());
}

// Goes through a Python float so numbers in messages read as Python writes them, e.g. "1.0" rather
// than "1.000000".
std::string repr(double value) { return repr(bind::check(PyFloat_FromDouble(value)).get()); }

// Only exact str counts; a str subclass is not text to number, integer or is_blank, though text()
// accepts one.
bool is_str(PyObject* value) { return value != nullptr && PyUnicode_CheckExact(value); }

// The ASCII characters Python's str.strip removes: space, \t through \r, and \x1c through \x1f.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

// str.strip(), as Python strips (any Unicode white space); ASCII text without calling it.
bind::Object stripped(PyObject* text) {
  // ASCII text is trimmed here; when nothing is trimmed the same object is returned, borrowed, so
  // no new string is made.
  if (PyUnicode_IS_ASCII(text)) {
    const auto* data = static_cast<const char*>(PyUnicode_DATA(text));
    Py_ssize_t begin = 0;
    Py_ssize_t end = PyUnicode_GET_LENGTH(text);
    while (begin < end && is_ascii_space(data[begin])) ++begin;
    while (end > begin && is_ascii_space(data[end - 1])) --end;
    if (begin == 0 && end == PyUnicode_GET_LENGTH(text)) return bind::Object::borrow(text);
    return bind::check(PyUnicode_Substring(text, begin, end));
  }
  // Non-ASCII text calls str.strip so that Unicode white space such as U+00A0 goes too.
  return bind::check(PyObject_CallMethod(text, "strip", nullptr));
}

// A string that is empty or only white space; non-strings are never blank.
bool is_blank(PyObject* value) { return is_str(value) && PyUnicode_GET_LENGTH(stripped(value).get()) == 0; }

// The keyword as a Python string, made once. Keywords are string literals, so they are found
// by address (a catalog asks for some twenty per record); the interpreter lock guards the map.
PyObject* key_object(const char* keyword) {
  // Entries are never removed, so each interned key lives for the process. The same keyword text
  // at two addresses just gets two entries.
  static std::unordered_map<const char*, PyObject*> keys;
  const auto found = keys.find(keyword);
  if (found != keys.end()) return found->second;
  PyObject* key = bind::check(PyUnicode_InternFromString(keyword)).release();
  keys.emplace(keyword, key);
  return key;
}

// A keyword counts as absent when missing, None or blank text.
bool absent(PyObject* value) { return value == nullptr || value == Py_None || is_blank(value); }

// The keywords of one record: a mapping, or a CSV row (a list of texts) with the column of
// each keyword, where an empty cell is an absent keyword.
class Fields {
 public:
  // An exact dict takes the borrowed-reference dict lookup; any other mapping, dict subclasses
  // included, goes through its own __getitem__.
  explicit Fields(PyObject* mapping) : mapping_(mapping), is_dict_(PyDict_CheckExact(mapping)) {}
  // The columns are held by pointer and must outlive this Fields; the row likewise.
  Fields(PyObject* row, const OmmColumns& columns) : mapping_(row), columns_(&columns), is_dict_(false) {}

  // The value of a keyword, or null when the record has none.
  bind::Object get(const char* keyword) const {
    // A keyword with no column, or a blank cell, is absent, so the CSV form never hands blank text
    // to the readers below.
    if (columns_ != nullptr) {
      const Py_ssize_t index = columns_->of(keyword);
      if (index < 0) return {};
      // The header names a column this row does not reach.
      if (index >= PyList_GET_SIZE(mapping_)) throw InternalError("OMM CSV column out of the row");
      PyObject* cell = PyList_GET_ITEM(mapping_, index);
      return is_blank(cell) ? bind::Object() : bind::Object::borrow(cell);
    }
    PyObject* key = key_object(keyword);
    if (is_dict_) {
      // A missing key gives null with no error set, and borrow(null) yields an empty Object.
      PyObject* value = PyDict_GetItemWithError(mapping_, key);
      if (value == nullptr && PyErr_Occurred()) throw bind::ErrorAlreadySet{};
      return bind::Object::borrow(value);
    }
    // A new reference, stolen below. KeyError means the keyword is absent; any other exception
    // propagates.
    PyObject* value = PyObject_GetItem(mapping_, key);
    if (value == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw bind::ErrorAlreadySet{};
      PyErr_Clear();
    }
    return bind::Object::steal(value);
  }

  // Text goes through plain_decimal, then float() under tighter rules; None or missing takes the
  // fallback or raises "missing"; int and float are accepted but bool is not. Example: " 1.5 "
  // fails plain_decimal on its spaces, float() reads 1.5, it is ASCII without '_', so 1.5; "1_000"
  // reads as 1000.0 and is refused; "nan" reads, then fails the finite check.
  double number(const char* keyword, std::optional<double> fallback = std::nullopt) const {
    const bind::Object value = get(keyword);
    PyObject* v = value.get();
    const std::string_view name(keyword);
    double number = 0.0;
    if (is_str(v)) {
      // The usual form, [+-]digits[.digits][e[+-]digits] in ASCII, read here: from_chars
      // rounds correctly, as float() does, to the same double.
      if (const auto plain = plain_decimal(v)) return *plain;
      // float() reads text in ways a keyword value may not take (underscores between digits,
      // digits of other scripts): plain ASCII without underscores reads as float() says.
      const bind::Object parsed = bind::Object::steal(PyFloat_FromString(v));
      // Text float() cannot read is missing when blank, otherwise not a number.
      if (!parsed) {
        PyErr_Clear();
        if (!is_blank(v)) throw RecordError(std::string(name) + ": " + repr(v) + " is not a number");
        return missing_or(name, fallback);
      }
      if (!PyUnicode_IS_ASCII(v) ||
          std::string_view(static_cast<const char*>(PyUnicode_DATA(v)), PyUnicode_GET_LENGTH(v)).find('_') !=
              std::string_view::npos)
        throw RecordError(std::string(name) + ": " + repr(v) + " is not a number");
      number = PyFloat_AS_DOUBLE(parsed.get());
    } else if (v == nullptr || v == Py_None) {
      return missing_or(name, fallback);
    } else if ((PyFloat_Check(v) || PyLong_Check(v)) && !PyBool_Check(v)) {
      number = PyFloat_AsDouble(v);
      // An int too large for a double makes PyFloat_AsDouble raise and return -1.0; PyErr_Occurred
      // tells this from a real -1, and HUGE_VAL sends it to the finite check below.
      if (number == -1.0 && PyErr_Occurred()) {  // an integer beyond any double
        PyErr_Clear();
        number = HUGE_VAL;
      }
    } else {
      throw RecordError(std::string(name) + ": " + repr(v) + " is not a number");
    }
    if (!std::isfinite(number)) throw RecordError(std::string(name) + ": " + repr(v) + " is not a finite number");
    return number;
  }

  // Text must be [+-] and at most 12 digits after stripping; a float is accepted only when finite
  // and whole (25544.0 is 25544, 2.5 is refused); bool is refused. Every accepted value is checked
  // against [low, high].
  int64_t integer(const char* keyword, std::optional<int64_t> fallback, int64_t low, int64_t high) const {
    const bind::Object value = get(keyword);
    PyObject* v = value.get();
    const std::string_view name(keyword);
    bind::Object number;
    if (is_str(v)) {
      const std::string text = text_of(stripped(v).get());
      // Blank text is the absent keyword and takes the fallback.
      if (text.empty()) return missing_or(name, fallback);
      const auto whole = whole_number_of(text);
      // Thirteen or more digits, leading zeros included, are "not a whole number" rather than out
      // of range.
      if (!whole) throw RecordError(std::string(name) + ": " + repr(v) + " is not a whole number");
      if (*whole < low || *whole > high) throw outside(name, std::to_string(*whole), low, high);
      return *whole;
    } else if (v != nullptr && PyFloat_Check(v) && std::isfinite(PyFloat_AS_DOUBLE(v)) &&
               PyFloat_AS_DOUBLE(v) == std::floor(PyFloat_AS_DOUBLE(v))) {
      number = bind::check(PyLong_FromDouble(PyFloat_AS_DOUBLE(v)));
    } else if (v == nullptr || v == Py_None) {
      return missing_or(name, fallback);
    } else if (PyLong_Check(v) && !PyBool_Check(v)) {
      number = value;
    } else {
      throw RecordError(std::string(name) + ": " + repr(v) + " is not a whole number");
    }
    int overflow = 0;
    // An int beyond long long sets overflow, and its full digits, taken from str(), are shown in
    // the range message.
    const long long whole = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
    if (overflow != 0 || whole < low || whole > high) {
      const bind::Object digits = bind::check(PyObject_Str(number.get()));
      throw outside(name, text_of(digits.get()), low, high);
    }
    return whole;
  }

  // Text stripped of white space, or nothing when absent.
  std::optional<std::string> text(const char* keyword) const {
    // In the mapping form, blank text comes back as "" rather than nothing; callers such as
    // designator_of and the classification read "" as absent.
    const bind::Object value = get(keyword);
    if (value.get() == nullptr || value.get() == Py_None) return std::nullopt;
    if (!PyUnicode_Check(value.get())) throw RecordError(std::string(keyword) + ": " + repr(value.get()) + " is not text");
    const bind::Object clean = stripped(value.get());
    Py_ssize_t size = 0;
    // The stripped text can still fail UTF-8 encoding (lone surrogates), which is reported against
    // the keyword.
    const char* data = PyUnicode_AsUTF8AndSize(clean.get(), &size);
    if (data == nullptr) {
      PyErr_Clear();
      throw RecordError(std::string(keyword) + ": " + repr(value.get()) + " is not UTF-8 text");
    }
    return std::string(data, static_cast<std::size_t>(size));
  }

 private:
  // A finite number written [+-]?D+(.D*)?([eE][+-]?D+)? or [+-]?.D+([eE][+-]?D+)? in ASCII
  // (D a digit), as float() reads it; nothing for any other text, or one out of range.
  static std::optional<double> plain_decimal(PyObject* text) {
    // Text is not stripped here, so surrounding white space falls through to the float() path in
    // number().
    if (!PyUnicode_IS_ASCII(text)) return std::nullopt;
    const auto* begin = static_cast<const char*>(PyUnicode_DATA(text));
    const auto* end = begin + PyUnicode_GET_LENGTH(text);
    const char* p = begin;
    const auto digits = [&] {
      const char* start = p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      return p - start;
    };
    if (p < end && (*p == '+' || *p == '-')) ++p;
    // A leading '-' stays for from_chars to read.
    const char* number = *begin == '+' ? begin + 1 : begin;  // from_chars takes no '+'
    auto mantissa_digits = digits();
    if (p < end && *p == '.') {
      ++p;
      mantissa_digits += digits();
    }
    // At least one mantissa digit on either side of the point: "." and "e5" are refused.
    if (mantissa_digits == 0) return std::nullopt;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (digits() == 0) return std::nullopt;
    }
    if (p != end) return std::nullopt;
    double value = 0.0;
    // A value out of double range sets an error code and gives nothing; float() then reads, e.g.,
    // "1e400" as inf, which number() reports as not finite.
    const auto result = std::from_chars(number, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  template <class T>
  static T missing_or(std::string_view name, std::optional<T> fallback) {
    // No fallback marks the keyword as mandatory.
    if (!fallback) throw RecordError(std::string(name) + ": missing");
    return *fallback;
  }

  static RecordError outside(std::string_view name, const std::string& digits, int64_t low, int64_t high) {
    return RecordError(std::string(name) + ": " + digits + " is outside " + std::to_string(low) + "-" +
                       std::to_string(high));
  }

  // The value of [+-]? and 1 to 12 ASCII digits, or nothing for other text.
  static std::optional<int64_t> whole_number_of(std::string_view text) {
    // Twelve digits at most keep the value below 10^12, so the loop cannot overflow.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 12) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }

  // Borrowed, not owned: the caller keeps the record alive while Fields is used.
  PyObject* mapping_;
  const OmmColumns* columns_ = nullptr;
  bool is_dict_;
};

// --- EPOCH -----------------------------------------------------------------------------------

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant, "chrono-Compatible Low-Level
// Date Algorithms", days_from_civil).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so the leap day falls at the end: month 1 or 2 counts in the
  // year before, and month 1 day 1 has day_of_year (153*10+2)/5 = 306.
  year -= month <= 2;
  // Floor division for negative years, so era stays correct below year 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12; epoch_days_since_1950 checks that before calling.
int days_in_month(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run of exactly `count` ASCII digits at text[at] (at most 18, so that the value fits), as a
// number.
std::optional<int64_t> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // The bounds check lets callers pass any position, and a short text gives nothing instead of
  // reading past its end.
  if (at + count > text.size()) return std::nullopt;
  int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// n / d for whole n and d > 0 (|n| and 10 d below 2^126), as the double nearest to the exact
// quotient: its decimal expansion, read once. A non-zero quotient q is at least 1 / d, so the
// midpoints between the doubles around it are multiples of at least 2^-54 / d; a quotient that
// is not one lies at least 2^-54 / d^2 from it. Twice the digits of d and 18 more, and a sticky
// digit after them for an expansion that goes on, therefore round as the quotient does.
double nearest_quotient(__int128 n, __int128 d) {
  // Both below 2^53, n and d are doubles without rounding, and the one rounding of their
  // division gives the nearest double (an epoch to the microsecond, before the 2230s).
  constexpr __int128 kExactWholeLimit = __int128{1} << 53;
  // Example: an epoch to the microsecond has d = 86400 * 10^6, and n = seconds * 10^6 stays below
  // 2^53 for about 285 years of seconds after 1950.
  if (n > -kExactWholeLimit && n < kExactWholeLimit && d < kExactWholeLimit) {
    return static_cast<double>(static_cast<int64_t>(n)) / static_cast<double>(static_cast<int64_t>(d));
  }
  // 18 digits, plus 2 for each decimal digit of d: a d of 864000 (7 digits) keeps 32 fraction
  // digits.
  int digits = 18;
  for (__int128 rest = d; rest != 0; rest /= 10) digits += 2;
  const bool negative = n < 0;
  if (negative) n = -n;
  __int128 whole = n / d;
  __int128 rest = n % d;
  std::string text;
  // The whole part is written most significant digit first by prepending each remainder digit;
  // zero still gives "0".
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole != 0);
  text += '.';
  // Long division; it stops early when the expansion ends, and then the text is exact.
  for (int i = 0; i < digits && rest != 0; ++i) {
    rest *= 10;
    text += static_cast<char>('0' + static_cast<int>(rest / d));
    rest %= d;
  }
  if (rest != 0) text += '1';  // the expansion goes on: the value lies above the digits kept
  double value = 0.0;
  // from_chars rounds the decimal text to the nearest double.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return negative ? -value : value;
}

// ISO 8601 UTC: "YYYY-MM-DDThh:mm:ss[.f]" or "YYYY-DDDThh:mm:ss[.f]", with or without a
// trailing Z, as days since 1950 January 0.0, rounded once from the exact decimal value.
double epoch_days_since_1950(const std::string& text, PyObject* value) {
  // Messages show the value as Python writes it, made only when one is needed.
  const auto shown = [value] { return repr(value); };
  const auto not_iso = [&] { return RecordError("EPOCH: " + shown() + " is not an ISO 8601 date and time"); };
  const auto not_date = [&](const char* why) {
    return RecordError("EPOCH: " + shown() + " is not a date (" + why + ")");
  };
  // Layout by position, with at the index of 'T': "YYYY-MM-DD" gives at = 10, "YYYY-DDD" gives at
  // = 8; colons follow at at + 3 and at + 6, seconds at at + 7, the optional '.' at at + 9.
  std::string_view t(text);
  // Only one trailing upper-case Z is removed.
  if (!t.empty() && t.back() == 'Z') t.remove_suffix(1);
  const auto year = digits_at(t, 0, 4);
  if (!year || t.size() < 5 || t[4] != '-') throw not_iso();
  int64_t month = 0;
  int64_t day = 0;
  std::optional<int64_t> ordinal;
  std::size_t at = 0;
  // A '-' at index 7 marks the calendar form; in the ordinal form index 7 is the third day digit.
  if (t.size() > 7 && t[7] == '-') {
    const auto m = digits_at(t, 5, 2);
    const auto d = digits_at(t, 8, 2);
    if (!m || !d) throw not_iso();
    month = *m;
    day = *d;
    at = 10;
  } else {
    ordinal = digits_at(t, 5, 3);
    if (!ordinal) throw not_iso();
    at = 8;
  }
  const auto hour = digits_at(t, at + 1, 2);
  const auto minute = digits_at(t, at + 4, 2);
  const auto second = digits_at(t, at + 7, 2);
  // The size test comes first and short-circuits, so the three character tests never index past
  // the text.
  if (t.size() < at + 9 || t[at] != 'T' || t[at + 3] != ':' || t[at + 6] != ':' || !hour || !minute || !second)
    throw not_iso();
  std::string_view fraction;
  // Anything after the seconds must be '.' and 1 to 20 digits, e.g. ".5" gives fraction "5".
  if (t.size() > at + 9) {
    if (t[at + 9] != '.') throw not_iso();
    fraction = t.substr(at + 10);
    if (fraction.empty() || fraction.size() > kMaxFractionDigits || !all_digits(fraction))
      throw not_iso();
  }
  // Year 0, ordinal days and month days are checked before the 1900-2999 range, so a date that
  // does not exist is reported as such whatever its year.
  if (*year == 0) throw not_date("year 0 is out of range");
  int64_t days = 0;
  if (ordinal) {
    if (*ordinal < 1) throw not_date("day of the year 0");
    if (*ordinal > (is_leap(*year) ? 366 : 365)) throw not_date("day of the year past the last day");
    days = days_from_civil(*year, 1, 1) + *ordinal - 1;
  } else {
    if (month < 1 || month > 12) throw not_date("month must be in 1..12");
    if (day < 1 || day > days_in_month(*year, month)) throw not_date("day is out of range for month");
    days = days_from_civil(*year, month, day);
  }
  if (*year < kFirstYear || *year > kLastYear) {
    throw RecordError("EPOCH: " + shown() + " is not a date of the years " + std::to_string(kFirstYear) + "-" +
                      std::to_string(kLastYear));
  }
  // Second 60 is refused: leap seconds are not read.
  if (*hour > 23 || *minute > 59 || *second > 59)
    throw RecordError("EPOCH: " + shown() + " is not a time of day (hours 0-23, minutes and seconds 0-59)");
  const int64_t day_zero = days_from_civil(1949, 12, 31);  // 1950 January 0.0
  // Within 1900 to 2999 this stays below about 3.5e10 seconds, far inside int64_t.
  const int64_t seconds = (days - day_zero) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
  __int128 scale = 1;
  __int128 fraction_units = 0;
  for (char c : fraction) {
    scale *= 10;
    fraction_units = fraction_units * 10 + (c - '0');
  }
  // Example: fraction "5" makes scale 10, so n = seconds * 10 + 5 and d = 864000, the exact day
  // count in tenths of a second.
  return nearest_quotient(static_cast<__int128>(seconds) * scale + fraction_units, scale * kSecondsPerDay);
}

// EPOCH must be an exact str; blank or None is missing, and a number is "not text".
double epoch(const Fields& fields) {
  const bind::Object value = fields.get("EPOCH");
  if (absent(value.get())) throw RecordError("EPOCH: missing");
  if (!is_str(value.get())) throw RecordError("EPOCH: " + repr(value.get()) + " is not text");
  const bind::Object clean = stripped(value.get());
  return epoch_days_since_1950(text_of(clean.get()), clean.get());
}

// --- Designator and header -------------------------------------------------------------------

bool all_in(std::string_view text, char low, char high) {
  for (char c : text)
    if (c < low || c > high) return false;
  return true;
}

// "1998-067A" is "98067A"; blank and UNKNOWN are the blank designator; any other text of at
// most 8 printable ASCII characters is the designator as it stands.
std::string designator_of(const std::optional<std::string>& object_id) {
  // Blank, absent and UNKNOWN all give the blank designator.
  if (!object_id || object_id->empty() || *object_id == "UNKNOWN") return "";
  const std::string& id = *object_id;
  // Eight to eleven characters with '-' at 4: four year digits, three launch digits, then zero to
  // three letters A-Z; "1998-067" with no piece letters gives "98067". Only the year's last two
  // digits are kept.
  if (id.size() >= 8 && id.size() <= 11 && id[4] == '-' && all_in(std::string_view(id).substr(0, 4), '0', '9') &&
      all_in(std::string_view(id).substr(5, 3), '0', '9') && all_in(std::string_view(id).substr(8), 'A', 'Z')) {
    return id.substr(2, 2) + id.substr(5);
  }
  // Any other text longer than 8 or holding a character outside ' ' to '~' is refused.
  if (id.size() > 8 || !all_in(id, ' ', '~')) {
    throw RecordError("OBJECT_ID: " + repr(bind::check(PyUnicode_FromStringAndSize(id.data(), id.size())).get()) +
                      " is neither YYYY-NNNP{PP} nor a designator of at most 8 printable ASCII characters");
  }
  return id;
}

// Text in a message is shown quoted as Python's repr writes it.
std::string quoted(const std::string& text) {
  return repr(bind::check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).get());
}

// The theories allowed for an element type, as written in messages; the same pairing as
// theory_allowed.
const char* theories_of(int64_t ephemeris_type) {
  return ephemeris_type == kExtendedTheoryType ? "SGP4-XP" : "SGP4 or SGP/SGP4";
}

bool theory_allowed(const std::string& theory, int64_t ephemeris_type) {
  if (ephemeris_type == kExtendedTheoryType) return theory == "SGP4-XP";
  return theory == "SGP4" || theory == "SGP/SGP4";
}

// CCSDS_OMM_VERS is optional. A number is formatted with repr(double), so int 2 and float 2.0 both
// read "2.0"; other values go through str() and must read "2.0" or "3.0" as they stand, so the
// text "2" is refused.
void check_header(const Fields& fields, int64_t ephemeris_type, const std::optional<std::string>& theory) {
  const bind::Object version = fields.get("CCSDS_OMM_VERS");
  if (!absent(version.get())) {
    std::string text;
    PyObject* v = version.get();
    if ((PyFloat_Check(v) || PyLong_Check(v)) && !PyBool_Check(v)) {
      const double number = PyFloat_AsDouble(v);
      if (number == -1.0 && PyErr_Occurred()) PyErr_Clear();
      text = repr(number);
    } else {
      text = text_of(stripped(bind::check(PyObject_Str(v)).get()).get());
    }
    if (text != "2.0" && text != "3.0") throw RecordError("CCSDS_OMM_VERS: " + repr(v) + " is not one of 2.0, 3.0");
  }
  static constexpr std::pair<const char*, const char*> kRequired[] = {
      {"CENTER_NAME", "EARTH"}, {"REF_FRAME", "TEME"}, {"TIME_SYSTEM", "UTC"}};
  // Each keyword is optional, but when present its stripped text must equal the value exactly,
  // case included.
  for (const auto& [keyword, required] : kRequired) {
    const auto value = fields.text(keyword);
    if (value && *value != required)
      throw RecordError(std::string(keyword) + ": " + quoted(*value) + " is not " + required);
  }
  // An absent theory is not checked; a present one must suit the element type.
  if (theory && !theory_allowed(*theory, ephemeris_type)) {
    throw RecordError("MEAN_ELEMENT_THEORY: " + quoted(*theory) + " is not " + theories_of(ephemeris_type) +
                      " (element type " + std::to_string(ephemeris_type) + ")");
  }
}

TLE record_of(const Fields& fields) {
  const auto theory = fields.text("MEAN_ELEMENT_THEORY");
  // With no EPHEMERIS_TYPE, theory SGP4-XP implies type 4 and anything else type 0; a given type
  // must be 0 to 9, then one of 0, 2 and 4.
  const int64_t ephemeris_type =
      fields.integer("EPHEMERIS_TYPE", theory && *theory == "SGP4-XP" ? kExtendedTheoryType : 0, 0, 9);
  if (ephemeris_type != 0 && ephemeris_type != 2 && ephemeris_type != kExtendedTheoryType)
    throw RecordError("EPHEMERIS_TYPE: " + std::to_string(ephemeris_type) + " is not 0, 2 or 4");
  check_header(fields, ephemeris_type, theory);
  const auto given_letter = fields.text("CLASSIFICATION_TYPE");
  // An absent or blank classification is U.
  const std::string letter = given_letter && !given_letter->empty() ? *given_letter : std::string("U");
  if (letter != "U" && letter != "C" && letter != "S")
    throw RecordError("CLASSIFICATION_TYPE: " + quoted(letter) + " is not U, C or S");
  // Element ranges are checked before the identifiers and EPOCH, so their errors are reported
  // first.
  const double eccentricity = fields.number("ECCENTRICITY");
  if (!(eccentricity >= 0.0 && eccentricity < 1.0))
    throw RecordError("ECCENTRICITY: " + repr(eccentricity) + " is outside [0, 1)");
  const double inclination = fields.number("INCLINATION");
  if (!(inclination >= 0.0 && inclination <= 180.0))
    throw RecordError("INCLINATION: " + repr(inclination) + " is outside 0-180 degrees");
  const double mean_motion = fields.number("MEAN_MOTION");
  if (!(mean_motion > 0.0)) throw RecordError("MEAN_MOTION: " + repr(mean_motion) + " is not positive");

  const bool extended = ephemeris_type == kExtendedTheoryType;
  const int64_t norad_id = fields.integer("NORAD_CAT_ID", std::nullopt, 0, kMaxCatalogNumber);
  const std::string designator = designator_of(fields.text("OBJECT_ID"));
  const std::optional<std::string> name = fields.text("OBJECT_NAME");
  const double epoch_days = epoch(fields);
  // Type 4 reads BTERM and AGOM and never reads the three drag keywords, so malformed drag values
  // go unnoticed; other types never read BTERM or AGOM.
  const double mean_motion_dot = extended ? 0.0 : fields.number("MEAN_MOTION_DOT", 0.0);
  const double mean_motion_dot_dot = extended ? 0.0 : fields.number("MEAN_MOTION_DDOT", 0.0);
  const double b_star = extended ? 0.0 : fields.number("BSTAR", 0.0);
  const double b_term = extended ? fields.number("BTERM", 0.0) : 0.0;
  const double agom = extended ? fields.number("AGOM", 0.0) : 0.0;
  const double raan = fields.number("RA_OF_ASC_NODE");
  const double argument_of_perigee = fields.number("ARG_OF_PERICENTER");
  const double mean_anomaly = fields.number("MEAN_ANOMALY");
  // Both counters default to 0 and are bounded by kMaxCounter.
  const int64_t element_set_number = fields.integer("ELEMENT_SET_NO", 0, 0, kMaxCounter);
  const int64_t revolution_number = fields.integer("REV_AT_EPOCH", 0, 0, kMaxCounter);
  try {
    return TLE::from_omm_values(static_cast<int32_t>(norad_id), letter, designator, name, epoch_days,
                                static_cast<int32_t>(ephemeris_type), mean_motion_dot, mean_motion_dot_dot, b_star,
                                b_term, agom, inclination, raan, eccentricity, argument_of_perigee, mean_anomaly,
                                mean_motion, static_cast<int32_t>(element_set_number),
                                static_cast<int32_t>(revolution_number));
  } catch (const Error& error) {  // the record's or the store's judgement
    // Messages from the TLE that start with "mean motion " get the MEAN_MOTION keyword in front;
    // others pass unchanged.
    const bool of_mean_motion = error.message().rfind("mean motion ", 0) == 0;
    throw RecordError((of_mean_motion ? "MEAN_MOTION: " : "") + error.message());
  }
}

// "(OBJECT_ID x)" when the record has a non-blank text OBJECT_ID.
std::string object_id_part(const Fields& fields) {
  // Only a non-blank exact str adds the part; anything else adds nothing, so the message never
  // fails on a strange OBJECT_ID.
  const bind::Object value = fields.get("OBJECT_ID");
  if (!is_str(value.get()) || is_blank(value.get())) return "";
  return " (OBJECT_ID " + text_of(stripped(value.get()).get()) + ")";
}

// Only RecordError is wrapped, into a value Error reading "place (OBJECT_ID x): KEYWORD: why";
// Python errors and other Errors pass through unchanged.
TLE read_fields(const Fields& fields, const RecordPlace& where) {
  try {
    return record_of(fields);
  } catch (const RecordError& error) {
    throw Error(ErrorKind::Value, where.text() + object_id_part(fields) + ": " + error.what());
  }
}

}  // namespace

// The lookup is cached by keyword address, -1 included for a column the header lacks, so the dict
// is read once per keyword for a whole CSV file.
Py_ssize_t OmmColumns::of(const char* keyword) const {
  const auto found = cache_.find(keyword);
  if (found != cache_.end()) return found->second;
  Py_ssize_t index = -1;
  PyObject* column = PyDict_GetItemWithError(columns_, key_object(keyword));
  if (column == nullptr) {
    if (PyErr_Occurred()) throw bind::ErrorAlreadySet{};
  } else {
    // A non-int column value raises in PyLong_AsSsize_t and that error propagates; a negative
    // index is refused.
    index = PyLong_AsSsize_t(column);
    if (index < 0) {
      if (PyErr_Occurred()) throw bind::ErrorAlreadySet{};
      throw InternalError("OMM CSV column out of the row");
    }
  }
  cache_.emplace(keyword, index);
  return index;
}

std::string RecordPlace::text() const {
  // Position 0 stands for a record with no number, shown by name alone.
  return position == 0 ? name : name + ": record " + std::to_string(position);
}

TLE read_omm_record(PyObject* mapping, const RecordPlace& where) {
  // The Mapping class is looked up once and kept for the life of the process.
  static PyObject* const mapping_type = [] {
    const bind::Object abc = bind::check(PyImport_ImportModule("collections.abc"));
    return bind::check(PyObject_GetAttrString(abc.get(), "Mapping")).release();
  }();
  // Any dict, subclasses included, skips the isinstance test; other objects must be instances of
  // collections.abc.Mapping, registered or derived.
  if (!PyDict_Check(mapping)) {
    const int is_mapping = PyObject_IsInstance(mapping, mapping_type);
    if (is_mapping < 0) throw bind::ErrorAlreadySet{};
    if (is_mapping == 0) {
      throw Error(ErrorKind::Type, std::string("argument 'fields': '") + Py_TYPE(mapping)->tp_name +
                                       "' object is not a mapping of OMM keywords");
    }
  }
  return read_fields(Fields(mapping), where);
}

OmmColumns::OmmColumns(PyObject* columns) : columns_(columns) {
  // Only an exact dict, since of() reads it with PyDict_GetItemWithError.
  if (!PyDict_CheckExact(columns)) throw InternalError("OMM CSV columns are not a dict");
}

TLE read_omm_row(PyObject* row, const OmmColumns& columns, const RecordPlace& where) {
  // Only an exact list, since Fields reads cells with PyList_GET_ITEM and PyList_GET_SIZE, which
  // do not check the type.
  if (!PyList_CheckExact(row)) throw InternalError("OMM CSV row is not a list");
  return read_fields(Fields(row, columns), where);
}

}  // namespace vastorin
