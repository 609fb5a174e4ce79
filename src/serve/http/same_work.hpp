// Identical work done once: while the work of a key is queued or running, the requests of that key
// wait for its answer instead of doing it again. Work runs on the worker threads in the order it
// came, and work that waited too long is refused rather than begun.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "serve/http/answer.hpp"
#include "serve/http/work_queue.hpp"

namespace orvane::serve {

class SameWork {
 public:
  // Told the answer of the work, on a worker thread: Ready, Busy or Fault.
  using Done = std::function<void(const Answer&)>;

  // Work that waited `patience` for a worker is answered Busy: its client, or the proxy in front,
  // is about to give up on it.
  SameWork(WorkQueue& workers, std::chrono::milliseconds patience)
      : workers_(workers), patience_(patience) {}

  // Runs `work` and tells `done` its answer, or tells `done` the answer of the same work in flight
  // (an empty `sameAs` is the same as nothing else). When the workers can take no more, `done` is
  // told Busy at once, before this returns.
  void Run(const std::string& sameAs, Work work, Done done);

  // Requests that waited for the same work in flight instead of doing it again.
  std::uint64_t Merged() const { return merged_.load(); }

 private:
  // Tells everyone waiting for the work of `sameAs` its answer, and forgets the work.
  void Answered(const std::string& sameAs, const Answer& made);

  WorkQueue& workers_;
  const std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Done>> waiting_;  // by sameAs, while in flight
  std::atomic<std::uint64_t> merged_{0};
};

}  // namespace orvane::serve
