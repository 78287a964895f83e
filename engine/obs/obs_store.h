// Engine-internal: what the system reads of the observation store besides the C interface.
#pragma once

#include <cstddef>

namespace engine::obs {

// Number of observations in the store.
std::size_t size();

}  // namespace engine::obs
