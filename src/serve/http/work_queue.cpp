/*
 * Runs jobs on a fixed set of threads, which take them from the front of one deque in the order
 * TryPush added them. One mutex guards the deque and the stop flag.
 */
#include "serve/http/work_queue.hpp"

namespace orvane::serve {

WorkQueue::WorkQueue(unsigned threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() {
  Stop();
}

void WorkQueue::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A joined thread is no longer joinable, so the destructor can call this again after an explicit
  // Stop.
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

bool WorkQueue::TryPush(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= maxWaiting_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool WorkQueue::Full() const {
  const std::lock_guard lock(mutex_);
  return stopping_ || jobs_.size() >= maxWaiting_;
}

std::size_t WorkQueue::Waiting() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

void WorkQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Empty here means stopping: jobs left at a stop are still run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run unlocked, so other workers and TryPush carry on meanwhile.
    job();
  }
}

}  // namespace orvane::serve
