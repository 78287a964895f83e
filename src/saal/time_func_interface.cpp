/*
 * Wraps the engine's time library: conversions of day counts between UTC, TAI, UT1 and TT, reading
 * and writing date-time groups, calendar components, Greenwich angles and the time-constants file.
 * Text crosses the boundary in GetSetString buffers. Engine failures arrive as NaN, an empty text
 * or a nonzero code, and each is turned into an error result. register_time_func_interface gives
 * some of these functions Python names and adds them as the time_func_interface submodule of the
 * given parent.
 */
#include "saal/time_func_interface.h"

#include <cmath>

#include "binding/bind.h"
#include "lib/registration.h"
#include "saal/engine.h"
#include "saal/get_set_string.h"

namespace vastorin::saal {

double utc_to_tai(double ds50_utc) { return UTCToTAI(ds50_utc); }
double tai_to_utc(double ds50_tai) { return TAIToUTC(ds50_tai); }
double utc_to_ut1(double ds50_utc) { return UTCToUT1(ds50_utc); }
double tai_to_ut1(double ds50_tai) { return TAIToUT1(ds50_tai); }
// TT comes from the engine's UTC-to-ET conversion.
double utc_to_tt(double ds50_utc) { return UTCToET(ds50_utc); }

Result<double> dtg_to_utc(std::string_view dtg) {
  // The buffer gives the engine a NUL-terminated copy of the text, cut to the buffer's size.
  GetSetString buffer(dtg);
  const double ds50_utc = DTGToUTC(buffer.c_str());
  // The engine answers NaN for text it cannot read; no readable text gives another non-finite count.
  if (!std::isfinite(ds50_utc)) return ErrorText{"invalid date-time group: " + std::string(dtg)};
  return ds50_utc;
}

namespace {

// The writers leave an empty text, and a last-error text, for a count they cannot write.
template <void (*Writer)(double, char*)>
Result<std::string> write_dtg(double ds50_utc) {
  GetSetString buffer;
  // The writer fills the caller's buffer and returns nothing, so its output text is the only sign
  // of failure.
  Writer(ds50_utc, buffer.data());
  std::string text = buffer.value();
  // An empty text is the engine's failure signal; the engine's last error text then names the year
  // it could not write.
  if (text.empty()) return last_error();
  return text;
}

}  // namespace

// Each length of date-time group uses the same write_dtg, with that length's engine writer as the
// template argument.
Result<std::string> utc_to_dtg20(double ds50_utc) { return write_dtg<&UTCToDTG20>(ds50_utc); }
Result<std::string> utc_to_dtg19(double ds50_utc) { return write_dtg<&UTCToDTG19>(ds50_utc); }
Result<std::string> utc_to_dtg17(double ds50_utc) { return write_dtg<&UTCToDTG17>(ds50_utc); }
Result<std::string> utc_to_dtg15(double ds50_utc) { return write_dtg<&UTCToDTG15>(ds50_utc); }

TimeComponents utc_to_time_components(double ds50_utc) {
  TimeComponents c;
  // The engine writes each component directly into the struct's fields through the pointers.
  UTCToTimeComps2(ds50_utc, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
  return c;
}

double time_components_to_utc(int year, int month, int day, int hour, int minute, double second) {
  return TimeComps2ToUTC(year, month, day, hour, minute, second);
}

double utc_to_day_of_year(double ds50_utc) {
  int year = 0;
  double day_of_year = 0.0;
  // The engine also writes the year, but it is discarded; only the day of year is returned.
  UTCToYrDays(ds50_utc, &year, &day_of_year);
  return day_of_year;
}

double fk4_greenwich_angle(double ds50_ut1) { return ThetaGrnwchFK4(ds50_ut1); }
double fk5_greenwich_angle(double ds50_ut1) { return ThetaGrnwchFK5(ds50_ut1); }

// The engine reports the loaded state as an int, and any nonzero value counts as loaded.
bool time_constants_loaded() { return IsTConFileLoaded() != 0; }

Status load_time_constants(const std::string& path) {
  // A NUL would end the text that c_str hands the engine early, so the engine would read a shorter
  // path than the one given; it is refused before any engine call.
  if (path.find('\0') != std::string::npos)
    throw InternalError("the path of a time-constants file contains a NUL character");
  if (TConLoadFile(path.c_str()) != 0) return last_error();
  return {};
}

namespace {

void load_time_constants_or_raise(const std::string& path) {
  // For the binding, a failed load is raised as a SAAL-kind error instead of being returned as a
  // Status.
  load_time_constants(path).raise_if_failed(ErrorKind::SAAL);
}

}  // namespace

}  // namespace vastorin::saal

namespace vastorin {

void register_time_func_interface(PyObject* parent) {
  using namespace saal;
  // The submodule is built, then filled, then inserted under the parent with its full dotted name.
  bind::Object module = bind::new_submodule("time_func_interface");
  PyObject* m = module.get();
  // Each string gives the Python name and parameter names; some differ from the C++ name, for
  // example ds50_utc_to_ut1 for utc_to_ut1.
  bind::add_function<"time_constants_loaded()", &time_constants_loaded>(m);
  bind::add_function<"load_time_constants(path)", &load_time_constants_or_raise>(m);
  bind::add_function<"ds50_utc_to_ut1(ds50_utc)", &utc_to_ut1>(m);
  bind::add_function<"get_fk4_greenwich_angle(ds50_ut1)", &fk4_greenwich_angle>(m);
  bind::add_function<"get_fk5_greenwich_angle(ds50_ut1)", &fk5_greenwich_angle>(m);
  bind::add_function<"ymd_components_to_ds50(year, month, day, hour, minute, second)",
                     &time_components_to_utc>(m);
  bind::insert_submodule(parent, std::move(module), "time_func_interface",
                         "vastorin._vastorin.saal.time_func_interface");
}

}  // namespace vastorin
