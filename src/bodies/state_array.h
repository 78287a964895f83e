// States of many times (and many members) in one block of doubles, for users who work in
// numpy: our own extension beside the object API. Each state is a row of six doubles, TEME
// position x, y, z (km) and velocity vx, vy, vz (km/s). A state SGP4 could not give is a row
// of NaN, and `valid` marks every row that holds a state, so a NaN is never taken for one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "binding/bind.h"
#include "saal/sgp4_prop_interface.h"

namespace vastorin {

class StateArray {
 public:
  static constexpr std::size_t kRowWidth = 6;

  // `leading_shape` counts the rows (times, or members by times); every row starts invalid.
  StateArray(std::vector<std::size_t> leading_shape, std::vector<std::string> keys);

  // Fills the rows from `first_row` on (row-major over the leading shape) from a batch of the
  // engine, one row per entry; an entry with an SGP4 code leaves its row invalid.
  void set_rows(std::size_t first_row, const saal::PosVelRows& batch);

  std::size_t rows() const { return valid_.size(); }
  std::vector<int64_t> shape() const;
  std::vector<bool> valid() const { return {valid_.begin(), valid_.end()}; }
  const std::vector<std::string>& keys() const { return keys_; }
  bind::DoubleArrayView view() const;

 private:
  std::vector<std::size_t> leading_shape_;
  std::vector<std::string> keys_;
  std::vector<double> values_;
  std::vector<unsigned char> valid_;
};

}  // namespace vastorin
