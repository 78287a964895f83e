/*
 * Turns a start, an end and a step into the plan that for_each_sample walks, checking the step and
 * the epochs first.
 */
#include "bodies/sampling.h"

#include <algorithm>
#include <limits>

namespace vastorin {

namespace {

// A table counts its states in 32 bits.
constexpr double kMaxSamples = std::numeric_limits<int32_t>::max() - 1.0;

}  // namespace

SamplingPlan plan_samples(const Epoch& start, const Epoch& end, double step_days, StepCap cap) {
  // Written as a negated comparison so that a NaN step is refused too.
  if (!(step_days > 0.0)) throw Error(ErrorKind::Value, "step must be positive");
  if (!std::isfinite(start.days_since_1950()) || !std::isfinite(end.days_since_1950()))
    throw Error(ErrorKind::Value, "epochs must be finite");

  SamplingPlan plan;
  plan.start_days = start.days_since_1950();
  plan.end_days = end.days_since_1950();
  plan.time_system = start.time_system();

  const Epoch start_in_end_system = start.to_system(end.time_system()).value_or_internal();
  const double span = plan.end_days - start_in_end_system.days_since_1950();
  // An empty or reversed span leaves start_only set, so the plan yields the start sample alone.
  if (!(span > 0.0)) return plan;

  // For example, a span of 1 day with a 0.5-day step gives a step of 0.25 days.
  plan.step_days = cap == StepCap::QuarterSpan ? std::min(step_days, span * 1440.0 * 0.25 / 1440.0) : step_days;
  if (!(plan.start_days + plan.step_days > plan.start_days) ||
      (plan.end_days - plan.start_days) / plan.step_days > kMaxSamples)
    throw Error(ErrorKind::Value, "step too small for the span");
  plan.start_only = false;
  return plan;
}

}  // namespace vastorin
