/*
 * Implements Epoch, a day count since 1950 tagged with a time system, over the engine's time
 * functions, and binds it as the Python class Epoch in vastorin.time. The constructors read ISO
 * text, date-time groups or calendar components; the engine turns each into a count, which is
 * tagged with the caller's system without conversion. to_system converts through the engine only
 * from UTC to TAI, UT1 or TT and from TAI to UTC or UT1, and any other pair is an error.
 * Arithmetic and comparisons work on the raw counts; days_after is the one function that converts
 * the other epoch first.
 */
#include "time/epoch.h"

#include "binding/bind.h"
#include "saal/time_func_interface.h"

namespace vastorin {

namespace {

// The engine's answer for a conversion it cannot make.
constexpr double kFailedConversion = -1.0;

// Names both systems through value_of for the error text.
std::string conversion_error(TimeSystem from, TimeSystem to) {
  return value_of(from) + " to " + value_of(to) + " conversion not supported";
}

}  // namespace

Epoch Epoch::from_iso(const std::string& iso, TimeSystem time_system) {
  const auto components = TimeComponents::parse_iso(iso);
  // Text that cannot be parsed throws an internal error here, not a value error.
  if (!components) throw InternalError("Invalid ISO date-time text: " + iso);
  return from_time_components(*components, time_system);
}

Epoch Epoch::from_dtg(const std::string& dtg, TimeSystem time_system) {
  // The engine reads the group as a UTC count, but the epoch is tagged with time_system as given;
  // a group it cannot read raises a value error.
  return Epoch(saal::dtg_to_utc(dtg).value_or_raise(ErrorKind::Value), time_system);
}

Epoch Epoch::from_time_components(const TimeComponents& c, TimeSystem time_system) {
  // The engine's count from the calendar fields is tagged with time_system without conversion.
  return Epoch(saal::time_components_to_utc(c.year, c.month, c.day, c.hour, c.minute, c.second),
               time_system);
}

// The count goes to the UTC day-of-year function whatever system the epoch is in.
double Epoch::day_of_year() const { return saal::utc_to_day_of_year(days_); }

Result<Epoch> Epoch::to_system(TimeSystem target) const {
  // Starting from the failure value means any pair not handled below ends as an unsupported
  // conversion.
  double days = kFailedConversion;
  using TS = TimeSystem;
  if (system_ == target) {
    // The same system gives an equal epoch without an engine call, even for UT1 or TT.
    days = days_;
  } else if (system_ == TS::UTC) {
    switch (target) {
      case TS::TAI: days = saal::utc_to_tai(days_); break;
      case TS::UT1: days = saal::utc_to_ut1(days_); break;
      case TS::TT: days = saal::utc_to_tt(days_); break;
      // UTC to UTC is caught by the first branch; this case only makes the switch complete.
      case TS::UTC: break;
    }
  } else if (system_ == TS::TAI && target == TS::UTC) {
    days = saal::tai_to_utc(days_);
  } else if (system_ == TS::TAI && target == TS::UT1) {
    days = saal::tai_to_ut1(days_);
  }
  // An engine answer of -1.0 and a pair with no branch give the same error text.
  if (days == kFailedConversion) return ErrorText{conversion_error(system_, target)};
  return Epoch(days, target);
}

// The date-time group writers read days_ as UTC without converting, and raise a value error when
// the engine cannot write the year.
std::string Epoch::to_dtg_20() const { return saal::utc_to_dtg20(days_).value_or_raise(ErrorKind::Value); }
std::string Epoch::to_dtg_19() const { return saal::utc_to_dtg19(days_).value_or_raise(ErrorKind::Value); }
std::string Epoch::to_dtg_17() const { return saal::utc_to_dtg17(days_).value_or_raise(ErrorKind::Value); }
std::string Epoch::to_dtg_15() const { return saal::utc_to_dtg15(days_).value_or_raise(ErrorKind::Value); }

// Components, and so the ISO text, come from the raw count read as UTC.
TimeComponents Epoch::to_time_components() const { return saal::utc_to_time_components(days_); }

std::string Epoch::to_iso() const { return to_time_components().to_iso(); }

double Epoch::fk4_greenwich_angle_or_internal() const {
  // The angle takes a UT1 count, so the epoch is converted first; a system with no route to UT1,
  // such as TT, becomes an internal error.
  return saal::fk4_greenwich_angle(to_system(TimeSystem::UT1).value_or_internal().days_);
}

double Epoch::fk5_greenwich_angle_or_internal() const {
  return saal::fk5_greenwich_angle(to_system(TimeSystem::UT1).value_or_internal().days_);
}

double Epoch::days_after(const Epoch& other) const {
  // The other epoch is converted into this one's system before subtracting; for example, a TAI
  // epoch minus a UTC one converts the UTC epoch to TAI. A pair with no conversion raises an
  // internal error.
  return days_ - other.to_system(system_).value_or_internal().days_;
}

namespace {

Epoch from_days_since_1950(double days_since_1950, TimeSystem time_system) {
  return Epoch(days_since_1950, time_system);
}

Epoch to_system_or_raise(const Epoch& epoch, TimeSystem time_system) {
  // The bound to_system raises a runtime error where the C++ form returns an error result.
  return epoch.to_system(time_system).value_or_raise(ErrorKind::Runtime);
}

bind::Object add(const Epoch& epoch, PyObject* other) {
  // Epoch + TimeSpan gives an epoch; any other operand returns NotImplemented so that Python can
  // try the other operand's method.
  if (auto span = bind::try_load<TimeSpan>(other)) return bind::cast(epoch + *span);
  return bind::not_implemented();
}

bind::Object subtract(const Epoch& epoch, PyObject* other) {
  if (auto span = bind::try_load<TimeSpan>(other)) return bind::cast(epoch - *span);
  // Epoch - Epoch gives a TimeSpan of days_after; a span operand is tried first.
  if (auto earlier = bind::try_load<Epoch>(other)) return bind::cast(TimeSpan::from_days(epoch.days_after(*earlier)));
  // Unlike add, subtract raises a type error for any other operand instead of returning
  // NotImplemented.
  throw Error(ErrorKind::Type, "Unsupported operand type for -");
}

// == needs the same count and system; != looks at the counts only; orderings compare counts
// without converting time systems.
bool equal(const Epoch& a, const Epoch& b) {
  return a.days_since_1950() == b.days_since_1950() && a.time_system() == b.time_system();
}
bool not_equal(const Epoch& a, const Epoch& b) { return a.days_since_1950() != b.days_since_1950(); }
bool less(const Epoch& a, const Epoch& b) { return a.days_since_1950() < b.days_since_1950(); }
bool less_equal(const Epoch& a, const Epoch& b) { return a.days_since_1950() <= b.days_since_1950(); }
bool greater(const Epoch& a, const Epoch& b) { return a.days_since_1950() > b.days_since_1950(); }
bool greater_equal(const Epoch& a, const Epoch& b) { return a.days_since_1950() >= b.days_since_1950(); }

}  // namespace

}  // namespace vastorin

using vastorin::Epoch;

// Registers the static constructors, the read-only properties, the methods and the operators on
// the Python class.
VASTORIN_CLASS(Epoch, "Epoch", "vastorin.time") {
  using namespace vastorin;
  cls.static_method<"from_days_since_1950(days_since_1950, time_system)", &from_days_since_1950>();
  cls.static_method<"from_iso(iso, time_system)", &Epoch::from_iso>();
  cls.static_method<"from_dtg(dtg, time_system)", &Epoch::from_dtg>();
  cls.static_method<"from_time_components(components, time_system)", &Epoch::from_time_components>();
  cls.readonly<"days_since_1950", &Epoch::days_since_1950>();
  cls.readonly<"time_system", &Epoch::time_system>();
  // day_of_year is a read-only property, so each read calls the engine again.
  cls.readonly<"day_of_year", &Epoch::day_of_year>();
  cls.method<"to_system(time_system)", &to_system_or_raise>();
  cls.method<"to_dtg_20()", &Epoch::to_dtg_20>();
  cls.method<"to_dtg_19()", &Epoch::to_dtg_19>();
  cls.method<"to_dtg_17()", &Epoch::to_dtg_17>();
  cls.method<"to_dtg_15()", &Epoch::to_dtg_15>();
  cls.method<"to_time_components()", &Epoch::to_time_components>();
  cls.method<"to_iso()", &Epoch::to_iso>();
  cls.method<"to_fk4_greenwich_angle()", &Epoch::fk4_greenwich_angle_or_internal>();
  cls.method<"to_fk5_greenwich_angle()", &Epoch::fk5_greenwich_angle_or_internal>();
  // The operators are the free functions above, which take the Python operand as a raw object and
  // test its type themselves.
  cls.add(&add).subtract(&subtract);
  cls.equality(&equal, &not_equal).ordering(&less, &less_equal, &greater, &greater_equal);
}
