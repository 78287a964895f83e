/*
 * Gives checked element access and per-axis standard deviations for the 6 x 6 column-major
 * covariance matrix, and exposes them to Python through the binding layer.
 */
#include "estimation/covariance.h"

#include <cmath>

#include "binding/bind.h"
#include "exceptions/error.h"

namespace vastorin {

namespace {
constexpr uint64_t kDimension = 6;
}  // namespace

std::size_t Covariance::index(uint64_t i, uint64_t j) {
  if (i >= kDimension || j >= kDimension) throw InternalError("Matrix index out of bounds.");
  // The bounds check comes before the product, so no out-of-range offset reaches the array; for
  // example, (2, 1) maps to 1 * 6 + 2 = 8.
  return static_cast<std::size_t>(j * kDimension + i);
}

double Covariance::get_element(uint64_t i, uint64_t j) const { return matrix_[index(i, j)]; }

void Covariance::set_element(uint64_t i, uint64_t j, double value) { matrix_[index(i, j)] = value; }

std::vector<double> Covariance::sigmas() const {
  std::vector<double> out;
  for (uint64_t k = 0; k < kDimension; ++k) out.push_back(std::sqrt(matrix_[index(k, k)]));
  return out;
}

}  // namespace vastorin

using vastorin::Covariance;

VASTORIN_CLASS(Covariance, "Covariance", "vastorin.estimation") {
  cls.method<"get_element(i, j)", &Covariance::get_element>();
  cls.method<"set_element(i, j, value)", &Covariance::set_element>();
  cls.readonly<"sigmas", &Covariance::sigmas>();
  cls.readonly<"covariance_type", &Covariance::covariance_type>();
}
