// The notices of a uniform reach the server's reply, also when the reply comes from its cache.
#include "serve/site/renderer.hpp"

#include <gtest/gtest.h>

#include "serve/site/club_lists.hpp"
#include "serve/site/notices_header.hpp"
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

// The notices a reply tells, in its header; empty for none.
std::string NoticesOf(const Reply& reply) {
  for (const auto& [name, value] : reply.headers) {
    if (name == "Orvane-Notices") return value;
  }
  return "";
}

TEST(RendererTest, ARepliedUniformCarriesTheCommandsNotices) {
  Served served;
  Renderer& renderer = served.renderer;
  const UniformQuery query = NavyDress("[nosuch][red]x3");
  compose::Notices told;
  told.fallbackCodes = {"nosuch"};
  told.countsIgnored = {{"red", 3}};
  for (int round = 0; round < 2; ++round) {
    const std::shared_ptr<const Reply> reply = renderer.Make(query).reply;
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(NoticesOf(*reply), NoticesHeader(told)) << round;
  }
  EXPECT_EQ(renderer.Replies().hits, 1u);  // the second from the cache
}

// Two requests that both missed the cache, the second too late to wait for the first's work: the
// second takes the reply the first kept instead of composing the uniform again.
TEST(RendererTest, WorkThatFinishedMeanwhileIsNotDoneAgain) {
  Served served;
  Renderer& renderer = served.renderer;
  const UniformQuery query = NavyDress("[red]");
  const Answer first = renderer.Uniform(query);
  const Answer second = renderer.Uniform(query);
  ASSERT_EQ(first.status, Answer::Status::Later);
  ASSERT_EQ(second.status, Answer::Status::Later);
  const std::shared_ptr<const Reply> made = first.work().reply;
  ASSERT_EQ(made->status, 200);
  EXPECT_EQ(second.work().reply, made);
  EXPECT_EQ(renderer.CompositionTime().Count(), 1u);
  EXPECT_EQ(renderer.Replies().misses, 2u);
  EXPECT_EQ(renderer.Replies().hits, 0u);
}

// A uniform is drawn from the name the list gives it, also when an edit of the data file gives the
// name to another entry: names that the web shows the same are told apart by number.
TEST(RendererTest, AUniformIsDrawnByTheNameTheListGivesItAfterEachEdit) {
  const std::string latin1 = "\xd6land", utf8 = "\xc3\x96land";
  const auto withTypes = [](const std::string& types) {
    std::string ini = kFixtureIni;
    const std::string section = "[UniformTypes]\n";
    return ini.insert(ini.find(section) + section.size(), types);
  };
  Served served(withTypes(latin1 + "=navy\n"));
  const ClubLists lists(served.renderer.Files());
  UniformQuery query = NavyDress("");
  struct Listed {
    std::string types, shown;
  };
  for (const Listed& c : {Listed{latin1 + "=navy\n", utf8},
                          Listed{latin1 + "=nosuch\n" + utf8 + "=navy\n", utf8 + " (2)"}}) {
    WriteText(served.fixture.DataFile(), withTypes(c.types));
    const std::shared_ptr<const Reply> list = lists.Uniforms().reply;
    EXPECT_NE(std::string(list->head.begin(), list->head.end()).find("\"" + c.shown + "\""),
              std::string::npos)
        << c.shown;
    query.uniform = c.shown;
    EXPECT_EQ(served.renderer.Make(query).reply->status, 200) << c.shown;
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

// The header a reply sends, or nothing.
std::optional<std::string> HeaderOf(const Reply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string BodyText(const Reply& reply) {
  return std::string(reply.head.begin(), reply.head.end());
}

// Without a data file to compose from, the server says so, and no member's inputs are blamed.
TEST(RendererTest, WithoutAGoodDataFileNoPictureIsComposed) {
  Served served("");
  const Answer answer = served.renderer.Uniform(NavyDress(""));
  ASSERT_EQ(answer.status, Answer::Status::Ready);
  EXPECT_EQ(answer.reply->status, 503);
  EXPECT_EQ(HeaderOf(*answer.reply, "Retry-After"), std::nullopt);
  EXPECT_EQ(HeaderOf(*answer.reply, "Cache-Control"), "no-store");
  EXPECT_EQ(BodyText(*answer.reply),
            "{\"kind\": \"failure\", \"message\": \"The server has no data file to compose "
            "from: it is empty\", \"failureKind\": \"dataFile\"}\n");
}

// A saved data file with which no uniform composes leaves the pictures as they were, tags and all;
// one with bad inputs for some uniforms is taken, and those get the window's message.
TEST(RendererTest, ADataFileWithWhichNoUniformComposesIsNotTaken) {
  Served served;
  const std::shared_ptr<const Reply> before = served.renderer.Make(NavyDress("[red]")).reply;
  ASSERT_EQ(before->status, 200);
  std::string ini = kFixtureIni;
  ini.replace(ini.find("fa.uniform=fa.jpg"), 17, "fa.uniform=gone.jpg");
  ini.replace(ini.find("va.uniform=fa.jpg"), 17, "va.uniform=gone.jpg");
  WriteText(served.fixture.DataFile(), ini + "; saved again\n");
  const std::shared_ptr<const Reply> after = served.renderer.Make(NavyDress("[red]")).reply;
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->etag, before->etag);
  EXPECT_FALSE(served.renderer.Files().data.State().taken);
  EXPECT_EQ(served.renderer.Files().data.State().reason,
            "no uniform composes (Navy Dress: the picture pics/navy/uniforms/gone.jpg is missing "
            "or not JPEG)");

  ini = kFixtureIni;
  ini.replace(ini.find("va.uniform=fa.jpg"), 17, "va.uniform=gone.jpg");
  WriteText(served.fixture.DataFile(), ini);
  UniformQuery broken = NavyDress("");
  broken.uniform = "Nothing";
  const std::shared_ptr<const Reply> refused = served.renderer.Make(broken).reply;
  EXPECT_TRUE(served.renderer.Files().data.State().taken);
  ASSERT_EQ(refused->status, 422);
  EXPECT_EQ(BodyText(*refused),
            "{\"kind\": \"error\", \"message\": \"Error in Division Type\", \"field\": "
            "\"uniform\"}\n");
}

// What the whole budget could never hold is refused for good, without Retry-After, and counted;
// what it could hold once other work is done is busy.
TEST(RendererTest, APictureTheWholeBudgetCannotHoldIsRefusedForGood) {
  // The decoded 200 x 150 uniform and its copy: 180,000 bytes; the picture cache takes 1 MiB.
  struct Case {
    const char* what;
    std::size_t budget;
    std::optional<int> status;  // nothing: Busy
    std::uint64_t tooLarge;
  };
  const Case cases[] = {
      {"beyond the whole budget", 150000, 500, 1},
      {"beyond what is free now", (1u << 20) + 90000, std::nullopt, 0},
      {"within it", 4u << 20, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served served(kFixtureIni, c.budget);
    const Answer answer = served.renderer.Make(NavyDress(""));
    EXPECT_EQ(served.renderer.TooLarge(), c.tooLarge);
    if (!c.status) {
      EXPECT_EQ(answer.status, Answer::Status::Busy);
      continue;
    }
    ASSERT_EQ(answer.status, Answer::Status::Ready);
    EXPECT_EQ(answer.reply->status, *c.status);
    EXPECT_EQ(HeaderOf(*answer.reply, "Retry-After"), std::nullopt);
  }
}

}  // namespace
}  // namespace orvane::serve
