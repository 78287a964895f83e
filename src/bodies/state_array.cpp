#include "bodies/state_array.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <functional>
#include <limits>
#include <numeric>

namespace vastorin {

namespace {

// Blocks of this size or more go in 2 MiB pages where the system offers them: a members by
// times array of a catalog is hundreds of megabytes, and faulting it in 4 KiB at a time
// costs more than filling it.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeBlock = 4 * kHugePage;

std::size_t rounded_to_huge_pages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

template <class T>
T* StateArray::UnwrittenAllocator<T>::allocate(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kHugeBlock) return static_cast<T*>(::operator new(bytes));
  void* block = std::aligned_alloc(kHugePage, rounded_to_huge_pages(bytes));
  if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(block, rounded_to_huge_pages(bytes), MADV_HUGEPAGE);  // advice only: failure is harmless
#endif
  return static_cast<T*>(block);
}

template <class T>
void StateArray::UnwrittenAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
  if (n * sizeof(T) < kHugeBlock)
    ::operator delete(p);
  else
    std::free(p);
}

template struct StateArray::UnwrittenAllocator<double>;

StateArray::StateArray(std::vector<std::size_t> leading_shape, std::vector<std::string> keys)
    : leading_shape_(std::move(leading_shape)), keys_(std::move(keys)) {
  const std::size_t rows =
      std::accumulate(leading_shape_.begin(), leading_shape_.end(), std::size_t{1}, std::multiplies<>());
  values_.resize(rows * kRowWidth);
  valid_.assign(rows, 0);
}

void StateArray::set_rows(std::size_t first_row, const saal::PosVelRows& batch) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double* position = batch.position.data();
  const double* velocity = batch.velocity.data();
  double* out = values_.data() + first_row * kRowWidth;
  for (std::size_t k = 0; k < batch.codes.size(); ++k, out += kRowWidth) {
    const bool valid = batch.codes[k] == 0;
    for (int j = 0; j < 3; ++j) {
      out[j] = valid ? position[3 * k + j] : kNaN;
      out[3 + j] = valid ? velocity[3 * k + j] : kNaN;
    }
    valid_[first_row + k] = valid ? 1 : 0;
  }
}

void StateArray::set_invalid_rows(std::size_t first_row, std::size_t count) {
  std::fill_n(values_.data() + first_row * kRowWidth, count * kRowWidth, std::numeric_limits<double>::quiet_NaN());
  std::fill_n(valid_.data() + first_row, count, 0);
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
