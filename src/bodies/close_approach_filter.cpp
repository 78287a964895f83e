#include "bodies/close_approach_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "lib/parallel.h"
#include "saal/sgp4_prop_interface.h"
#include "time/time_span.h"

namespace vastorin {

namespace {

constexpr double kMuKm3PerS2 = 398600.8;
// Allowance for SGP4's accelerations beyond two-body gravity, and for radii below the least
// one the ephemeris shows (see the header).
constexpr double kAccelerationAllowance = 1.25;
constexpr double kRadiusAllowance = 0.9;
// The time tolerance (1e-10 day: under 1 mm at any orbital speed) and rounding.
constexpr double kSlackKm = 1e-3;
// Steps of the coarse first look of one-against-many, and the most grid cells one object's box
// may cover before it is tested against every object instead.
constexpr std::size_t kCoarseStride = 10;
constexpr std::size_t kMostCellsPerBox = 64;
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

// Positions of many objects at the sample times of one block: position(t, i).
class Positions {
 public:
  Positions(std::size_t times, std::size_t objects) : objects_(objects), data_(times * objects * 3) {}
  Vec at(std::size_t t, std::size_t i) const {
    const double* p = &data_[(t * objects_ + i) * 3];
    return {p[0], p[1], p[2]};
  }
  double* row(std::size_t t) { return &data_[t * objects_ * 3]; }

 private:
  std::size_t objects_;
  std::vector<double> data_;
};

bool finite(const Vec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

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

// Whether two objects' lines come within `reach` of each other on one of the steps
// [first, last] of a block.
bool lines_within(const Positions& positions, std::size_t a, std::size_t b, std::size_t first, std::size_t last,
                  double reach) {
  const double reach_squared = reach * reach;
  Vec before = difference(positions.at(first, a), positions.at(first, b));
  for (std::size_t t = first + 1; t <= last; ++t) {
    const Vec after = difference(positions.at(t, a), positions.at(t, b));
    if (segment_distance_squared(before, after) < reach_squared) return true;
    before = after;
  }
  return false;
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

std::vector<uint32_t> CloseApproachFilter::Pairs::partners_after(uint32_t i) const {
  std::vector<uint32_t> partners;
  const auto n = static_cast<uint32_t>(unbounded_.size());
  if (unbounded_[i]) {
    for (uint32_t k = i + 1; k < n; ++k) partners.push_back(k);
    return partners;
  }
  const auto first = std::lower_bound(codes_.begin(), codes_.end(), static_cast<uint64_t>(i) << 32);
  const auto last = std::lower_bound(first, codes_.end(), static_cast<uint64_t>(i + 1) << 32);
  for (auto code = first; code != last; ++code) partners.push_back(static_cast<uint32_t>(*code));
  const auto later = std::upper_bound(unbounded_list_.begin(), unbounded_list_.end(), i);
  if (later != unbounded_list_.end()) {
    const auto flagged = partners.size();
    partners.insert(partners.end(), later, unbounded_list_.end());
    std::inplace_merge(partners.begin(), partners.begin() + static_cast<std::ptrdiff_t>(flagged), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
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
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = objects[i].sgp4_key;
    margin[i] = object_margin_km(objects[i], kSampleStepSeconds);
  }

  struct SlotResult {
    std::vector<uint64_t> pairs;
    std::vector<uint32_t> unbounded;
  };
  auto per_slot = pool::map_indices<SlotResult>(slot_count, [&](std::size_t slot) {
    SlotResult result;
    const std::size_t first = slot * kStepsPerSlot;
    const std::size_t last = std::min(steps, first + kStepsPerSlot);
    Positions positions(last - first + 1, n);
    std::vector<char> bounded(n, 1);
    for (std::size_t t = first; t <= last; ++t) {
      const saal::PosVelRows rows = saal::sgp4_pos_vel_of_keys(keys, times[t]).value_or_internal();
      std::copy(rows.position.begin(), rows.position.end(), positions.row(t - first));
      for (std::size_t i = 0; i < n; ++i) {
        if (rows.codes[i] != 0 || !finite(positions.at(t - first, i))) bounded[i] = 0;
      }
    }
    // Boxes grown by each object's share of the pair allowance.
    std::vector<Box> boxes(n);
    std::vector<double> extents;
    extents.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (bounded[i] && !std::isfinite(margin[i])) bounded[i] = 0;
      if (!bounded[i]) {
        result.unbounded.push_back(static_cast<uint32_t>(i));
        continue;
      }
      Box& box = boxes[i];
      box.low = box.high = positions.at(0, i);
      for (std::size_t t = 1; t <= last - first; ++t) {
        const Vec p = positions.at(t, i);
        for (int axis = 0; axis < 3; ++axis) {
          box.low[axis] = std::min(box.low[axis], p[axis]);
          box.high[axis] = std::max(box.high[axis], p[axis]);
        }
      }
      const double grow = margin[i] + 0.5 * (threshold_ + kSlackKm);
      double extent = 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        box.low[axis] -= grow;
        box.high[axis] += grow;
        extent = std::max(extent, box.high[axis] - box.low[axis]);
      }
      extents.push_back(extent);
    }
    if (extents.empty()) return result;
    // Cells as large as the median box: most boxes cover at most eight.
    std::nth_element(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2),
                     extents.end());
    const double cell = std::max(extents[extents.size() / 2], 1.0);

    const auto test_pair = [&](uint32_t a, uint32_t b) {
      if (!overlap(boxes[a], boxes[b])) return;
      const double reach = threshold_ + margin[a] + margin[b] + kSlackKm;
      if (lines_within(positions, a, b, 0, last - first, reach)) result.pairs.push_back(pair_code(a, b));
    };

    // Every (cell, object) entry, bucketed by a hash of the cell.
    struct Entry {
      uint64_t cell;
      uint32_t object;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> big;
    for (uint32_t i = 0; i < n; ++i) {
      if (!bounded[i]) continue;
      const Box& box = boxes[i];
      std::array<int64_t, 3> lo{}, hi{};
      std::size_t cells = 1;
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = cell_index(box.low[axis], cell);
        hi[axis] = cell_index(box.high[axis], cell);
        cells *= static_cast<std::size_t>(hi[axis] - lo[axis] + 1);
      }
      if (cells > kMostCellsPerBox) {
        big.push_back(i);
        continue;
      }
      for (int64_t x = lo[0]; x <= hi[0]; ++x)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
          for (int64_t z = lo[2]; z <= hi[2]; ++z) entries.push_back({cell_key(x, y, z), i});
    }
    std::size_t buckets = 1;
    while (buckets < 2 * entries.size()) buckets <<= 1;
    std::vector<uint32_t> start(buckets + 1, 0);
    for (const Entry& e : entries) ++start[(mix(e.cell) & (buckets - 1)) + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<Entry> sorted(entries.size());
    {
      std::vector<uint32_t> fill(start.begin(), start.end() - 1);
      for (const Entry& e : entries) sorted[fill[mix(e.cell) & (buckets - 1)]++] = e;
    }
    for (std::size_t b = 0; b < buckets; ++b) {
      for (uint32_t x = start[b]; x < start[b + 1]; ++x) {
        for (uint32_t y = x + 1; y < start[b + 1]; ++y) {
          const Entry& ex = sorted[x];
          const Entry& ey = sorted[y];
          if (ex.cell != ey.cell) continue;
          // Each pair once: in the cell of the lower corner of the boxes' intersection.
          const Box& bx = boxes[ex.object];
          const Box& by = boxes[ey.object];
          const uint64_t corner = cell_key(cell_index(std::max(bx.low[0], by.low[0]), cell),
                                           cell_index(std::max(bx.low[1], by.low[1]), cell),
                                           cell_index(std::max(bx.low[2], by.low[2]), cell));
          if (corner != ex.cell) continue;
          test_pair(ex.object, ey.object);
        }
      }
    }
    // Boxes too large for the grid meet every other box directly.
    std::vector<char> is_big(n, 0);
    for (uint32_t i : big) is_big[i] = 1;
    for (uint32_t i : big) {
      for (uint32_t k = 0; k < n; ++k) {
        if (k == i || !bounded[k] || (is_big[k] && k < i)) continue;
        test_pair(i, k);
      }
    }
    std::sort(result.pairs.begin(), result.pairs.end());
    result.pairs.erase(std::unique(result.pairs.begin(), result.pairs.end()), result.pairs.end());
    if (on_slot) on_slot();
    return result;
  });

  std::size_t total = 0;
  for (const auto& slot : per_slot) total += slot.pairs.size();
  found.codes_.reserve(total);
  for (auto& slot : per_slot) {
    found.codes_.insert(found.codes_.end(), slot.pairs.begin(), slot.pairs.end());
    for (uint32_t i : slot.unbounded) found.unbounded_[i] = 1;
    slot = SlotResult{};
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (found.unbounded_[i]) found.unbounded_list_.push_back(i);
  }
  std::sort(found.codes_.begin(), found.codes_.end());
  found.codes_.erase(std::unique(found.codes_.begin(), found.codes_.end()), found.codes_.end());
  return found;
}

std::vector<bool> CloseApproachFilter::near_to(const FilteredObject& primary,
                                               const std::vector<FilteredObject>& members) const {
  const std::size_t n = members.size();
  if (!std::isfinite(threshold_)) return std::vector<bool>(n, true);
  const std::vector<double> times = sample_times();
  const std::size_t steps = times.size() - 1;
  const auto primary_rows = saal::sgp4_pos_vel_at_times(primary.sgp4_key, times).value_or_internal();
  const double primary_fine = object_margin_km(primary, kSampleStepSeconds);
  const double primary_coarse = object_margin_km(primary, kSampleStepSeconds * kCoarseStride);
  bool primary_bounded = std::isfinite(primary_fine);
  for (std::size_t t = 0; t <= steps; ++t) {
    if (primary_rows.codes[t] != 0 ||
        !finite({primary_rows.position[3 * t], primary_rows.position[3 * t + 1], primary_rows.position[3 * t + 2]}))
      primary_bounded = false;
  }
  if (!primary_bounded) return std::vector<bool>(n, true);
  const auto primary_at = [&](std::size_t t) {
    return Vec{primary_rows.position[3 * t], primary_rows.position[3 * t + 1], primary_rows.position[3 * t + 2]};
  };

  // The coarse look reads every kCoarseStride-th sample and the last; a coarse step that may
  // come near is looked at sample by sample.
  std::vector<std::size_t> coarse;
  for (std::size_t t = 0; t < steps; t += kCoarseStride) coarse.push_back(t);
  coarse.push_back(steps);
  std::vector<double> coarse_times;
  for (std::size_t t : coarse) coarse_times.push_back(times[t]);

  auto near = pool::map_indices<char>(n, [&](std::size_t i) -> char {
    const FilteredObject& member = members[i];
    const double fine = object_margin_km(member, kSampleStepSeconds);
    const double rough = object_margin_km(member, kSampleStepSeconds * kCoarseStride);
    if (!std::isfinite(fine) || !std::isfinite(rough)) return 1;
    const auto rows = saal::sgp4_pos_vel_at_times(member.sgp4_key, coarse_times).value_or_internal();
    const auto member_at = [&](const saal::PosVelRows& r, std::size_t t) {
      return Vec{r.position[3 * t], r.position[3 * t + 1], r.position[3 * t + 2]};
    };
    for (std::size_t c = 0; c < coarse.size(); ++c) {
      if (rows.codes[c] != 0 || !finite(member_at(rows, c))) return 1;
    }
    const double rough_reach = threshold_ + primary_coarse + rough + kSlackKm;
    const double fine_reach = threshold_ + primary_fine + fine + kSlackKm;
    for (std::size_t c = 0; c + 1 < coarse.size(); ++c) {
      const Vec before = difference(primary_at(coarse[c]), member_at(rows, c));
      const Vec after = difference(primary_at(coarse[c + 1]), member_at(rows, c + 1));
      if (!(segment_distance_squared(before, after) < rough_reach * rough_reach)) continue;
      std::vector<double> fine_times(times.begin() + static_cast<std::ptrdiff_t>(coarse[c]),
                                     times.begin() + static_cast<std::ptrdiff_t>(coarse[c + 1]) + 1);
      const auto fine_rows = saal::sgp4_pos_vel_at_times(member.sgp4_key, fine_times).value_or_internal();
      for (std::size_t t = 0; t < fine_times.size(); ++t) {
        if (fine_rows.codes[t] != 0 || !finite(member_at(fine_rows, t))) return 1;
      }
      Vec last = difference(primary_at(coarse[c]), member_at(fine_rows, 0));
      for (std::size_t t = 1; t < fine_times.size(); ++t) {
        const Vec next = difference(primary_at(coarse[c] + t), member_at(fine_rows, t));
        if (segment_distance_squared(last, next) < fine_reach * fine_reach) return 1;
        last = next;
      }
    }
    return 0;
  });
  return std::vector<bool>(near.begin(), near.end());
}

}  // namespace vastorin
