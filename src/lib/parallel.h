// Parallel loops on the global pool.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "lib/thread_pool.h"

namespace vastorin::pool {

// Runs task(i) for every i in [0, count) on the global pool and returns when all have ended.
// An exception thrown by a task cancels the tasks not yet started and is rethrown here once
// every running task has stopped. Inside a task it nests: the inner loop joins the same pool.
template <class Task>
void for_each_index(std::size_t count, Task&& task) {
  if (count == 0) return;
  auto loop = [&] {
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, count, 1),
                              [&](const oneapi::tbb::blocked_range<std::size_t>& range) {
                                for (std::size_t i = range.begin(); i != range.end(); ++i) task(i);
                              });
  };
  // From a task of the pool itself, execute runs the loop at once in the same arena.
  global().execute(loop);
}

// One result per index, made by task(i) in parallel and returned in index order, whichever
// thread made it. R must be movable; slots of tasks that did not run stay empty only when an
// exception is rethrown, and are then destroyed with the vector.
template <class R, class Task>
std::vector<R> map_indices(std::size_t count, Task&& task) {
  std::vector<std::optional<R>> slots(count);
  for_each_index(count, [&](std::size_t i) { slots[i].emplace(task(i)); });
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace vastorin::pool
