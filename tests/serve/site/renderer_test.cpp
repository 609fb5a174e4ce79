// The notices of a uniform reach the server's reply, also when the reply comes from its cache.
#include "serve/site/renderer.hpp"

#include <gtest/gtest.h>

#include "support/uniform_fixture.hpp"

namespace orvane::serve {
namespace {

using namespace orvane::testing;

// A renderer over the fixture's pictures and `ini`.
struct Served {
  explicit Served(const std::string& ini = kFixtureIni, std::size_t budgetBytes = 64u << 20)
      : fixture(ini), budget(budgetBytes) {}
  UniformFixture fixture;
  MemoryBudget budget;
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
    EXPECT_EQ(reply->notices.countsIgnored, (std::vector<compose::MedalEntry>{{"red", 3}}))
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

// The work is weighed from the uniform's JPEG header before any picture is decoded: what the budget
// cannot hold now is busy, and an enlargement past the picture limit is refused, naming the
// uniform.
TEST(RendererTest, WorkIsWeighedBeforeAnyPictureIsDecoded) {
  std::string ini = kFixtureIni;
  ini.replace(ini.find("va.uniform=fa.jpg"), 17, "va.uniform=huge.jpg");
  Served served(ini, 2u << 20);  // the picture cache's 1 MiB, and 1 MiB for the work
  // A frame header of 5000 x 4000 pixels and nothing more: four times as many is past the limit.
  WriteText(served.fixture / "pics/navy/uniforms/huge.jpg",
            std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x0F\xA0\x13\x88\x03", 12));
  const std::size_t idle = served.budget.Used();

  UniformQuery big = NavyDress("[red]");
  big.png = true;
  big.scale = 4;  // 200 x 150 decoded, then 800 x 600 enlarged and encoded: over 2 MiB
  EXPECT_EQ(served.renderer.Make(big).status, Answer::Status::Busy);

  UniformQuery huge = NavyDress("");
  huge.id = "va X";
  huge.scale = 2;
  const std::shared_ptr<const Reply> refused = served.renderer.Make(huge).reply;
  ASSERT_EQ(refused->status, 422);
  EXPECT_EQ(
      std::string(refused->head.begin(), refused->head.end()),
      "{\"kind\": \"failure\", \"message\": \"The uniform is too large to enlarge 2 times.\", "
      "\"failureKind\": \"tooLarge\", \"picture\": \"pics/navy/uniforms/huge.jpg\"}\n");

  const compose::CacheTally decoded = served.renderer.Files().pictures.Tally();
  EXPECT_EQ(decoded.hits + decoded.misses, 0u);
  EXPECT_EQ(served.budget.Used(), idle);
  big.scale = 1;
  EXPECT_EQ(served.renderer.Make(big).reply->status, 200);
}

}  // namespace
}  // namespace orvane::serve
