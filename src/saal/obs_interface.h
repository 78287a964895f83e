// The engine's observation library (B3 cards) and the wrappers of `saal.obs_interface`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exceptions/error.h"

namespace vastorin::saal {

// Cards and fields cross the boundary as 513-byte buffers: a card is cut at 512 bytes.
Result<std::string> b3_to_csv(std::string_view b3_card);
Result<int64_t> load_observation(std::string_view b3_card);
Result<std::string> observation_field_text(int64_t obs_key, int32_t field_index);
Result<std::array<double, 64>> observation_array(int64_t obs_key);
void remove_observation(int64_t obs_key);

// Number of observations in the engine's store (leak checks).
std::size_t obs_store_size();

// A field's text read as a decimal number: optional sign, digits with an optional point and
// exponent, or the words inf, infinity and nan; anything else (blanks included) is 0.0.
double field_value(std::string_view text);

}  // namespace vastorin::saal
