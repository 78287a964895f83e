// Progress of a long parallel operation, reported to the caller while the pool works.
//
// The calling thread holds the interpreter lock for the whole operation and takes part in the
// pool's work (it is the arena's reserved slot), so it is the thread that reports: every task
// counts what it finished with advance(), and when the calling thread itself advances and at
// least the interval has passed since its last report, it calls report(done, total) there.
// Worker threads only count. A report that throws (a Python exception, for instance) cancels
// the tasks not yet started, and the exception reaches the caller as any task's would.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace vastorin::pool {

class Progress {
 public:
  using Report = std::function<void(std::size_t done, std::size_t total)>;

  // At most this often: a few reports a second.
  static constexpr std::chrono::milliseconds kInterval{250};

  // Without a report function every call is a no-op.
  Progress(std::size_t total, Report report)
      : total_(total), report_(std::move(report)), caller_(std::this_thread::get_id()),
        last_(std::chrono::steady_clock::now()) {}

  void advance(std::size_t amount) {
    if (!report_) return;
    const std::size_t done = done_.fetch_add(amount, std::memory_order_relaxed) + amount;
    if (std::this_thread::get_id() != caller_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval) return;
    last_ = now;
    report_(done, total_);
  }

  // The last report, total of total, on the calling thread once the work is done.
  void finish() {
    if (report_) report_(total_, total_);
  }

 private:
  std::size_t total_;
  Report report_;
  std::thread::id caller_;
  std::atomic<std::size_t> done_{0};
  std::chrono::steady_clock::time_point last_;  // read and written by the calling thread only
};

}  // namespace vastorin::pool
