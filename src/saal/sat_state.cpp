/*
 * Fills a zeroed 100-entry array with the engine's TEME comparison of the secondary state against
 * the primary one at the given UTC day count.
 */
#include "saal/sat_state.h"

#include "saal/engine.h"

namespace vastorin::saal {

std::array<double, 100> compare_teme_states(const StateVector& primary, const StateVector& secondary,
                                            double ds50_utc) {
  std::array<double, 100> delta{};
  SatStateEphCom_OS(primary.data(), secondary.data(), ds50_utc, SATSTATE_FRAME_TEME, delta.data());
  return delta;
}

}  // namespace vastorin::saal
