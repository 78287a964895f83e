// The pair filter of the close-approach screenings: which pairs of satellites can possibly come
// within the threshold of each other, so that every other pair is skipped without a search.
//
// What must hold. The search of a pair (events/close_approach_search.h) reports an approach only
// at a distance it computed from the two ephemerides' interpolated positions at one time of the
// span (give or take the 1e-10-day tolerance), and only when that distance is below the
// threshold D. So a pair may be skipped when, at every time of the span, the interpolated
// positions p1(t) and p2(t) are at least D apart. The filter proves that, or keeps the pair.
//
// The bound. Each object's ephemeris holds SGP4 states s(t_k) at its nodes, and the ephemeris
// store interpolates between them with functions that follow the sampled SGP4 trajectory s(t)
// (engine/extephem/interpolation.h): on every catalog class its error is measured at most 8.3 m
// (decaying objects below 285 km) and centimetres elsewhere. The filter allows
// kInterpolationBoundKm (1 km) for it: |p(t) - s(t)| <= P = 1 km.
// The filter samples s itself with SGP4 every h = kSampleStepSeconds from a minute before the
// span's start to a minute after its end (the last step ends there and may be shorter); slow
// objects (GEO, MEO: see below) only every few steps, H = k h. On a chord [t_a, t_a + H]
// between two samples of an object let l(t) be the straight line through s(t_a) and
// s(t_a + H). For a twice-differentiable curve the distance from its chord is at most H^2/8
// times the largest acceleration on it:
//     |s(t) - l(t)| <= m = H^2 / 8 * max |s''|.
// SGP4's acceleration is two-body gravity plus perturbations of a few parts per thousand (J2,
// drag, luni-solar terms): |s''| <= mu / r^2 * (1 + 0.25) with 0.25 a generous allowance, and
// r is at least 0.9 of the least radius that the ephemeris's radial range shows (its nodes and
// the interpolation between them; the factor 0.9 leaves more than 600 km for SGP4 between the
// filter's samples). An object takes the longest chord of kStrides whose m stays within
// kStrideMarginKm, and its chord is read at every step of h, where it is a line too. With
// g = m + P per object, on every step
//     |p1(t) - p2(t)| >= |l1(t) - l2(t)| - g1 - g2,
// and l1 - l2 is the straight line through the relative positions at the step's ends. So when
// that line's least distance from the origin is at least D + g1 + g2 + e on a step (e = 1 m
// for the time tolerance and rounding), the interpolated positions are at least D apart all
// through that step. A pair none of whose steps comes nearer is skipped; for the others, the
// steps that do are handed to the search as the windows where it may refine candidates (its
// candidates elsewhere would all be at D or beyond, and the search reports none of those; see
// events/close_approach_search.h). A pair with an object whose SGP4 fails at one of the
// filter's samples, or whose samples are not finite, is searched everywhere; so is every pair
// when D is not finite. So is a pair with an object whose SGP4 has left its orbit: a sample
// whose osculating semi-major axis (from its energy) is not within kOrbitTolerance of the
// elements' own, or that is not bound at all. Such trajectories (a few decayed fragments in the
// catalog, with SGP4 positions millions of km out and no error) are not smooth at the scale of
// the nodes, and the interpolation does not follow them within P.
//
// Finding the pairs to test. On each step, every object's two samples lie in an axis-aligned
// box which, grown by g + D/2 + e/2, holds every point within g + D/2 of the object's line;
// two objects whose grown boxes do not overlap fail the test on some axis already. The boxes
// go into a uniform grid as large as the median box, and only objects that share a cell are
// tested (each pair once: in the cell holding the lower corner of the two boxes'
// intersection); a box that covers too many cells meets every other box directly. For one
// object against many, each member is first tested on chords of kCoarseStride steps (with
// their larger m), and only the chords that pass are sampled step by step.
//
// On the real catalog (25,587 objects, 24 hours, 10 km): see bench/bench_screening.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "events/close_approach_search.h"

namespace vastorin {

// One object of a screening: its SGP4 key, the least radius its ephemeris shows (km) and the
// semi-major axis of its elements (km).
struct FilteredObject {
  int64_t sgp4_key;
  double least_radius_km;
  double semi_major_axis_km;
};

class CloseApproachFilter {
 public:
  static constexpr double kSampleStepSeconds = 60.0;
  static constexpr std::size_t kStepsPerSlot = 1;
  static constexpr double kInterpolationBoundKm = 1.0;

  // The span [start, end] (UTC day counts since 1950) the searches cover, and the threshold.
  CloseApproachFilter(double start_ds50_utc, double end_ds50_utc, double distance_threshold_km);

  // Number of slots of the span; `on_slot` (below) is called once per slot done.
  std::size_t slots() const;

  // Where an object may come within the threshold of another: anywhere (nothing bounds it),
  // or inside the windows (none: nowhere).
  struct Near {
    bool anywhere;
    std::vector<events::TimeWindow> windows;
    bool somewhere() const { return anywhere || !windows.empty(); }
    // What the search refines: null for anywhere.
    const std::vector<events::TimeWindow>* restriction() const { return anywhere ? nullptr : &windows; }
  };
  struct Partner {
    uint32_t object;
    Near near;
  };

  // The pairs of objects that may come within the threshold.
  class Pairs {
   public:
    // The objects k > i that may come within the threshold of object i, in increasing order.
    std::vector<Partner> partners_after(uint32_t i) const;

   private:
    friend class CloseApproachFilter;
    std::vector<std::pair<uint64_t, uint32_t>> steps_;  // (i << 32 | k for i < k, step), sorted
    std::vector<double> times_;                         // the samples that bound the steps
    std::vector<char> unbounded_;                       // objects kept with every other
    std::vector<uint32_t> unbounded_list_;
  };

  // The pairs among `objects`; `on_slot` is called once per slot done (from any thread).
  Pairs pairs_among(const std::vector<FilteredObject>& objects, const std::function<void()>& on_slot = {}) const;

  // Where each member may come within the threshold of `primary`.
  std::vector<Near> near_to(const FilteredObject& primary, const std::vector<FilteredObject>& members) const;

 private:
  std::vector<double> sample_times() const;

  double start_;
  double end_;
  double threshold_;
};

}  // namespace vastorin
