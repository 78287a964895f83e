// The sampling rule shared by every ephemeris and plot series the system builds between a
// start and an end epoch (satellites, constellations, observatories, searches).
//
// Sample k lies at start + k * step, computed from the start each time: adding the step again
// and again drifts past the time tolerance within a day and loses the end sample of a span
// that is a whole number of steps. Samples run up to and including the end when one falls
// within the tolerance of it; they compare raw day counts and carry the start's time system.
// The span that decides the cap and whether there is more than the start sample is judged
// with the start converted to the end's time system.
#pragma once

#include <cmath>
#include <cstdint>

#include "time/epoch.h"

namespace vastorin {

// Tolerance of every loop and window test over day counts: about 9 microseconds.
inline constexpr double kTimeToleranceDays = 1e-10;

// The ten-minute step of the searches, in days.
inline constexpr double kSearchStepDays = 10.0 / 1440.0;

struct SamplingPlan {
  double start_days = 0.0;
  double end_days = 0.0;
  double step_days = 0.0;
  TimeSystem time_system = TimeSystem::UTC;
  bool start_only = true;
};

enum class StepCap { QuarterSpan, None };

// The samples from start to end every step_days, the step capped at a quarter of the span
// when asked. ValueError "step must be positive" for a step of zero or less (or NaN),
// "step too small for the span" when the step cannot advance the day count or would need
// more samples than a table can count, "epochs must be finite" for an infinite or NaN day
// count. A failed conversion of start to end's system is an internal error.
SamplingPlan plan_samples(const Epoch& start, const Epoch& end, double step_days, StepCap cap);

// Calls visit(epoch) for every sample in order, first the start; stops at the first visit
// that returns false and then returns false.
template <class Visit>
bool for_each_sample(const SamplingPlan& plan, Visit&& visit) {
  if (!visit(Epoch(plan.start_days, plan.time_system))) return false;
  if (plan.start_only) return true;
  for (int64_t k = 1;; ++k) {
    const double t = plan.start_days + static_cast<double>(k) * plan.step_days;
    if (!(std::abs(t - plan.end_days) < kTimeToleranceDays || plan.end_days > t)) return true;
    if (!visit(Epoch(t, plan.time_system))) return false;
  }
}

}  // namespace vastorin
