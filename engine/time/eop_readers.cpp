/*
 * Reads the text of an Earth-orientation file into daily EopRow records, recognising one of three
 * layouts from the content. read_eop_rows splits the text into line views that point into the
 * caller's text, picks a reader, and that reader walks the lines in order, numbering them from 1
 * for its messages. Every reader passes each row's MJD, and the date the row writes, through a
 * DaySequence that requires consecutive whole days. The CelesTrak text reader also tracks
 * BEGIN/END sections through Blocks. A reader stops at the first line it cannot accept and leaves
 * a message in error, and the rows pushed before that line stay in the vector.
 */
#include "time/eop_readers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "time/calendar.h"
#include "time/time_constants.h"

namespace engine::eop {
namespace {

// Stored as tai_minus_utc_s when a row carries no TAI-UTC: always for finals rows, and for text or
// CSV rows without a DAT field.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// date_mjd adds this to the ds50 day count that calendar::day_number returns, which turns a
// calendar date into an MJD.
constexpr auto kMjdMinusDs50Days = static_cast<int64_t>(timeconst::kMjdMinusDs50);
// The finals files' two-digit years are 19xx up to this MJD (1999-12-31), 20xx after.
constexpr double kLastMjdOf1900s = 51543.0;

// Both ends are trimmed. The cast to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

// A decimal number filling the whole (trimmed) field; Fortran-style fields such as ".143"
// and "+0.12" are accepted.
std::optional<double> parse_number(std::string_view field) {
  // from_chars refuses a leading '+', so one is stripped here first. The whole field must be
  // consumed, so "12.3x" fails, and isfinite refuses the "inf" and "nan" texts that from_chars
  // would otherwise take.
  std::string_view s = trim(field);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Columns first..last (1-based, inclusive) of a fixed-column line, clipped to its length.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
  // first must be at least 1. For example, on a 63-character line, columns 59-68 give substr(58,
  // 5), which is columns 59-63. A line shorter than first gives an empty field, which callers then
  // see as blank.
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(last, line.size()) - (first - 1));
}

// Lines ended by LF, CR LF or a lone CR, all alike.
std::vector<std::string_view> split_lines(std::string_view text) {
  // A terminator at the very end adds no empty line, because the loop stops once start reaches the
  // end. Blank lines in between give empty views. Empty text gives no lines at all.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t eol = text.find_first_of("\r\n", start);
    if (eol == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, eol - start));
    // Only a CR directly followed by LF counts as one terminator. In "\r\r\n" the first CR ends
    // one line and the CR LF ends the next.
    const bool crlf = text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n';
    start = eol + (crlf ? 2 : 1);
  }
  return lines;
}

// With ' ' as the separator, runs of whitespace separate the fields and no field is empty. Any
// other separator gives trimmed fields, empty ones included: "a,,b" gives three fields, and an
// empty line gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  if (separator == ' ') {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    // When no separator is left, end is npos, and substr clips the huge length to the rest of the
    // line.
    fields.push_back(trim(line.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string line_error(std::size_t line_number, std::string_view what) {
  return "line " + std::to_string(line_number) + ": " + std::string(what);
}

// Reads one named field; on failure fills error and returns nullopt.
std::optional<double> field_value(std::string_view text, std::string_view name,
                                  std::size_t line_number, std::string& error) {
  const std::optional<double> value = parse_number(text);
  if (!value) {
    error = line_error(line_number, "cannot read " + std::string(name) + " from '" +
                                        std::string(trim(text)) + "'");
  }
  return value;
}

// A whole number written in a field (blanks around it allowed), or nothing.
std::optional<int64_t> parse_integer(std::string_view field) {
  const std::string_view s = trim(field);
  int64_t value = 0;
  // from_chars takes a leading '-' but not '+'. A value beyond int64_t fails with
  // result_out_of_range and gives nothing.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string mjd_text(double mjd) {
  char text[40];
  // Printing two decimals lets a fractional MJD show in the message that refuses it.
  std::snprintf(text, sizeof text, "%.2f", mjd);
  return text;
}

// The days of a file: one row per day, each the day after the one before, each at 0h UTC.
class DaySequence {
 public:
  // Checks the day of the row at line_number: a whole MJD, the day after the previous row's,
  // and equal to the calendar date the row writes (when it writes one).
  bool next(double mjd, std::optional<int64_t> date_mjd, std::size_t line_number,
            std::string& error) {
    // The checks run in a fixed order: a whole, bounded MJD first, then agreement with the written
    // date, then continuity. The first row accepted sets the start without a continuity check.
    if (mjd != std::floor(mjd) || std::fabs(mjd) > kLargestMjd) {
      error = line_error(line_number, "MJD " + mjd_text(mjd) + " is not the start of a day");
      return false;
    }
    if (date_mjd && static_cast<double>(*date_mjd) != mjd) {
      error = line_error(line_number, "the date of the row is MJD " + std::to_string(*date_mjd) +
                                          ", not its MJD " + mjd_text(mjd));
      return false;
    }
    // For example, after 51544 only 51545 passes. A repeated 51544 fails, and so does a skipped
    // day such as 51546.
    if (has_previous_ && mjd != previous_ + 1.0) {
      error = line_error(line_number, "MJD " + mjd_text(mjd) + " does not follow the previous row's " +
                                          mjd_text(previous_) + " by one day");
      return false;
    }
    previous_ = mjd;
    has_previous_ = true;
    return true;
  }

 private:
  // Far beyond any date an Earth-orientation file holds; keeps the calendar arithmetic exact.
  static constexpr double kLargestMjd = 1.0e7;
  // Holds a value only once has_previous_ is set by an accepted row.
  double previous_ = 0.0;
  bool has_previous_ = false;
};

// MJD of a calendar date, when the fields are whole numbers of a plausible date.
std::optional<int64_t> date_mjd(std::optional<int64_t> year, std::optional<int64_t> month,
                                std::optional<int64_t> day) {
  // A day up to 31 is accepted for any month. The caller's comparison with the row's MJD then
  // decides whether the date stands.
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
      std::llabs(*year) > 100000) {
    return std::nullopt;
  }
  return calendar::day_number(*year, *month, *day) + kMjdMinusDs50Days;
}

// --- IERS finals (fixed columns) ----------------------------------------------------------

bool looks_like_finals_row(std::string_view line) {
  // A finals date pads the month and day with blanks, as in "92 1 1", so blanks are allowed among
  // the digits. The size test needs a line at least 6 characters long, and an MJD in columns 8-15
  // must read as a number.
  const std::string_view date = columns(line, 1, 6);
  for (char c : date) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ') return false;
  }
  return date.size() == 6 && parse_number(columns(line, 8, 15)).has_value();
}

// Columns 1-6 of a finals row: two-digit year (19xx up to MJD 51543, 20xx after), month, day.
std::optional<int64_t> finals_date_mjd(std::string_view line, double mjd) {
  // The century comes from the MJD and not from the two digits. "99 12 31" with MJD 51543 reads as
  // 1999, and "00 1 1" with MJD 51544 reads as 2000, so both match their MJD.
  const auto yy = parse_integer(columns(line, 1, 2));
  if (!yy || *yy < 0 || *yy > 99) return std::nullopt;
  return date_mjd(*yy + (mjd <= kLastMjdOf1900s ? 1900 : 2000), parse_integer(columns(line, 3, 4)),
                  parse_integer(columns(line, 5, 6)));
}

// The last column read from a finals row (the end of UT1-UTC).
constexpr std::size_t kFinalsLastColumn = 68;

// Every non-blank row must have a readable MJD and date and must pass DaySequence, including rows
// without values. Only a trailing run of rows whose three value fields are all blank is allowed.
bool read_finals(const std::vector<std::string_view>& lines, std::vector<EopRow>& rows,
                 std::string& error) {
  DaySequence days;
  std::size_t first_day_without_values = 0;  // line number, 0 while every day has values
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t n = i + 1;
    if (is_blank(line)) continue;
    const auto mjd = field_value(columns(line, 8, 15), "the MJD (columns 8-15)", n, error);
    if (!mjd) return false;
    const auto date = finals_date_mjd(line, *mjd);
    if (!date) {
      error = line_error(n, "cannot read the date (columns 1-6) from '" +
                                std::string(columns(line, 1, 6)) + "'");
      return false;
    }
    if (!days.next(*mjd, date, n, error)) return false;
    const std::string_view x_text = columns(line, 19, 27);
    const std::string_view y_text = columns(line, 38, 46);
    const std::string_view dut1_text = columns(line, 59, 68);
    // Adding the bools counts the blank fields, from 0 to 3. Because columns are clipped, a line
    // that ends before column 19 has all three blank and counts as a row without values.
    const int blanks = is_blank(x_text) + is_blank(y_text) + is_blank(dut1_text);
    // Days the file lists before their values are known (at its end) have blank fields.
    if (blanks == 3) {
      if (first_day_without_values == 0) first_day_without_values = n;
      continue;
    }
    if (first_day_without_values != 0) {
      error = line_error(n, "a row with values follows the rows without values from line " +
                                std::to_string(first_day_without_values));
      return false;
    }
    // The length is checked before the blank count, so a row cut inside UT1-UTC gets this message
    // instead of "not all given".
    if (line.size() < kFinalsLastColumn) {
      error = line_error(n, "the row ends at column " + std::to_string(line.size()) +
                                ", inside the fields up to UT1-UTC (column 68)");
      return false;
    }
    if (blanks != 0) {
      error = line_error(n, "polar motion x and y and UT1-UTC are not all given");
      return false;
    }
    const auto x = field_value(x_text, "polar motion x (columns 19-27)", n, error);
    if (!x) return false;
    const auto y = field_value(y_text, "polar motion y (columns 38-46)", n, error);
    if (!y) return false;
    const auto dut1 = field_value(dut1_text, "UT1-UTC (columns 59-68)", n, error);
    if (!dut1) return false;
    rows.push_back(EopRow{*mjd, *x, *y, *dut1, kNoValue});
  }
  return true;
}

// --- CelesTrak EOP-All text ---------------------------------------------------------------

bool is_celestrak_text(const std::vector<std::string_view>& lines) {
  // Every line is scanned, so a BEGIN marker anywhere selects this layout. read_eop_rows tests
  // this before the CSV and finals layouts.
  for (std::string_view line : lines) {
    const std::string_view t = trim(line);
    if (t == "BEGIN OBSERVED" || t == "BEGIN PREDICTED") return true;
  }
  return false;
}

// "BEGIN OBSERVED" -> "OBSERVED" when the line is that marker.
std::optional<std::string_view> marker(std::string_view t, std::string_view keyword) {
  // t is already trimmed. Requiring a blank right after the keyword keeps "BEGINNING" or "ENDX"
  // from being read as markers. A bare "BEGIN" gives nothing. "BEGIN  OBSERVED" gives "OBSERVED".
  if (!t.starts_with(keyword)) return std::nullopt;
  const std::string_view block = trim(t.substr(keyword.size()));
  if (t.size() == keyword.size() || t[keyword.size()] != ' ') return std::nullopt;
  return block;
}

// The blocks of a CelesTrak file: each opened by BEGIN and closed by the same END, never
// nested, holding exactly as many rows as a NUM_<block>_POINTS line before it says.
class Blocks {
 public:
  // rows_ restarts at zero for each block. A block name other than the two in kNames is refused.
  bool begin(std::string_view block, std::size_t n, std::string& error) {
    if (open_) {
      error = line_error(n, "BEGIN " + std::string(block) + " inside the " + name() +
                                " block opened at line " + std::to_string(opened_at_));
      return false;
    }
    const auto index = block_index(block);
    if (!index) {
      error = line_error(n, "unknown block BEGIN " + std::string(block));
      return false;
    }
    open_ = true;
    block_ = *index;
    opened_at_ = n;
    rows_ = 0;
    return true;
  }

  bool end(std::string_view block, std::size_t n, std::string& error) {
    // When no block is open, the short-circuit keeps name() out of the test and out of the
    // message.
    if (!open_ || block != name()) {
      error = line_error(n, "END " + std::string(block) +
                                (open_ ? " inside the " + name() + " block opened at line " +
                                             std::to_string(opened_at_)
                                       : std::string(" without its BEGIN")));
      return false;
    }
    // The count is checked only when a NUM line for this block came earlier. A NUM line placed
    // after the block is never compared with it.
    if (declared_[block_] && *declared_[block_] != rows_) {
      error = line_error(n, "the " + name() + " block holds " + std::to_string(rows_) +
                                " rows, its NUM_" + name() + "_POINTS line says " +
                                std::to_string(*declared_[block_]));
      return false;
    }
    open_ = false;
    return true;
  }

  // A NUM_OBSERVED_POINTS or NUM_PREDICTED_POINTS line; other keyword lines are ignored.
  bool declare(std::string_view t, std::size_t n, std::string& error) {
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      const std::string keyword = "NUM_" + std::string(kNames[k]) + "_POINTS";
      const auto count = marker(t, keyword);
      if (!count) continue;
      const auto value = parse_integer(*count);
      if (!value || *value < 0) {
        error = line_error(n, "cannot read the count of " + keyword + " from '" +
                                  std::string(*count) + "'");
        return false;
      }
      // A later NUM line for the same block replaces the earlier count.
      declared_[k] = *value;
    }
    return true;
  }

  bool open() const { return open_; }
  void count_row() { ++rows_; }

  // Called after the last line. A block still open means the file ended inside it.
  bool finish(std::string& error) const {
    if (open_) {
      error = "the " + name() + " block opened at line " + std::to_string(opened_at_) +
              " has no END " + name() + " (is the file cut short?)";
      return false;
    }
    return true;
  }

 private:
  // The index into this array is shared by block_ and declared_.
  static constexpr std::array<std::string_view, 2> kNames = {"OBSERVED", "PREDICTED"};

  static std::optional<std::size_t> block_index(std::string_view block) {
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      if (block == kNames[k]) return k;
    }
    return std::nullopt;
  }
  std::string name() const { return std::string(kNames[block_]); }

  bool open_ = false;
  std::size_t block_ = 0;
  std::size_t opened_at_ = 0;
  // Counts the rows given to count_row since the last begin.
  int64_t rows_ = 0;
  std::array<std::optional<int64_t>, 2> declared_;
};

bool read_celestrak_text(const std::vector<std::string_view>& lines, std::vector<EopRow>& rows,
                         std::string& error) {
  // These are zero-based field positions, so kDat is the 13th field.
  constexpr std::size_t kYear = 0, kMonth = 1, kDay = 2, kMjd = 3, kX = 4, kY = 5, kDut1 = 6,
                        kDat = 12;
  Blocks blocks;
  DaySequence days;
  std::size_t row_width = 0;  // of the first row: the layout has fixed columns
  std::size_t row_fields = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Lines are trimmed before every test, so indentation is ignored, and the row width below is
    // measured without leading or trailing blanks.
    const std::string_view t = trim(lines[i]);
    const std::size_t n = i + 1;
    // Markers are handled before the blank-line test and whatever the block state, so Blocks can
    // refuse any marker that is out of place.
    if (const auto block = marker(t, "BEGIN")) {
      if (!blocks.begin(*block, n, error)) return false;
      continue;
    }
    if (const auto block = marker(t, "END")) {
      if (!blocks.end(*block, n, error)) return false;
      continue;
    }
    if (t.empty()) continue;
    // Outside a block, lines starting with '#' are skipped. A line starting with a letter goes to
    // declare, which ignores keywords it does not know. Anything else is refused.
    if (!blocks.open()) {
      // Outside the blocks: comments and keyword lines (VERSION, UPDATED, NUM_..._POINTS).
      if (t.front() == '#') continue;
      if (!std::isalpha(static_cast<unsigned char>(t.front()))) {
        error = line_error(n, "a row outside the BEGIN/END blocks");
        return false;
      }
      if (!blocks.declare(t, n, error)) return false;
      continue;
    }
    const std::vector<std::string_view> f = split_fields(t, ' ');
    // The first data row of the file fixes the width and field count for every later row, in both
    // blocks, because row_width is never reset.
    if (row_width == 0) {
      row_width = t.size();
      row_fields = f.size();
      if (row_fields <= kDut1) {
        error = line_error(n, "expected at least 7 fields (date, MJD, x, y, UT1-UTC), found " +
                                  std::to_string(f.size()));
        return false;
      }
    }
    // Fields are read by position, so a row of another width or field count could put values in
    // the wrong fields.
    if (f.size() != row_fields || t.size() != row_width) {
      error = line_error(n, "the row has " + std::to_string(f.size()) + " fields in " +
                                std::to_string(t.size()) + " columns, the first row " +
                                std::to_string(row_fields) + " in " + std::to_string(row_width));
      return false;
    }
    const auto mjd = field_value(f[kMjd], "the MJD (field 4)", n, error);
    if (!mjd) return false;
    const auto date = date_mjd(parse_integer(f[kYear]), parse_integer(f[kMonth]),
                               parse_integer(f[kDay]));
    if (!date) {
      error = line_error(n, "cannot read the date (fields 1-3)");
      return false;
    }
    if (!days.next(*mjd, date, n, error)) return false;
    const auto x = field_value(f[kX], "polar motion x (field 5)", n, error);
    if (!x) return false;
    const auto y = field_value(f[kY], "polar motion y (field 6)", n, error);
    if (!y) return false;
    const auto dut1 = field_value(f[kDut1], "UT1-UTC (field 7)", n, error);
    if (!dut1) return false;
    double dat = kNoValue;
    // Every row has the first row's field count, so either every row carries TAI-UTC or none does.
    if (f.size() > kDat) {
      const auto value = field_value(f[kDat], "TAI-UTC (field 13)", n, error);
      if (!value) return false;
      dat = *value;
    }
    blocks.count_row();
    rows.push_back(EopRow{*mjd, *x, *y, *dut1, dat});
  }
  return blocks.finish(error);
}

// --- CelesTrak EOP-All CSV ----------------------------------------------------------------

bool same_name(std::string_view a, std::string_view b) {
  // Letters are compared without regard to case, so a header "mjd" matches "MJD".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<std::size_t> column_index(const std::vector<std::string_view>& header,
                                        std::string_view name) {
  // When a header repeats a name, the first column with that name is used.
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (same_name(header[i], name)) return i;
  }
  return std::nullopt;
}

// A line counts as a header only if it has a comma and a column named MJD.
bool is_csv_header(std::string_view line) {
  return line.find(',') != std::string_view::npos &&
         column_index(split_fields(line, ','), "MJD").has_value();
}

// MJD of a "YYYY-MM-DD" date.
std::optional<int64_t> iso_date_mjd(std::string_view text) {
  // Only the exact "YYYY-MM-DD" shape of 10 characters is taken. date_mjd then refuses a month or
  // day out of range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  return date_mjd(parse_integer(text.substr(0, 4)), parse_integer(text.substr(5, 2)),
                  parse_integer(text.substr(8, 2)));
}

// header_line is the index of the first non-blank line. Data rows start on the line after it.
bool read_csv(const std::vector<std::string_view>& lines, std::size_t header_line,
              std::vector<EopRow>& rows, std::string& error) {
  const std::vector<std::string_view> header = split_fields(lines[header_line], ',');
  const auto mjd_col = column_index(header, "MJD");
  const auto x_col = column_index(header, "X");
  const auto y_col = column_index(header, "Y");
  const auto dut1_col = column_index(header, "UT1-UTC");
  const auto dat_col = column_index(header, "DAT");
  // The DAT and DATE columns are optional. Without DATE, DaySequence checks only the MJDs.
  if (!mjd_col || !x_col || !y_col || !dut1_col) {
    error = line_error(header_line + 1, "the header names no MJD, X, Y or UT1-UTC column");
    return false;
  }
  const auto date_col = column_index(header, "DATE");
  DaySequence days;
  for (std::size_t i = header_line + 1; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    if (is_blank(lines[i])) continue;
    const std::vector<std::string_view> f = split_fields(lines[i], ',');
    if (f.size() != header.size()) {
      error = line_error(n, "expected " + std::to_string(header.size()) + " fields, found " +
                                std::to_string(f.size()));
      return false;
    }
    const auto mjd = field_value(f[*mjd_col], "MJD", n, error);
    if (!mjd) return false;
    std::optional<int64_t> date;
    if (date_col) {
      date = iso_date_mjd(f[*date_col]);
      if (!date) {
        error = line_error(n, "cannot read the DATE from '" + std::string(f[*date_col]) + "'");
        return false;
      }
    }
    // The day is checked before the empty-value test, so rows without values still have to advance
    // by one day.
    if (!days.next(*mjd, date, n, error)) return false;
    // A row with any of X, Y and UT1-UTC empty is skipped. Fields are already trimmed, so a field
    // of blanks counts as empty. Such rows may appear anywhere in the file, not only at its end.
    if (f[*x_col].empty() || f[*y_col].empty() || f[*dut1_col].empty()) continue;
    const auto x = field_value(f[*x_col], "X", n, error);
    if (!x) return false;
    const auto y = field_value(f[*y_col], "Y", n, error);
    if (!y) return false;
    const auto dut1 = field_value(f[*dut1_col], "UT1-UTC", n, error);
    if (!dut1) return false;
    double dat = kNoValue;
    if (dat_col && *dat_col < f.size() && !f[*dat_col].empty()) {
      const auto value = field_value(f[*dat_col], "DAT", n, error);
      if (!value) return false;
      dat = *value;
    }
    rows.push_back(EopRow{*mjd, *x, *y, *dut1, dat});
  }
  return true;
}

}  // namespace

bool read_eop_rows(std::string_view text, std::vector<EopRow>& rows, std::string& error) {
  // Clearing first means the rows hold only what this text gave, even when reading fails.
  rows.clear();
  const std::vector<std::string_view> lines = split_lines(text);
  // The CSV and finals tests look only at the first non-blank line.
  std::size_t first = 0;
  while (first < lines.size() && is_blank(lines[first])) ++first;
  if (first == lines.size()) {
    error = "the file is empty";
    return false;
  }

  bool ok = false;
  if (is_celestrak_text(lines)) {
    ok = read_celestrak_text(lines, rows, error);
  } else if (is_csv_header(lines[first])) {
    ok = read_csv(lines, first, rows, error);
  } else if (looks_like_finals_row(lines[first])) {
    ok = read_finals(lines, rows, error);
  } else {
    error = "not a recognised Earth-orientation layout (IERS finals, CelesTrak EOP-All text "
            "or CSV)";
    return false;
  }
  // A reader can succeed without keeping a row, for example when every finals row lacks values or
  // a CSV has only its header. That case is refused here.
  if (ok && rows.empty()) {
    error = "the file holds no row with polar motion and UT1-UTC";
    ok = false;
  }
  return ok;
}

}  // namespace engine::eop
