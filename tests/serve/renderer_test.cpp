// The notices of a uniform reach the server's reply, also when the reply comes from its cache.
#include "serve/renderer.hpp"

#include <gtest/gtest.h>

#include "support/uniform_fixture.hpp"

namespace orvane::serve {
namespace {

using namespace orvane::testing;

// A renderer over the fixture's pictures and `ini`.
struct Served {
  explicit Served(const std::string& ini = kFixtureIni) : fixture(ini) {}
  UniformFixture fixture;
  MemoryBudget budget{64u << 20};
  Renderer renderer{fixture.DataFile(), fixture / "", 1u << 20, budget};
};

UniformQuery NavyDress(std::string medals, bool showAll = false) {
  UniformQuery query;
  query.id = "fa X";
  query.uniform = "Navy Dress";
  query.medals = std::move(medals);
  query.showAll = showAll;
  return query;
}

TEST(RendererTest, ARepliedUniformCarriesTheCommandsNotices) {
  Served served;
  Renderer& renderer = served.renderer;
  const UniformQuery query = NavyDress("[nosuch][red]x3");
  for (int round = 0; round < 2; ++round) {
    const std::shared_ptr<const Reply> reply = renderer.Make(query).reply;
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->notices.fallbackCodes, (std::vector<std::string>{"nosuch"})) << round;
    EXPECT_EQ(reply->notices.countsIgnored, (std::vector<composition::MedalEntry>{{"red", 3}}))
        << round;
  }
}

// A number of the data file that does not convert is no fault of the form, even when the medal
// list would fail too: only failures of the list itself name it.
TEST(RendererTest, AFailureNamesTheMedalListOnlyWhenTheListFailed) {
  std::string ini = kFixtureIni;
  ini.replace(ini.find("fa.riptop=10"), 12, "fa.riptop=zz");
  Served served(ini);
  const std::shared_ptr<const Reply> reply =
      served.renderer.Make(NavyDress("[red]x2 ", true)).reply;
  ASSERT_EQ(reply->status, 422);
  EXPECT_EQ(std::string(reply->head.begin(), reply->head.end()),
            "{\"kind\": \"failure\", \"message\": \"'zz' is not a valid integer value.\", "
            "\"failureKind\": \"conversion\"}\n");
}

}  // namespace
}  // namespace orvane::serve
