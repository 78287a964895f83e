// The engine's state comparison (radial, in-track and cross-track differences).
#pragma once

#include <array>

namespace vastorin::saal {

using StateVector = std::array<double, 6>;  // position km, velocity km/s

// The 100-entry comparison of a secondary TEME state with a primary one at a UTC day count;
// the first twelve entries are the residual's, in its order.
std::array<double, 100> compare_teme_states(const StateVector& primary, const StateVector& secondary,
                                            double ds50_utc);

}  // namespace vastorin::saal
