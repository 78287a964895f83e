// Reading B3 observation cards (archive layout) and writing what they hold.
//
// Sources: AGI ODTK help, "B3 OBS Formats in ODTK" (observation types, columns up to 37, the
// two-digit year window 00-50 / 51-99); NASA GMAT's B3 reader (columns 38-75, the implied
// decimals, the right-ascension layout, the signed-overpunch codes and the range exponent).
//
// What the reader refuses: anything it cannot read as the layout says, and values outside the
// ranges the fields can mean (hour 24, day 367, azimuth 360, elevation beyond 90 degrees,
// satellite number 0), so that nothing is stored that a later use would have to guess about.
// A value is computed from the integer digits of its field with a single division by a power
// of ten (or by 2400 for right ascension, whose tenths of time seconds are 1/2400 degree), so
// that it is the double nearest to the decimal the card writes.
#include "obs/obs_card.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "obs/obs.h"
#include "time/calendar.h"

namespace engine::obs {
namespace {

constexpr std::size_t kRequiredColumns = 75;
constexpr std::size_t kCardColumns = 80;

struct Field {
  int first_column;
  int last_column;
  const char* name;
};

constexpr Field kClassification{1, 1, "security classification"};
constexpr Field kSatelliteNumber{2, 6, "satellite number"};
constexpr Field kSensorNumber{7, 9, "sensor number"};
constexpr Field kYear{10, 11, "year"};
constexpr Field kDayOfYear{12, 14, "day of year"};
constexpr Field kHour{15, 16, "hour"};
constexpr Field kMinute{17, 18, "minute"};
constexpr Field kSeconds{19, 23, "seconds"};
constexpr Field kElevation{24, 29, "elevation"};
constexpr Field kDeclination{24, 29, "declination"};
constexpr Field kAzimuth{31, 37, "azimuth"};
constexpr Field kRightAscension{31, 37, "right ascension"};
constexpr Field kRangeMantissa{39, 45, "range"};
constexpr Field kRangeExponent{46, 46, "range exponent"};
constexpr Field kRangeRate{48, 54, "range rate"};
constexpr Field kSensorX{47, 55, "sensor X position"};
constexpr Field kSensorY{56, 64, "sensor Y position"};
constexpr Field kSensorZ{65, 73, "sensor Z position"};
constexpr Field kType{75, 75, "observation type"};
constexpr Field kExtra{76, 80, "columns 76-80"};

// Two-digit years: 00-50 are 2000-2050, 51-99 are 1951-1999 (ODTK).
constexpr int kLastYearOfCentury21Window = 50;

constexpr int kMillisecondsPerMinute = 60'000;
constexpr double kMillisecondsPerDay = 86'400'000.0;
constexpr double kMaxElevationDeg = 90.0;
constexpr int64_t kFullCircleTenThousandthsDeg = 3'600'000;
constexpr int kTenthsOfTimeSecondPerDegree = 2400;  // 15 degrees per hour of 36000 tenths
constexpr double kMetresPerKm = 1000.0;
constexpr int kMaxSatelliteNumber = 99999;

// --- Messages -------------------------------------------------------------------------

// Shortest text that reads back as the same double, independent of the C locale.
std::string number_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string columns_label(const Field& field) {
  if (field.first_column == field.last_column)
    return "B3 card column " + std::to_string(field.first_column);
  return "B3 card columns " + std::to_string(field.first_column) + "-" + std::to_string(field.last_column);
}

// Text for a message: printable ASCII as it stands, other bytes as \xNN, at most 24 bytes
// of it (then "..."), so that a message always fits the 512-byte error text whole.
std::string shown(std::string_view text) {
  constexpr std::size_t kShownBytes = 24;
  const bool cut = text.size() > kShownBytes;
  if (cut) text = text.substr(0, kShownBytes);
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return cut ? out + "..." : out;
}

[[noreturn]] void refuse_text(const Field& field, std::string_view text) {
  throw CardError(columns_label(field) + " (" + field.name + "): cannot read '" + shown(text) + "'");
}

[[noreturn]] void refuse_value(const Field& field, const std::string& why) {
  throw CardError(columns_label(field) + " (" + field.name + "): " + why);
}

// --- Columns --------------------------------------------------------------------------

std::string_view text_of(std::string_view card, const Field& field) {
  return card.substr(field.first_column - 1, field.last_column - field.first_column + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The card's columns: the text without a trailing line end, at least 75 columns, nothing
// but blanks past column 80.
std::string_view card_columns(std::string_view card) {
  while (!card.empty() && (card.back() == '\n' || card.back() == '\r')) card.remove_suffix(1);
  if (card.size() < kRequiredColumns) {
    throw CardError("B3 card is too short: " + std::to_string(card.size()) + " columns, a card needs " +
                    std::to_string(kRequiredColumns) + " (the observation type is in column 75)");
  }
  if (card.size() > kCardColumns && !is_blank(card.substr(kCardColumns))) {
    throw CardError("B3 card is too long: " + std::to_string(card.size()) +
                    " columns, a card has 80 (found '" + shown(card.substr(kCardColumns)) + "' after column 80)");
  }
  return card;
}

// Unsigned integer: digits, optionally blank-padded on the left; nothing for blanks only or
// any other character.
std::optional<int64_t> read_unsigned(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  int64_t value = 0;
  for (const char c : text.substr(start)) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int64_t need_unsigned(std::string_view card, const Field& field) {
  const std::string_view text = text_of(card, field);
  const std::optional<int64_t> value = read_unsigned(text);
  if (!value) refuse_text(field, text);
  return *value;
}

int64_t need_in_range(std::string_view card, const Field& field, int64_t low, int64_t high) {
  const int64_t value = need_unsigned(card, field);
  if (value < low || value > high) {
    refuse_value(field, std::to_string(value) + " is outside " + std::to_string(low) + "-" + std::to_string(high));
  }
  return value;
}

// Signed-overpunch digit: the digit and whether it carries a minus sign, or nothing.
struct OverpunchDigit {
  int digit;
  bool negative;
};

std::optional<OverpunchDigit> overpunch(char c) {
  if (c == '{') return OverpunchDigit{0, false};
  if (c == '}') return OverpunchDigit{0, true};
  if (c >= 'A' && c <= 'I') return OverpunchDigit{c - 'A' + 1, false};
  if (c >= 'J' && c <= 'R') return OverpunchDigit{c - 'J' + 1, true};
  return std::nullopt;
}

// Elevation or declination in ten-thousandths of a degree: six digits, blank-padded on the
// left, one of which may be an overpunch code (accepted in any position, decoded in place).
std::optional<int64_t> read_overpunched(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  int64_t value = 0;
  int codes = 0;
  bool negative = false;
  for (const char c : text.substr(start)) {
    int digit = 0;
    if (is_digit(c)) {
      digit = c - '0';
    } else if (const auto code = overpunch(c)) {
      if (++codes > 1) return std::nullopt;
      digit = code->digit;
      negative = code->negative;
    } else {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// A decimal count of ten-thousandths as degrees, the nearest double.
double ten_thousandths(int64_t count) { return static_cast<double>(count) / 1e4; }

double elevation_like(std::string_view card, const Field& field) {
  const std::string_view text = text_of(card, field);
  const std::optional<int64_t> count = read_overpunched(text);
  if (!count) refuse_text(field, text);
  const double degrees = ten_thousandths(*count);
  if (!(degrees >= -kMaxElevationDeg && degrees <= kMaxElevationDeg)) {
    refuse_value(field, "'" + shown(text) + "' is " + number_text(degrees) + " deg, beyond +-90");
  }
  return degrees + 0.0;  // no negative zero from "}00000"
}

double azimuth(std::string_view card) {
  const int64_t count = need_unsigned(card, kAzimuth);
  if (count >= kFullCircleTenThousandthsDeg) {
    refuse_value(kAzimuth, "'" + shown(text_of(card, kAzimuth)) + "' is 360 deg or more");
  }
  return ten_thousandths(count);
}

// Right ascension HHMMSSS (hours, minutes, tenths of seconds), as degrees.
double right_ascension(std::string_view card) {
  const std::string_view text = text_of(card, kRightAscension);
  for (const char c : text) {
    if (!is_digit(c)) refuse_text(kRightAscension, text);
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  const int tenths = (text[4] - '0') * 100 + (text[5] - '0') * 10 + (text[6] - '0');
  if (hours >= 24 || minutes >= 60 || tenths >= 600) {
    refuse_value(kRightAscension, "'" + std::string(text) + "' is not a time of day HHMMSS.S");
  }
  const int total_tenths = (hours * 60 + minutes) * 600 + tenths;
  return static_cast<double>(total_tenths) / kTenthsOfTimeSecondPerDegree;
}

// Range from its mantissa (five implied decimals) and exponent, or nothing when the range
// columns are blank or all zero and the type allows that.
std::optional<double> range(std::string_view card, bool optional) {
  const std::string_view mantissa_text = text_of(card, kRangeMantissa);
  const std::string_view exponent_text = text_of(card, kRangeExponent);
  if (optional) {
    const bool no_mantissa = mantissa_text.find_first_not_of(" 0") == std::string_view::npos;
    const bool no_exponent = exponent_text == " " || exponent_text == "0";
    if (no_mantissa && no_exponent) return std::nullopt;
  }
  const int64_t mantissa = need_unsigned(card, kRangeMantissa);
  const int64_t exponent = need_unsigned(card, kRangeExponent);
  // mantissa * 10^(exponent - 5), with one rounding: powers of ten up to 1e5 are exact.
  constexpr int kImpliedDecimals = 5;
  constexpr std::array<double, 6> kPowerOfTen{1.0, 1e1, 1e2, 1e3, 1e4, 1e5};
  const auto shift = static_cast<int>(exponent) - kImpliedDecimals;
  return shift >= 0 ? static_cast<double>(mantissa) * kPowerOfTen[shift]
                    : static_cast<double>(mantissa) / kPowerOfTen[-shift];
}

// Range rate: seven digits, or a minus ("-", or the older ".") and six digits; five implied
// decimals, km/s.
double range_rate(std::string_view card) {
  const std::string_view text = text_of(card, kRangeRate);
  const bool negative = text[0] == '-' || text[0] == '.';
  const std::string_view digits = negative ? text.substr(1) : text;
  const std::optional<int64_t> count = read_unsigned(digits);
  if (!count || (negative && digits[0] == ' ')) refuse_text(kRangeRate, text);
  const double value = static_cast<double>(*count) / 1e5;
  return negative ? -value : value;
}

// Sensor coordinate: a signed integer of metres, right-justified; as km.
double sensor_coordinate(std::string_view card, const Field& field) {
  const std::string_view text = text_of(card, field);
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) refuse_value(field, "blank, a type 8 or 9 card needs the sensor position");
  std::string_view number = text.substr(start);
  const bool negative = number[0] == '-';
  if (negative || number[0] == '+') number.remove_prefix(1);
  const std::optional<int64_t> metres = number.empty() || number[0] == ' ' ? std::nullopt : read_unsigned(number);
  if (!metres) refuse_text(field, text);
  const double km = static_cast<double>(*metres) / kMetresPerKm;
  return negative ? -km : km;
}

int observation_type(std::string_view card) {
  const char c = card[kType.first_column - 1];
  if (c == '7') refuse_value(kType, "type 7 is not a defined observation type");
  if (!is_digit(c)) refuse_text(kType, text_of(card, kType));
  return c - '0';
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void read_time(std::string_view card, Observation& observation) {
  const int two_digit_year = static_cast<int>(need_in_range(card, kYear, 0, 99));
  observation.year = two_digit_year + (two_digit_year <= kLastYearOfCentury21Window ? 2000 : 1900);
  observation.day_of_year =
      static_cast<int>(need_in_range(card, kDayOfYear, 1, is_leap_year(observation.year) ? 366 : 365));
  observation.hour = static_cast<int>(need_in_range(card, kHour, 0, 23));
  observation.minute = static_cast<int>(need_in_range(card, kMinute, 0, 59));
  observation.millisecond = static_cast<int>(need_in_range(card, kSeconds, 0, kMillisecondsPerMinute - 1));
  const int64_t day_number = calendar::day_number(observation.year, 1, observation.day_of_year);
  const int64_t millisecond_of_day =
      (int64_t{observation.hour} * 60 + observation.minute) * kMillisecondsPerMinute + observation.millisecond;
  observation.ds50_utc = static_cast<double>(day_number) + static_cast<double>(millisecond_of_day) / kMillisecondsPerDay;
}

void read_extra(std::string_view card, Observation& observation) {
  if (card.size() < static_cast<std::size_t>(kExtra.first_column)) return;
  const std::string_view text = card.substr(kExtra.first_column - 1, kExtra.last_column - kExtra.first_column + 1);
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e) refuse_value(kExtra, "'" + shown(text) + "' holds a character that is not printable ASCII");
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  observation.extra = std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// --- Writing ---------------------------------------------------------------------------

std::string optional_text(const std::optional<double>& value) {
  return value ? number_text(*value) : std::string();
}

std::string iso_time(const Observation& observation) {
  const calendar::CivilDate date =
      calendar::civil_date(calendar::day_number(observation.year, 1, observation.day_of_year));
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", static_cast<int>(date.year), date.month,
                date.day, observation.hour, observation.minute, observation.millisecond / 1000,
                observation.millisecond % 1000);
  return text;
}

std::string csv_quoted(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Observation read_card(std::string_view text) {
  const std::string_view card = card_columns(text);
  Observation observation;
  observation.type = observation_type(card);

  const char classification = card[0];
  if (classification <= ' ' || classification > '~') refuse_text(kClassification, text_of(card, kClassification));
  observation.classification = classification;
  observation.satellite_number = static_cast<int>(need_in_range(card, kSatelliteNumber, 1, kMaxSatelliteNumber));
  observation.sensor_number = static_cast<int>(need_unsigned(card, kSensorNumber));
  read_time(card, observation);

  const int type = observation.type;
  const bool horizon_angles = (type >= 1 && type <= 4) || type == 8;
  const bool equatorial_angles = type == 5 || type == 9;
  if (horizon_angles) {
    observation.elevation_deg = elevation_like(card, kElevation);
    observation.azimuth_deg = azimuth(card);
  }
  if (equatorial_angles) {
    observation.declination_deg = elevation_like(card, kDeclination);
    observation.right_ascension_deg = right_ascension(card);
  }
  if (type == 2 || type == 3 || type == 4 || type == 6) observation.range_km = range(card, false);
  if (type == 8 || type == 9) observation.range_km = range(card, true);
  if (type == 0 || type == 3 || type == 4) observation.range_rate_km_s = range_rate(card);
  if (type == 8 || type == 9) {
    observation.sensor_position_km = std::array<double, 3>{
        sensor_coordinate(card, kSensorX), sensor_coordinate(card, kSensorY), sensor_coordinate(card, kSensorZ)};
  }
  read_extra(card, observation);
  return observation;
}

std::array<double, 64> to_array(const Observation& observation) {
  std::array<double, 64> values{};
  values[XA_OBS_SECCLASS] = static_cast<unsigned char>(observation.classification);
  values[XA_OBS_SATNUM] = observation.satellite_number;
  values[XA_OBS_SENNUM] = observation.sensor_number;
  values[XA_OBS_DS50UTC] = observation.ds50_utc;
  values[XA_OBS_OBSTYPE] = observation.type;
  values[XA_OBS_ELEV] = observation.elevation_deg.value_or(0.0);
  values[XA_OBS_AZIMUTH] = observation.azimuth_deg.value_or(0.0);
  values[XA_OBS_DECL] = observation.declination_deg.value_or(0.0);
  values[XA_OBS_RA] = observation.right_ascension_deg.value_or(0.0);
  values[XA_OBS_RANGE] = observation.range_km.value_or(0.0);
  values[XA_OBS_RANGERATE] = observation.range_rate_km_s.value_or(0.0);
  if (observation.sensor_position_km) {
    for (int i = 0; i < 3; ++i) values[XA_OBS_SENPOS_X + i] = (*observation.sensor_position_km)[i];
  }
  values[XA_OBS_HAS_ANGLES] = observation.elevation_deg || observation.declination_deg ? 1.0 : 0.0;
  values[XA_OBS_HAS_RANGE] = observation.range_km ? 1.0 : 0.0;
  values[XA_OBS_HAS_RANGERATE] = observation.range_rate_km_s ? 1.0 : 0.0;
  values[XA_OBS_HAS_SENPOS] = observation.sensor_position_km ? 1.0 : 0.0;
  return values;
}

std::optional<std::string> field_text(const Observation& observation, int field) {
  const auto sensor = [&](int axis) -> std::string {
    return observation.sensor_position_km ? number_text((*observation.sensor_position_km)[axis]) : std::string();
  };
  switch (field) {
    case XF_OBS_SECCLASS: return std::string(1, observation.classification);
    case XF_OBS_SATNUM: return std::to_string(observation.satellite_number);
    case XF_OBS_SENNUM: return std::to_string(observation.sensor_number);
    case XF_OBS_DS50UTC: return number_text(observation.ds50_utc);
    case XF_OBS_OBSTYPE: return std::to_string(observation.type);
    case XF_OBS_ELEV: return optional_text(observation.elevation_deg);
    case XF_OBS_AZIMUTH: return optional_text(observation.azimuth_deg);
    case XF_OBS_DECL: return optional_text(observation.declination_deg);
    case XF_OBS_RA: return optional_text(observation.right_ascension_deg);
    case XF_OBS_RANGE: return optional_text(observation.range_km);
    case XF_OBS_RANGERATE: return optional_text(observation.range_rate_km_s);
    case XF_OBS_SENPOS_X: return sensor(0);
    case XF_OBS_SENPOS_Y: return sensor(1);
    case XF_OBS_SENPOS_Z: return sensor(2);
    case XF_OBS_EXTRA: return observation.extra;
    default: return std::nullopt;
  }
}

std::string to_csv(const Observation& observation) {
  std::string csv;
  for (int field = XF_OBS_SECCLASS; field <= XF_OBS_COUNT; ++field) {
    if (field != XF_OBS_SECCLASS) csv += ',';
    if (field == XF_OBS_SECCLASS) {
      csv += csv_quoted(std::string(1, observation.classification));
    } else if (field == XF_OBS_DS50UTC) {
      csv += iso_time(observation);
    } else if (field == XF_OBS_EXTRA) {
      csv += csv_quoted(observation.extra);
    } else {
      csv += *field_text(observation, field);
    }
  }
  return csv;
}

}  // namespace engine::obs
