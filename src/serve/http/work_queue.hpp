// Threads that do the slow part of requests (composing, encoding), so that the network threads
// only move bytes. The queue is bounded: what does not fit is refused, for the caller to answer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::serve {

class WorkQueue {
 public:
  // `threads` workers; at most `maxWaiting` jobs wait for one.
  WorkQueue(unsigned threads, std::size_t maxWaiting);
  // Stops.
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // False, and the job is not taken, when the queue is full or stopped. Jobs must not throw.
  bool TryPush(std::function<void()> job);
  // Takes no more jobs, runs those still waiting and returns when the workers are gone: no job
  // runs after it.
  void Stop();
  // Whether TryPush would refuse now.
  bool Full() const;
  // Jobs waiting for a worker.
  std::size_t Waiting() const;

 private:
  void Work();

  const std::size_t maxWaiting_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orvane::serve
