// Engine-internal: one B3 observation card, read into values and written as comma-separated
// text and field texts. The layout is described in obs.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::obs {

// A card that cannot be read; the text names the field and its columns.
class CardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Observation {
  char classification = 'U';
  int satellite_number = 0;
  int sensor_number = 0;
  // The time as written: calendar year, day of year, hour, minute and milliseconds of the
  // minute, and the same instant as ds50 UTC.
  int year = 0;
  int day_of_year = 0;
  int hour = 0;
  int minute = 0;
  int millisecond = 0;
  double ds50_utc = 0.0;
  int type = 0;
  std::optional<double> elevation_deg;
  std::optional<double> azimuth_deg;
  std::optional<double> declination_deg;
  std::optional<double> right_ascension_deg;
  std::optional<double> range_km;
  std::optional<double> range_rate_km_s;
  std::optional<std::array<double, 3>> sensor_position_km;
  std::string extra;  // columns 76-80, trimmed of blanks
};

// Reads a card (its text up to the first NUL); throws CardError.
Observation read_card(std::string_view card);

// The value array of obs.h (XA_OBS_*).
std::array<double, 64> to_array(const Observation& observation);

// The text of one field (XF_OBS_*); nothing for an unknown field number.
std::optional<std::string> field_text(const Observation& observation, int field);

// The comma-separated form of obs.h.
std::string to_csv(const Observation& observation);

}  // namespace engine::obs
