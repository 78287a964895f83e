// The close-approach search between two moving objects, as a pure function of their states.
//
// The search knows nothing of where the states come from: ephemerides, a propagator, or
// anything else that answers a position and velocity at a time. Screenings put their pair
// filters in front of it and call it once per pair that passes.
#pragma once

#include <optional>
#include <vector>

#include "saal/astro_func_interface.h"

namespace vastorin::events {

// States of one object: TEME position (km) and velocity (km/s) at a UTC day count since 1950,
// or nothing when the object has no state at that time. Reading must not change anything
// another thread can see: many searches may read one source at once.
class StateSource {
 public:
  virtual ~StateSource() = default;
  virtual std::optional<saal::PosVel> state_at(double ds50_utc) const = 0;
};

// Spacing of the samples of the search, and the tolerance of every comparison of two times.
inline constexpr double kCloseApproachStepDays = 0.006944444444444445;  // 10 minutes
inline constexpr double kTimeToleranceDays = 1e-10;

struct ApproachEvent {
  double ds50_utc;
  double distance_km;
};

// The least distance between `primary` and `secondary` over the primary's span
// [start_ds50_utc, end_ds50_utc], when it is below `distance_threshold_km` (strictly).
//
// Both objects are sampled every 10 minutes from the start (sample k at start + k * step, so
// that no drift of repeated additions loses the sample at the end). Two ways lead from the
// samples to a minimum of the distance, and every minimum found competes for the least:
//  - the straight-line prediction from a sample, t - (r.v)/|v|^2 for the relative position r
//    and velocity v, refined by repeating the prediction (at most 10 corrections, until one
//    is below 1e-6 s) when it falls inside that sample's step;
//  - a bracket: where the range-rate product r.v is negative at one sample and positive at the
//    next (or at the end of the span), the minimum between them is refined inside the bracket
//    by Newton's method on r.v, safeguarded by bisection. Without it, an approach whose
//    prediction from the sample before it overshoots the next sample is lost: in LEO about one
//    real approach in nine.
// A later candidate replaces the best only when strictly nearer. Sampling stops at the first
// time either source has no state; a candidate whose refinement meets a missing state is
// dropped. With no candidate at all, an infinite threshold still gives the span's start and
// the largest finite distance.
//
// A screening may pass `near`: the times (UTC day counts, sorted, not overlapping) outside of
// which its pair filter has proven the two objects at least the threshold apart. A candidate
// lies within the tolerance of the step or bracket it was refined in, so refining only the
// steps and brackets that meet `near` drops candidates at or beyond the threshold and no
// other: the result is the same. The samples those steps and brackets do not need are not
// read either, which leaves the result the same only when both sources answer at every time
// of the span (no sample would have stopped the sampling): the caller makes sure of that.
// Without `near` every sample is read and every step refined.
struct TimeWindow {
  double first_ds50_utc;
  double last_ds50_utc;
};

std::optional<ApproachEvent> find_close_approach(const StateSource& primary, const StateSource& secondary,
                                                 double start_ds50_utc, double end_ds50_utc,
                                                 double distance_threshold_km,
                                                 const std::vector<TimeWindow>* near = nullptr);

}  // namespace vastorin::events
