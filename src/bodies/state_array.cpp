#include "bodies/state_array.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <utility>

#include <sys/mman.h>

namespace vastorin {

namespace {

// Blocks of this size or more go in 2 MiB pages where the system offers them: a members by
// times array of a catalog is hundreds of megabytes, and faulting it in 4 KiB at a time
// costs more than filling it.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeBlock = 4 * kHugePage;

std::size_t rounded_to_huge_pages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The last large block freed, kept for the next array of about its size. Memory fresh from
// the system is zeroed page by page when first written, which costs a tenth of filling a
// catalog's array with states; a kept block is written without that. Its pages are given
// back lazily (MADV_FREE): the system takes them when it needs memory, and a page it took
// comes back zeroed on the next write. Only one block is kept, and only for an array that
// needs at least half of it.
class KeptBlock {
 public:
  void* take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (block_ == nullptr || bytes > bytes_ || 2 * bytes < bytes_) return nullptr;
    return std::exchange(block_, nullptr);
  }
  void keep(void* block, std::size_t bytes) {
#ifdef MADV_FREE
    madvise(block, bytes, MADV_FREE);  // advice only: without it the pages stay as they are
#endif
    void* dropped = block;
    {
      std::lock_guard lock(mutex_);
      std::swap(dropped, block_);
      bytes_ = bytes;
    }
    std::free(dropped);
  }

 private:
  std::mutex mutex_;
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
};

// Never destroyed: an array may be freed while static destructors run at exit.
KeptBlock& kept_block() {
  static auto* kept = new KeptBlock();
  return *kept;
}

}  // namespace

template <class T>
T* StateArray::UnwrittenAllocator<T>::allocate(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kHugeBlock) return static_cast<T*>(::operator new(bytes));
  if (void* kept = kept_block().take(rounded_to_huge_pages(bytes))) return static_cast<T*>(kept);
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
    kept_block().keep(p, rounded_to_huge_pages(n * sizeof(T)));
}

template struct StateArray::UnwrittenAllocator<double>;

StateArray::StateArray(std::vector<std::size_t> leading_shape, std::vector<std::string> keys)
    : leading_shape_(std::move(leading_shape)), keys_(std::move(keys)) {
  const std::size_t rows =
      std::accumulate(leading_shape_.begin(), leading_shape_.end(), std::size_t{1}, std::multiplies<>());
  values_.resize(rows * kRowWidth);
  valid_.assign(rows, 0);
}

void StateArray::fill_sgp4_rows(std::size_t first_row, const int64_t* keys, std::size_t key_count,
                                const std::vector<double>& ds50_utc) {
  const std::size_t count = key_count * ds50_utc.size();
  thread_local std::vector<int> codes;
  codes.resize(count);
  saal::sgp4_state_grid_into(keys, key_count, ds50_utc, values_.data() + first_row * kRowWidth, codes.data())
      .internal_if_failed();
  for (std::size_t k = 0; k < count; ++k) {
    const bool valid = codes[k] == 0;
    valid_[first_row + k] = valid ? 1 : 0;
    if (!valid) set_invalid_rows(first_row + k, 1);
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
