/*
 * Finds when two satellites come within a distance threshold, with a cheap radial check before the
 * full search. Each satellite is sampled at the close-approach step and paired with the radial
 * range read from those samples. A pair is searched only when their ranges do not already prove
 * them apart. satellite_close_approach runs these steps in order and stops at the first one that
 * yields nothing.
 */
#include "bodies/close_approach_screening.h"

#include "elements/ephemeris_close_approach.h"
#include "events/close_approach_search.h"

namespace vastorin {

std::optional<ScreenedEphemeris> screening_ephemeris(const Satellite& satellite, const Epoch& start, const Epoch& end) {
  auto ephemeris = satellite.get_ephemeris(start, end, events::kCloseApproachStepDays);
  if (!ephemeris) return std::nullopt;
  // The range is read before the ephemeris is moved into the result.
  const events::RadialRange range = radial_range(*ephemeris);
  return ScreenedEphemeris{std::move(*ephemeris), range};
}

std::optional<CloseApproach> screen_pair(const ScreenedEphemeris& primary, const ScreenedEphemeris& secondary,
                                         double distance_threshold, const std::vector<events::TimeWindow>* near) {
  // This needs only the two precomputed ranges, so it rejects distant pairs without touching their
  // samples.
  if (events::radially_apart(primary.range, secondary.range, distance_threshold)) return std::nullopt;
  return get_close_approach(primary.ephemeris, secondary.ephemeris, distance_threshold, near);
}

std::optional<CloseApproach> satellite_close_approach(const Satellite& satellite, const Satellite& other,
                                                      const Epoch& start, const Epoch& end,
                                                      double distance_threshold) {
  // This check comes before any sampling, so a pair lacking a Keplerian state costs no SGP4 work.
  if (!satellite.keplerian_state() || !other.keplerian_state()) return std::nullopt;
  const auto primary = screening_ephemeris(satellite, start, end);
  if (!primary) return std::nullopt;
  const auto secondary = screening_ephemeris(other, start, end);
  if (!secondary) return std::nullopt;
  return screen_pair(*primary, *secondary, distance_threshold);
}

}  // namespace vastorin
