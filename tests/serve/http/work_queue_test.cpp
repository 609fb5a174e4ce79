// The work queue's stop: what waits is done, nothing is taken after it.
#include "serve/http/work_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace orvane::serve {
namespace {

TEST(WorkQueueTest, StopRunsWhatWaitsAndRefusesWhatComesAfter) {
  WorkQueue queue(1, 8);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done{0};
  ASSERT_TRUE(queue.TryPush([released, &done] {
    released.wait();
    ++done;
  }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.TryPush([&done] { ++done; }));
  release.set_value();
  queue.Stop();
  EXPECT_EQ(done.load(), 4);
  EXPECT_TRUE(queue.Full());
  EXPECT_FALSE(queue.TryPush([&done] { ++done; }));
  queue.Stop();  // again, as its destructor does
  EXPECT_EQ(done.load(), 4);
}

}  // namespace
}  // namespace orvane::serve
