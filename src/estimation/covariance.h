// A 6 x 6 covariance matrix labelled with the coordinates of its rows and columns.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "enums/covariance_type.h"

namespace vastorin {

class Covariance {
 public:
  // Elements column by column: (i, j) at j * 6 + i. Nothing keeps the matrix symmetric.
  using Matrix = std::array<double, 36>;

  Covariance(const Matrix& column_major, CovarianceType type) : matrix_(column_major), type_(type) {}

  // Internal error "Matrix index out of bounds." for i or j above 5.
  double get_element(uint64_t i, uint64_t j) const;
  void set_element(uint64_t i, uint64_t j, double value);

  // Square roots of the diagonal, in order (not a number for a negative element).
  std::vector<double> sigmas() const;
  CovarianceType covariance_type() const { return type_; }

 private:
  static std::size_t index(uint64_t i, uint64_t j);

  Matrix matrix_;
  CovarianceType type_;
};

}  // namespace vastorin
