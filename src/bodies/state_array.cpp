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

void StateArray::set_row(std::size_t row, const std::optional<CartesianState>& state) {
  if (!state) return;
  double* out = values_.data() + row * kRowWidth;
  const CartesianVector& position = state->position();
  const CartesianVector& velocity = state->velocity();
  const double row_values[kRowWidth] = {position.x(), position.y(), position.z(),
                                        velocity.x(), velocity.y(), velocity.z()};
  std::copy(row_values, row_values + kRowWidth, out);
  valid_[row] = 1;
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
