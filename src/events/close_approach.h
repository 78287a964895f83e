// Close-approach records: one event between two objects, and the events of one screening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "time/epoch.h"

namespace vastorin {

// The instant two objects came nearest within a span, and that least distance (km).
//
// `primary_id` and `secondary_id` are the engine's ephemeris numbers, which are the same for
// every ephemeris of this system; the two text identifiers name the objects themselves: the
// `satellite_id` of the searching (primary) and of the other (secondary) ephemeris.
struct CloseApproach {
  Epoch epoch;
  double distance;
  int32_t primary_id;
  int32_t secondary_id;
  std::string primary_satellite_id;
  std::string secondary_satellite_id;
};

// The close approaches found over [start, end] below a distance threshold (km).
class CloseApproachReport {
 public:
  CloseApproachReport(const Epoch& start, const Epoch& end, double distance_threshold,
                      std::vector<CloseApproach> close_approaches = {})
      : start_(start), end_(end), distance_threshold_(distance_threshold),
        close_approaches_(std::move(close_approaches)) {}

  const Epoch& start() const { return start_; }
  const Epoch& end() const { return end_; }
  double distance_threshold() const { return distance_threshold_; }
  const std::vector<CloseApproach>& close_approaches() const { return close_approaches_; }
  void set_close_approaches(std::vector<CloseApproach> close_approaches) {
    close_approaches_ = std::move(close_approaches);
  }

 private:
  Epoch start_;
  Epoch end_;
  double distance_threshold_;
  std::vector<CloseApproach> close_approaches_;
};

}  // namespace vastorin
