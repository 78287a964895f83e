/*
 * Moves element sets between TLE text, the engine's 64-value array with its text fields, and the
 * engine's TLE store. TleLinesToArray reads lines, TleGPArrayToLines writes them, and
 * TleAddSatFrArray and TleRemoveSat add sets to and remove them from the store. A nonzero code, a
 * key of zero or below, or an empty written line is reported as the engine's last error. trimmed
 * removes Unicode white space from both ends of UTF-8 text, decoding one code point at a time, and
 * is applied to the lines the engine writes.
 */
#include "saal/tle_interface.h"

#include <algorithm>
#include <cstring>

#include "saal/engine.h"
#include "saal/get_set_string.h"
#include "tle/tle_fields.h"
#include "tle/tle_store.h"

namespace vastorin::saal {

// Checks at compile time that every index and limit the header publishes matches the engine's
// value, and that TleValues has the engine's array size.
static_assert(kTleSatelliteNumber == XA_TLE_SATNUM && kTleEpoch == XA_TLE_EPOCH &&
              kTleMeanMotionDot == XA_TLE_NDOT && kTleMeanMotionDotDot == XA_TLE_NDOTDOT &&
              kTleBStar == XA_TLE_BSTAR && kTleEphemerisType == XA_TLE_EPHTYPE &&
              kTleElementSetNumber == XA_TLE_ELSETNUM && kTleRevolutionNumber == XA_TLE_REVNUM &&
              kMaxCatalogNumber == engine::tle::kMaxCatalogNumber &&
              kMaxTextCatalogNumber == engine::tle::kMaxSatelliteNumber &&
              kTleInclination == XA_TLE_INCLI && kTleRaan == XA_TLE_NODE && kTleEccentricity == XA_TLE_ECCEN &&
              kTleArgumentOfPerigee == XA_TLE_OMEGA && kTleMeanAnomaly == XA_TLE_MNANOM &&
              kTleMeanMotion == XA_TLE_MNMOTN && kTleBallisticTerm == XA_TLE_BTERM &&
              kTleRadiationPressure == XA_TLE_AGOM && std::tuple_size_v<TleValues> == XA_TLE_SIZE);

namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  // The ranges cover tab to carriage return, space, NEL, no-break space, and U+2000 to U+200A;
  // U+200B falls outside them and is kept.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the UTF-8 sequence text[begin, end), or U+FFFD when it is not one.
char32_t decode(std::string_view text, std::size_t begin, std::size_t end) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte keeps the bits under the mask 0x7F >> length, and each continuation byte adds
  // six bits; for example, C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
  const std::size_t length = end - begin;
  const unsigned char lead = byte(begin);
  // A lone byte of 0x80 or above, such as a continuation byte or a lead cut off at the text's end,
  // becomes U+FFFD, which is not white space, so trimming stops there.
  if (length == 1) return lead < 0x80 ? lead : 0xFFFD;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = begin + 1; i < end; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  // The length comes from the lead byte alone; any byte below 0xC0, continuation bytes included,
  // counts as one, so every scan step moves forward.
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // The end is clamped to the text size, so a lead byte near the end never makes the decode read
    // past the text.
    const std::size_t end = std::min(text.size(), begin + sequence_length(static_cast<unsigned char>(text[begin])));
    if (!is_white_space(decode(text, begin, end))) break;
    begin = end;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over at most three continuation bytes to the start of the last sequence without
    // crossing begin; for example, a text ending E3 80 80 starts at the E3, decodes to U+3000 and
    // is trimmed.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    if (!is_white_space(decode(text, start, end))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

Result<TleArrays> lines_to_arrays(std::string_view line_1, std::string_view line_2) {
  // Copies each view into a NUL-terminated buffer of the engine's size before reading.
  GetSetString first(line_1);
  GetSetString second(line_2);
  return lines_to_arrays(first.c_str(), second.c_str());
}

Result<TleArrays> lines_to_arrays(const std::string& line_1, const std::string& line_2) {
  // The reader stops at the first NUL, line end or column 69, whichever comes first: the
  // strings' own NUL-terminated text reads as their first 512 bytes would.
  return lines_to_arrays(line_1.c_str(), line_2.c_str());
}

Result<TleArrays> lines_to_arrays(const char* line_1, const char* line_2) {
  // Filled by the reader (NUL-padded) when it succeeds, unread when it fails.
  char text_fields[GetSetString::kSize];
  TleArrays arrays;
  if (TleLinesToArray(line_1, line_2, arrays.values.data(), text_fields) != 0) return last_error();
  // strnlen stops at kSize - 1, so the length stays inside the array even when no NUL is found,
  // and the padding NULs are left out.
  arrays.text_fields.assign(text_fields, strnlen(text_fields, GetSetString::kSize - 1));
  return arrays;
}

Result<int64_t> add_to_store(const TleValues& values, std::string_view text_fields) {
  GetSetString text(text_fields);
  const int64_t key = TleAddSatFrArray(values.data(), text.c_str());
  // A key of zero or below is the engine's failure; any positive key is returned as it is.
  if (key <= 0) return last_error();
  return key;
}

Result<std::pair<std::string, std::string>> arrays_to_lines(const TleValues& values, std::string_view text_fields) {
  GetSetString text(text_fields);
  GetSetString first;
  GetSetString second;
  // The writer returns nothing, so failure shows only as an empty line; both lines are checked
  // after trimming.
  TleGPArrayToLines(values.data(), text.c_str(), first.data(), second.data());
  std::pair<std::string, std::string> lines{trimmed(first.value()), trimmed(second.value())};
  if (lines.first.empty() || lines.second.empty()) return last_error();
  return lines;
}

// The engine's return code is discarded, so removing a key the store does not hold reports
// nothing.
void remove_from_store(int64_t key) { (void)TleRemoveSat(key); }

std::size_t tle_store_size() { return engine::tle::size(); }

}  // namespace vastorin::saal
