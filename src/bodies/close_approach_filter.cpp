#include "bodies/close_approach_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "lib/parallel.h"
#include "saal/sgp4_prop_interface.h"
#include "events/close_approach_search.h"
#include "time/time_span.h"

namespace vastorin {

namespace {

constexpr double kMuKm3PerS2 = 398600.8;
// Allowance for SGP4's accelerations beyond two-body gravity, and for radii below the least
// one the ephemeris shows (see the header).
constexpr double kAccelerationAllowance = 1.25;
constexpr double kRadiusAllowance = 0.9;
// How far a sample's osculating semi-major axis may be from the elements' (J2's short-period
// terms move it by about a thousandth, drag and the Moon over a day by a few hundredths).
constexpr double kOrbitTolerance = 0.25;
// The time tolerance (1e-10 day: under 1 mm at any orbital speed) and rounding.
constexpr double kSlackKm = 1e-3;
// Steps of the coarse first look of one-against-many, and the most grid cells one object's box
// may cover before it is tested against every object instead.
constexpr std::size_t kCoarseStride = 10;
constexpr std::size_t kMostCellsPerBox = 64;
// Slots whose samples one task computes together (one engine call per object and block).
constexpr std::size_t kSlotsPerBlock = 30;
// Finer chords per step of the second look.
constexpr std::size_t kSubsteps = 4;
// Sample strides (in steps, dividing a block) of slow objects, and the chord bound they may reach.
constexpr std::array<std::size_t, 4> kStrides{2, 5, 10, 15};
constexpr double kStrideMarginKm = 7.0;
// The grid spans +-2^20 cells per axis; farther cells are taken as the outermost ones (a
// coarser grid there, which only lets more pairs through).
constexpr int64_t kCellIndexLimit = (int64_t{1} << 20) - 1;

using Vec = std::array<double, 3>;

// Least distance from the origin of the segment from a to b.
double segment_distance_squared(const Vec& a, const Vec& b) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double tau = 0.0;
  if (dd > 0.0) tau = std::clamp(-(a[0] * d[0] + a[1] * d[1] + a[2] * d[2]) / dd, 0.0, 1.0);
  const Vec p{a[0] + tau * d[0], a[1] + tau * d[1], a[2] + tau * d[2]};
  return p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
}

// Half of the pair allowance of an object: its chord bound for steps of `step_seconds` plus
// the interpolation bound. Infinite when nothing bounds its acceleration.
double object_margin_km(const FilteredObject& object, double step_seconds) {
  const double least_radius = kRadiusAllowance * object.least_radius_km;
  if (!(least_radius > 0.0) || !std::isfinite(least_radius)) return std::numeric_limits<double>::infinity();
  const double acceleration = kAccelerationAllowance * kMuKm3PerS2 / (least_radius * least_radius);
  return step_seconds * step_seconds / 8.0 * acceleration + CloseApproachFilter::kInterpolationBoundKm;
}

// Positions of many objects at the sample times of one block, object by object.
class Positions {
 public:
  Positions(std::size_t times, std::size_t objects) : times_(times), data_(times * objects * 3) {}
  Vec at(std::size_t t, std::size_t i) const {
    const double* p = &data_[(i * times_ + t) * 3];
    return {p[0], p[1], p[2]};
  }
  double* of(std::size_t i) { return &data_[i * times_ * 3]; }

 private:
  std::size_t times_;
  std::vector<double> data_;
};

bool finite(const Vec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

Vec row_of(const saal::PosVelRows& rows, std::size_t t) {
  return {rows.position[3 * t], rows.position[3 * t + 1], rows.position[3 * t + 2]};
}

// Whether SGP4 gave entry t of the rows, finite and on the object's orbit: bound, with an
// osculating semi-major axis within kOrbitTolerance of the elements' own.
bool on_orbit(const saal::PosVelRows& rows, std::size_t t, const FilteredObject& object) {
  if (rows.codes[t] != 0) return false;
  const double* p = &rows.position[3 * t];
  const double* v = &rows.velocity[3 * t];
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double energy = 0.5 * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) - kMuKm3PerS2 / r;
  if (!std::isfinite(energy) || !(energy < 0.0)) return false;
  const double semi_major_axis = -kMuKm3PerS2 / (2.0 * energy);
  return std::fabs(semi_major_axis / object.semi_major_axis_km - 1.0) <= kOrbitTolerance;
}

Vec difference(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

struct Box {
  Vec low;
  Vec high;
};

bool overlap(const Box& a, const Box& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (a.high[axis] < b.low[axis] || b.high[axis] < a.low[axis]) return false;
  }
  return true;
}

int64_t cell_index(double x, double cell_km) {
  const double index = std::floor(x / cell_km);
  return static_cast<int64_t>(std::clamp(index, -static_cast<double>(kCellIndexLimit),
                                         static_cast<double>(kCellIndexLimit)));
}

uint64_t cell_key(int64_t ix, int64_t iy, int64_t iz) {
  const auto bits = [](int64_t i) { return static_cast<uint64_t>(i + kCellIndexLimit + 1) & 0x1fffff; };
  return (bits(ix) << 42) | (bits(iy) << 21) | bits(iz);
}

uint64_t mix(uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return key;
}

uint64_t pair_code(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// A step on which a pair may come near: (pair code, index of the step in the span).
using PairStep = std::pair<uint64_t, uint32_t>;

// Appends the steps among [first, last] of a block (whose first step is `offset` in the span)
// on which two objects' lines come within `reach` of each other.
void steps_within(const Positions& positions, uint32_t a, uint32_t b, std::size_t first, std::size_t last,
                  double reach, std::size_t offset, std::vector<PairStep>& steps) {
  const double reach_squared = reach * reach;
  Vec before = difference(positions.at(first, a), positions.at(first, b));
  for (std::size_t t = first + 1; t <= last; ++t) {
    const Vec after = difference(positions.at(t, a), positions.at(t, b));
    if (segment_distance_squared(before, after) < reach_squared)
      steps.emplace_back(pair_code(a, b), static_cast<uint32_t>(offset + t - 1));
    before = after;
  }
}

// The windows of sorted step indices: runs of consecutive steps joined.
std::vector<events::TimeWindow> windows_of(const std::vector<double>& times, const uint32_t* steps, std::size_t count) {
  std::vector<events::TimeWindow> windows;
  for (std::size_t s = 0; s < count; ++s) {
    const double first = times[steps[s]];
    const double last = times[steps[s] + 1];
    if (!windows.empty() && s > 0 && steps[s - 1] + 1 >= steps[s])
      windows.back().last_ds50_utc = last;
    else
      windows.push_back({first, last});
  }
  return windows;
}

// The grid of one task: tests, on the steps [first, last] of a block, the pairs of bounded
// objects whose grown boxes share a cell, and appends the steps on which they may come near.
// Its buffers serve every slot of the task.
class SlotGrid {
 public:
  SlotGrid(const std::vector<char>& bounded, const std::vector<double>& margin, double threshold)
      : bounded_(bounded), margin_(margin), threshold_(threshold), boxes_(bounded.size()) {}

  void screen(const Positions& positions, std::size_t first, std::size_t last, std::size_t offset,
              std::vector<PairStep>& pairs) {
    const std::size_t n = bounded_.size();
    // Boxes grown by each object's share of the pair allowance.
    extents_.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (!bounded_[i]) continue;
      Box& box = boxes_[i];
      box.low = box.high = positions.at(first, i);
      for (std::size_t t = first + 1; t <= last; ++t) {
        const Vec p = positions.at(t, i);
        for (int axis = 0; axis < 3; ++axis) {
          box.low[axis] = std::min(box.low[axis], p[axis]);
          box.high[axis] = std::max(box.high[axis], p[axis]);
        }
      }
      const double grow = margin_[i] + 0.5 * (threshold_ + kSlackKm);
      double extent = 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        box.low[axis] -= grow;
        box.high[axis] += grow;
        extent = std::max(extent, box.high[axis] - box.low[axis]);
      }
      extents_.push_back(extent);
    }
    if (extents_.empty()) return;
    // Cells as large as the median box: most boxes cover at most eight.
    std::nth_element(extents_.begin(), extents_.begin() + static_cast<std::ptrdiff_t>(extents_.size() / 2),
                     extents_.end());
    const double cell = std::max(extents_[extents_.size() / 2], 1.0);

    const auto test_pair = [&](uint32_t a, uint32_t b) {
      const double reach = threshold_ + margin_[a] + margin_[b] + kSlackKm;
      steps_within(positions, a, b, first, last, reach, offset, pairs);
    };

    // Every (cell, object) entry, bucketed by a hash of the cell.
    entries_.clear();
    big_.clear();
    for (uint32_t i = 0; i < n; ++i) {
      if (!bounded_[i]) continue;
      const Box& box = boxes_[i];
      std::array<int64_t, 3> lo{}, hi{};
      std::size_t cells = 1;
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = cell_index(box.low[axis], cell);
        hi[axis] = cell_index(box.high[axis], cell);
        cells *= static_cast<std::size_t>(hi[axis] - lo[axis] + 1);
      }
      if (cells > kMostCellsPerBox) {
        big_.push_back(i);
        continue;
      }
      for (int64_t x = lo[0]; x <= hi[0]; ++x)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
          for (int64_t z = lo[2]; z <= hi[2]; ++z) entries_.push_back({cell_key(x, y, z), i});
    }
    std::size_t buckets = 1;
    while (buckets < 2 * entries_.size()) buckets <<= 1;
    start_.assign(buckets + 1, 0);
    for (Entry& e : entries_) {
      e.bucket = static_cast<uint32_t>(mix(e.cell) & (buckets - 1));
      ++start_[e.bucket + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
    sorted_.resize(entries_.size());
    fill_.assign(start_.begin(), start_.end() - 1);
    for (const Entry& e : entries_) sorted_[fill_[e.bucket]++] = e;
    for (std::size_t b = 0; b < buckets; ++b) {
      for (uint32_t x = start_[b]; x < start_[b + 1]; ++x) {
        const Entry& ex = sorted_[x];
        const Box& bx = boxes_[ex.object];
        for (uint32_t y = x + 1; y < start_[b + 1]; ++y) {
          const Entry& ey = sorted_[y];
          if (ex.cell != ey.cell) continue;
          const Box& by = boxes_[ey.object];
          if (!overlap(bx, by)) continue;
          // Each pair once: in the cell of the lower corner of the boxes' intersection.
          const uint64_t corner = cell_key(cell_index(std::max(bx.low[0], by.low[0]), cell),
                                           cell_index(std::max(bx.low[1], by.low[1]), cell),
                                           cell_index(std::max(bx.low[2], by.low[2]), cell));
          if (corner != ex.cell) continue;
          test_pair(ex.object, ey.object);
        }
      }
    }
    // Boxes too large for the grid meet every other box directly.
    for (uint32_t i : big_) {
      for (uint32_t k = 0; k < n; ++k) {
        if (k == i || !bounded_[k] || !overlap(boxes_[i], boxes_[k])) continue;
        const bool k_big = std::binary_search(big_.begin(), big_.end(), k);
        if (k_big && k < i) continue;
        test_pair(i, k);
      }
    }
  }

 private:
  struct Entry {
    uint64_t cell;
    uint32_t object;
    uint32_t bucket;
  };
  const std::vector<char>& bounded_;
  const std::vector<double>& margin_;
  double threshold_;
  std::vector<Box> boxes_;
  std::vector<double> extents_;
  std::vector<Entry> entries_;
  std::vector<Entry> sorted_;
  std::vector<uint32_t> big_;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> fill_;
};

// The second look at the steps a block's grid let through: both objects sampled kSubsteps
// times finer on the step, with the smaller chord bound of the finer chords; a step whose finer
// lines all stay far enough apart is dropped, and a pair left without steps with it.
void look_closer(std::vector<PairStep>& pairs, std::size_t block_first, const std::vector<double>& block_times,
                 const std::vector<FilteredObject>& objects, const std::vector<int64_t>& keys, const std::vector<double>& fine_margin, double threshold) {
  if (pairs.empty()) return;
  // The (object, step of the block) entries to sample, sorted.
  const auto entry = [&](uint32_t object, uint32_t step) {
    return (static_cast<uint64_t>(object) << 32) | static_cast<uint64_t>(step - block_first);
  };
  std::vector<uint64_t> needed;
  needed.reserve(2 * pairs.size());
  for (const auto& [code, step] : pairs) {
    needed.push_back(entry(static_cast<uint32_t>(code >> 32), step));
    needed.push_back(entry(static_cast<uint32_t>(code), step));
  }
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());

  constexpr std::size_t kPoints = kSubsteps + 1;
  std::vector<double> points(needed.size() * kPoints * 3);
  std::vector<char> sampled(needed.size(), 1);
  std::vector<double> times;
  for (std::size_t first = 0; first < needed.size();) {
    const auto object = static_cast<uint32_t>(needed[first] >> 32);
    std::size_t last = first;
    times.clear();
    for (; last < needed.size() && static_cast<uint32_t>(needed[last] >> 32) == object; ++last) {
      const auto step = static_cast<std::size_t>(needed[last] & 0xffffffffu);
      const double t0 = block_times[step];
      const double t1 = block_times[step + 1];
      for (std::size_t q = 0; q < kPoints; ++q)
        times.push_back(q == kSubsteps ? t1 : t0 + (t1 - t0) * static_cast<double>(q) / kSubsteps);
    }
    const saal::PosVelRows rows = saal::sgp4_pos_vel_at_times(keys[object], times).value_or_internal();
    for (std::size_t e = first; e < last; ++e) {
      for (std::size_t q = 0; q < kPoints; ++q) {
        const std::size_t row = (e - first) * kPoints + q;
        if (!on_orbit(rows, row, objects[object])) sampled[e] = 0;
        std::copy_n(&rows.position[3 * row], 3, &points[(e * kPoints + q) * 3]);
      }
    }
    first = last;
  }

  const auto index_of = [&](uint32_t object, uint32_t step) {
    return static_cast<std::size_t>(std::lower_bound(needed.begin(), needed.end(), entry(object, step)) -
                                    needed.begin());
  };
  const auto point = [&](std::size_t e, std::size_t q) {
    const double* p = &points[(e * kPoints + q) * 3];
    return Vec{p[0], p[1], p[2]};
  };
  std::vector<PairStep> kept;
  for (const auto& pair_step : pairs) {
    const auto a = static_cast<uint32_t>(pair_step.first >> 32);
    const auto b = static_cast<uint32_t>(pair_step.first);
    const std::size_t ea = index_of(a, pair_step.second);
    const std::size_t eb = index_of(b, pair_step.second);
    bool near = !sampled[ea] || !sampled[eb];
    const double reach = threshold + fine_margin[a] + fine_margin[b] + kSlackKm;
    Vec before = difference(point(ea, 0), point(eb, 0));
    for (std::size_t q = 1; q < kPoints && !near; ++q) {
      const Vec after = difference(point(ea, q), point(eb, q));
      near = segment_distance_squared(before, after) < reach * reach;
      before = after;
    }
    if (near) kept.push_back(pair_step);
  }
  pairs = std::move(kept);
}

}  // namespace

CloseApproachFilter::CloseApproachFilter(double start_ds50_utc, double end_ds50_utc, double distance_threshold_km)
    : start_(start_ds50_utc), end_(std::max(start_ds50_utc, end_ds50_utc)), threshold_(distance_threshold_km) {}

std::vector<double> CloseApproachFilter::sample_times() const {
  const double step_days = kSampleStepSeconds * kDaysPerSecond;
  std::vector<double> times;
  for (std::size_t k = 0;; ++k) {
    const double t = start_ + static_cast<double>(k) * step_days;
    if (t >= end_) break;
    times.push_back(t);
  }
  times.push_back(end_);
  if (times.size() == 1) times.push_back(end_);  // an empty span: one step of no length
  return times;
}

std::size_t CloseApproachFilter::slots() const {
  const std::size_t steps = sample_times().size() - 1;
  return (steps + kStepsPerSlot - 1) / kStepsPerSlot;
}

std::vector<CloseApproachFilter::Partner> CloseApproachFilter::Pairs::partners_after(uint32_t i) const {
  std::vector<Partner> partners;
  const auto n = static_cast<uint32_t>(unbounded_.size());
  if (unbounded_[i]) {
    for (uint32_t k = i + 1; k < n; ++k) partners.push_back({k, Near{true, {}}});
    return partners;
  }
  auto step = std::lower_bound(steps_.begin(), steps_.end(), PairStep{static_cast<uint64_t>(i) << 32, 0});
  const auto end = std::lower_bound(step, steps_.end(), PairStep{static_cast<uint64_t>(i + 1) << 32, 0});
  auto unbounded = std::upper_bound(unbounded_list_.begin(), unbounded_list_.end(), i);
  std::vector<uint32_t> indices;
  while (step != end || unbounded != unbounded_list_.end()) {
    const uint32_t flagged = step != end ? static_cast<uint32_t>(step->first) : n;
    const uint32_t kept = unbounded != unbounded_list_.end() ? *unbounded : n;
    if (kept <= flagged) {
      partners.push_back({kept, Near{true, {}}});
      ++unbounded;
      while (step != end && static_cast<uint32_t>(step->first) == kept) ++step;
      continue;
    }
    indices.clear();
    for (; step != end && static_cast<uint32_t>(step->first) == flagged; ++step) indices.push_back(step->second);
    partners.push_back({flagged, Near{false, windows_of(times_, indices.data(), indices.size())}});
  }
  return partners;
}

CloseApproachFilter::Pairs CloseApproachFilter::pairs_among(const std::vector<FilteredObject>& objects,
                                                            const std::function<void()>& on_slot) const {
  const std::size_t n = objects.size();
  Pairs found;
  found.unbounded_.assign(n, 0);
  if (!std::isfinite(threshold_)) {
    found.unbounded_.assign(n, 1);
    for (std::size_t s = 0; on_slot && s < slots(); ++s) on_slot();
    return found;
  }

  const std::vector<double> times = sample_times();
  const std::size_t steps = times.size() - 1;
  const std::size_t slot_count = (steps + kStepsPerSlot - 1) / kStepsPerSlot;
  std::vector<int64_t> keys(n);
  std::vector<double> margin(n);
  std::vector<double> fine_margin(n);
  std::vector<std::size_t> stride(n);
  for (std::size_t i = 0; i < n; ++i) {
    fine_margin[i] = object_margin_km(objects[i], kSampleStepSeconds / static_cast<double>(kSubsteps));
    keys[i] = objects[i].sgp4_key;
    // Slow objects are sampled every few steps: their chords between those samples, read at
    // every step, are lines on each step too, with the bound of the longer chord.
    stride[i] = 1;
    for (std::size_t k : kStrides) {
      if (object_margin_km(objects[i], kSampleStepSeconds * static_cast<double>(k)) <= kStrideMarginKm) stride[i] = k;
    }
    margin[i] = object_margin_km(objects[i], kSampleStepSeconds * static_cast<double>(stride[i]));
  }

  struct BlockResult {
    std::vector<PairStep> pairs;
    std::vector<uint32_t> unbounded;
  };
  const std::size_t block_count = (slot_count + kSlotsPerBlock - 1) / kSlotsPerBlock;
  auto per_block = pool::map_indices<BlockResult>(block_count, [&](std::size_t block) {
    BlockResult result;
    const std::size_t block_first = block * kSlotsPerBlock * kStepsPerSlot;
    const std::size_t block_last = std::min(steps, block_first + kSlotsPerBlock * kStepsPerSlot);
    const std::vector<double> block_times(times.begin() + static_cast<std::ptrdiff_t>(block_first),
                                          times.begin() + static_cast<std::ptrdiff_t>(block_last) + 1);
    Positions positions(block_times.size(), n);
    std::vector<char> bounded(n, 1);
    std::vector<double> sampled_times;
    std::vector<std::size_t> sampled;
    for (std::size_t i = 0; i < n; ++i) {
      sampled.clear();
      for (std::size_t t = 0; t < block_times.size(); t += stride[i]) sampled.push_back(t);
      if (sampled.back() != block_times.size() - 1) sampled.push_back(block_times.size() - 1);
      sampled_times.clear();
      for (std::size_t t : sampled) sampled_times.push_back(block_times[t]);
      const saal::PosVelRows rows = saal::sgp4_pos_vel_at_times(keys[i], sampled_times).value_or_internal();
      double* out = positions.of(i);
      for (std::size_t s = 0; s < sampled.size(); ++s) {
        if (!on_orbit(rows, s, objects[i])) bounded[i] = 0;
        std::copy_n(&rows.position[3 * s], 3, out + 3 * sampled[s]);
        if (s == 0) continue;
        // The chord between two samples, read at the steps between them.
        const std::size_t a = sampled[s - 1];
        const std::size_t b = sampled[s];
        for (std::size_t t = a + 1; t < b; ++t) {
          const double w = static_cast<double>(t - a) / static_cast<double>(b - a);
          for (int axis = 0; axis < 3; ++axis)
            out[3 * t + axis] = (1.0 - w) * rows.position[3 * (s - 1) + axis] + w * rows.position[3 * s + axis];
        }
      }
      if (!std::isfinite(margin[i])) bounded[i] = 0;
      if (!bounded[i]) result.unbounded.push_back(static_cast<uint32_t>(i));
    }
    SlotGrid grid(bounded, margin, threshold_);
    for (std::size_t first = 0; first < block_last - block_first; first += kStepsPerSlot) {
      const std::size_t last = std::min(block_last - block_first, first + kStepsPerSlot);
      grid.screen(positions, first, last, block_first, result.pairs);
      if (on_slot) on_slot();
    }
    std::sort(result.pairs.begin(), result.pairs.end());
    result.pairs.erase(std::unique(result.pairs.begin(), result.pairs.end()), result.pairs.end());
    look_closer(result.pairs, block_first, block_times, objects, keys, fine_margin, threshold_);
    return result;
  });

  std::size_t total = 0;
  for (const auto& block : per_block) total += block.pairs.size();
  found.steps_.reserve(total);
  found.times_ = times;
  for (auto& block : per_block) {
    found.steps_.insert(found.steps_.end(), block.pairs.begin(), block.pairs.end());
    for (uint32_t i : block.unbounded) found.unbounded_[i] = 1;
    block = BlockResult{};
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (found.unbounded_[i]) found.unbounded_list_.push_back(i);
  }
  std::sort(found.steps_.begin(), found.steps_.end());
  found.steps_.erase(std::unique(found.steps_.begin(), found.steps_.end()), found.steps_.end());
  return found;
}

std::vector<CloseApproachFilter::Near> CloseApproachFilter::near_to(const FilteredObject& primary,
                                                                  const std::vector<FilteredObject>& members) const {
  const std::size_t n = members.size();
  const Near anywhere{true, {}};
  if (!std::isfinite(threshold_)) return std::vector<Near>(n, anywhere);
  const std::vector<double> times = sample_times();
  const std::size_t steps = times.size() - 1;
  const auto primary_rows = saal::sgp4_pos_vel_at_times(primary.sgp4_key, times).value_or_internal();
  const double primary_fine = object_margin_km(primary, kSampleStepSeconds);
  const double primary_coarse = object_margin_km(primary, kSampleStepSeconds * kCoarseStride);
  const auto row_at = [](const saal::PosVelRows& rows, std::size_t t) {
    return Vec{rows.position[3 * t], rows.position[3 * t + 1], rows.position[3 * t + 2]};
  };
  bool primary_bounded = std::isfinite(primary_fine);
  for (std::size_t t = 0; t <= steps; ++t) {
    if (!on_orbit(primary_rows, t, primary)) primary_bounded = false;
  }
  if (!primary_bounded) return std::vector<Near>(n, anywhere);

  // The coarse look reads every kCoarseStride-th sample and the last; a coarse step that may
  // come near is looked at sample by sample.
  std::vector<std::size_t> coarse;
  for (std::size_t t = 0; t < steps; t += kCoarseStride) coarse.push_back(t);
  coarse.push_back(steps);
  std::vector<double> coarse_times;
  for (std::size_t t : coarse) coarse_times.push_back(times[t]);

  return pool::map_indices<Near>(n, [&](std::size_t i) -> Near {
    const FilteredObject& member = members[i];
    const double fine = object_margin_km(member, kSampleStepSeconds);
    const double rough = object_margin_km(member, kSampleStepSeconds * kCoarseStride);
    if (!std::isfinite(fine) || !std::isfinite(rough)) return anywhere;
    const auto rows = saal::sgp4_pos_vel_at_times(member.sgp4_key, coarse_times).value_or_internal();
    for (std::size_t c = 0; c < coarse.size(); ++c) {
      if (!on_orbit(rows, c, member)) return anywhere;
    }
    const double rough_reach = threshold_ + primary_coarse + rough + kSlackKm;
    const double fine_reach = threshold_ + primary_fine + fine + kSlackKm;
    std::vector<uint32_t> near_steps;
    for (std::size_t c = 0; c + 1 < coarse.size(); ++c) {
      const Vec before = difference(row_at(primary_rows, coarse[c]), row_at(rows, c));
      const Vec after = difference(row_at(primary_rows, coarse[c + 1]), row_at(rows, c + 1));
      if (!(segment_distance_squared(before, after) < rough_reach * rough_reach)) continue;
      const std::vector<double> fine_times(times.begin() + static_cast<std::ptrdiff_t>(coarse[c]),
                                           times.begin() + static_cast<std::ptrdiff_t>(coarse[c + 1]) + 1);
      const auto fine_rows = saal::sgp4_pos_vel_at_times(member.sgp4_key, fine_times).value_or_internal();
      for (std::size_t t = 0; t < fine_times.size(); ++t) {
        if (!on_orbit(fine_rows, t, member)) return anywhere;
      }
      Vec last = difference(row_at(primary_rows, coarse[c]), row_at(fine_rows, 0));
      for (std::size_t t = 1; t < fine_times.size(); ++t) {
        const Vec next = difference(row_at(primary_rows, coarse[c] + t), row_at(fine_rows, t));
        if (segment_distance_squared(last, next) < fine_reach * fine_reach)
          near_steps.push_back(static_cast<uint32_t>(coarse[c] + t - 1));
        last = next;
      }
    }
    return Near{false, windows_of(times, near_steps.data(), near_steps.size())};
  });
}

}  // namespace vastorin
