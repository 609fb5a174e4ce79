// The time spent on one kind of work, for the metrics: how often it was done and how long it took
// in all. Counted from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvane::serve {

class TimeTally {
 public:
  void Add(std::chrono::steady_clock::duration took) {
    nanoseconds_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
    ++count_;
  }
  std::uint64_t Count() const { return count_.load(); }
  double Seconds() const { return static_cast<double>(nanoseconds_.load()) / 1e9; }

 private:
  std::atomic<std::uint64_t> count_{0}, nanoseconds_{0};
};

}  // namespace orvane::serve
