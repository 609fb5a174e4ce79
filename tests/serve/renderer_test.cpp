// The notices of a uniform reach the server's reply, also when the reply comes from its cache.
#include "serve/renderer.hpp"

#include <gtest/gtest.h>

#include "support/uniform_fixture.hpp"

namespace orvane::serve {
namespace {

using namespace orvane::testing;

TEST(RendererTest, ARepliedUniformCarriesTheCommandsNotices) {
  UniformFixture fixture;
  MemoryBudget budget(64u << 20);
  Renderer renderer(fixture.DataFile(), fixture / "", 1u << 20, budget);
  UniformQuery query;
  query.id = "fa X";
  query.uniform = "Navy Dress";
  query.medals = "[nosuch][red]x3";
  for (int round = 0; round < 2; ++round) {
    const std::shared_ptr<const Reply> reply = renderer.Make(query);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->notices.fallbackCodes, (std::vector<std::string>{"nosuch"})) << round;
    EXPECT_EQ(reply->notices.countsIgnored, (std::vector<composition::MedalEntry>{{"red", 3}}))
        << round;
  }
}

}  // namespace
}  // namespace orvane::serve
