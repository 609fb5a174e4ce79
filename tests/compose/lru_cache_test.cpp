#include "compose/lru_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::compose {
namespace {

// An entry holds as many bytes as its value's text is long.
struct TextSize {
  std::size_t operator()(int, const std::string& value) const { return value.size(); }
};

using Cache = LruCache<int, std::string, TextSize>;

TEST(LruCacheTest, TheLeastRecentlyUsedGoFirstPastTheBudget) {
  Cache cache(10);
  cache.Keep(1, "aaaa");
  cache.Keep(2, "bbbb");
  ASSERT_NE(cache.Find(1), nullptr);  // 1 is now used more recently than 2
  cache.Keep(3, "cccc");              // 12 bytes: 2 goes
  EXPECT_EQ(cache.Find(2), nullptr);
  EXPECT_EQ(*cache.Find(1), "aaaa");
  EXPECT_EQ(*cache.Find(3), "cccc");
  EXPECT_EQ(cache.Bytes(), 8u);

  cache.Keep(1, "a");  // a new value in place of the old
  EXPECT_EQ(*cache.Find(1), "a");
  EXPECT_EQ(cache.Bytes(), 5u);

  cache.Keep(4, std::string(11, 'd'));  // larger than the budget: not kept, nothing pushed out
  EXPECT_EQ(cache.Find(4), nullptr);
  EXPECT_EQ(cache.Bytes(), 5u);
  cache.Keep(1, std::string(11, 'e'));  // nor in place of a value kept before
  EXPECT_EQ(cache.Find(1), nullptr);
  EXPECT_EQ(cache.Bytes(), 4u);

  cache.Keep(5, std::string(10, 'f'));  // the whole budget: everything else goes
  EXPECT_EQ(cache.Find(3), nullptr);
  EXPECT_EQ(cache.Bytes(), 10u);
}

}  // namespace
}  // namespace orvane::compose
