#include "bodies/state_array.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace vastorin {

StateArray::StateArray(std::vector<std::size_t> leading_shape, std::vector<std::string> keys)
    : leading_shape_(std::move(leading_shape)), keys_(std::move(keys)) {
  const std::size_t rows =
      std::accumulate(leading_shape_.begin(), leading_shape_.end(), std::size_t{1}, std::multiplies<>());
  values_.assign(rows * kRowWidth, std::numeric_limits<double>::quiet_NaN());
  valid_.assign(rows, 0);
}

void StateArray::set_rows(std::size_t first_row, const saal::PosVelRows& batch) {
  for (std::size_t k = 0; k < batch.codes.size(); ++k) {
    if (batch.codes[k] != 0) continue;
    double* out = values_.data() + (first_row + k) * kRowWidth;
    std::copy_n(batch.position.data() + 3 * k, 3, out);
    std::copy_n(batch.velocity.data() + 3 * k, 3, out + 3);
    valid_[first_row + k] = 1;
  }
}

std::vector<int64_t> StateArray::shape() const {
  std::vector<int64_t> shape(leading_shape_.begin(), leading_shape_.end());
  shape.push_back(static_cast<int64_t>(kRowWidth));
  return shape;
}

bind::DoubleArrayView StateArray::view() const {
  bind::DoubleArrayView view;
  view.data = values_.data();
  for (std::size_t extent : leading_shape_) view.shape.push_back(static_cast<Py_ssize_t>(extent));
  view.shape.push_back(static_cast<Py_ssize_t>(kRowWidth));
  return view;
}

}  // namespace vastorin

using vastorin::StateArray;

VASTORIN_CLASS(StateArray, "StateArray", "vastorin.bodies") {
  using namespace vastorin;
  cls.readonly<"shape", &StateArray::shape>();
  cls.readonly<"valid", &StateArray::valid>();
  cls.readonly<"keys", &StateArray::keys>();
  cls.double_array_buffer<&StateArray::view>();
}
