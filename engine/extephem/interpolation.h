// Engine-internal: the interpolation of a stored series.
#pragma once

#include <cstddef>

#include "extephem/extephem_store.h"

namespace engine::extephem {

// The state at ds50_utc from the series of `table` (at least one state), where `segment`
// is the index of the stored state that starts the interval holding the time (the last
// interval for times at or just past the end, 0 for times just before the start).
void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel);

}  // namespace engine::extephem
