// States of many times (and many members) in one block of doubles, for users who work in
// numpy: our own extension beside the object API. Each state is a row of six doubles, TEME
// position x, y, z (km) and velocity vx, vy, vz (km/s). A state SGP4 could not give is a row
// of NaN, and `valid` marks every row that holds a state, so a NaN is never taken for one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "binding/bind.h"
#include "saal/sgp4_prop_interface.h"

namespace vastorin {

class StateArray {
 public:
  static constexpr std::size_t kRowWidth = 6;

  // `leading_shape` counts the rows (times, or members by times); every row starts invalid.
  StateArray(std::vector<std::size_t> leading_shape, std::vector<std::string> keys);

  // Fills `count` rows from `first_row` on (row-major over the leading shape) with the SGP4
  // states of `keys` at `ds50_utc`, times varying fastest (count = keys x times); a state SGP4
  // could not give makes its row invalid (NaN). Every row must be filled by fill_sgp4_rows or
  // set_invalid_rows before the array is read: the constructor leaves the values unwritten,
  // so that the threads filling the rows are the first to touch their memory.
  void fill_sgp4_rows(std::size_t first_row, const int64_t* keys, std::size_t key_count,
                      const std::vector<double>& ds50_utc);
  void set_invalid_rows(std::size_t first_row, std::size_t count);

  std::size_t rows() const { return valid_.size(); }
  std::vector<int64_t> shape() const;
  std::vector<bool> valid() const { return {valid_.begin(), valid_.end()}; }
  const std::vector<std::string>& keys() const { return keys_; }
  bind::DoubleArrayView view() const;

 private:
  std::vector<std::size_t> leading_shape_;
  std::vector<std::string> keys_;
  // Values are not initialised on allocation; large blocks are asked for in huge pages, and
  // the last one freed is kept for the next array of about its size (state_array.cpp).
  template <class T>
  struct UnwrittenAllocator {
    using value_type = T;
    UnwrittenAllocator() = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n) noexcept;
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U>
    bool operator==(const UnwrittenAllocator<U>&) const noexcept {
      return true;
    }
  };
  std::vector<double, UnwrittenAllocator<double>> values_;
  std::vector<unsigned char> valid_;
};

}  // namespace vastorin
