// Whether the server says it can compose, and how /readyz says it.
#include "serve/site/readiness.hpp"

#include <gtest/gtest.h>

namespace orvane::serve {
namespace {

std::string BodyText(const Reply& reply) {
  return std::string(reply.head.begin(), reply.head.end());
}

// With a budget of 100, 99 used still counts as ready and 100 does not. Exhausted memory outweighs
// the note about a bad save: the last row expects the memory reason and an empty dataFile,
// although its file was not taken.
TEST(ReadinessTest, ReadyWhileAGoodVersionIsServedAndMemoryIsLeft) {
  struct Case {
    const char* what;
    bool serving, taken;
    std::string reason;
    std::size_t used;  // of a budget of 100
    Readiness expected;
  };
  // A bad save keeps every instance ready on the last good version: the note says why.
  const Case cases[] = {
      {"ready", true, true, "", 99, {true, "", ""}},
      {"no good version",
       false,
       false,
       "it is empty",
       0,
       {false, "no data file taken: it is empty", ""}},
      {"nothing read yet", false, false, "", 0, {false, "the data file has not been read yet", ""}},
      {"the last good one kept",
       true,
       false,
       "it is missing",
       0,
       {true, "", "the data file on disk is not taken: it is missing; serving the last good one"}},
      {"memory exhausted", true, true, "", 100, {false, "the memory budget is exhausted", ""}},
      {"memory exhausted, the last good one kept",
       true,
       false,
       "it is empty",
       100,
       {false, "the memory budget is exhausted", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBudget budget(100);
    // The grant stays in a variable until the end of the round, past the call of ReadinessOf, so
    // that the budget is asked while the bytes are still taken.
    const MemoryBudget::Grant used = budget.Take(c.used);
    datafile::DataFileCache::Status data;
    data.serving = c.serving;
    data.taken = c.taken;
    data.reason = c.reason;
    // ReadinessOf works from the status and the budget it is handed, so the rows set the status by
    // hand and need no data file on disk.
    const Readiness got = ReadinessOf(data, budget);
    EXPECT_EQ(got.ready, c.expected.ready);
    EXPECT_EQ(got.reason, c.expected.reason);
    EXPECT_EQ(got.dataFile, c.expected.dataFile);
  }
}

// Empty texts are left out of the body: reason appears in the 503 reply and dataFile in the one
// with a note. A kept last good version still answers 200, so the note alone does not make the
// server unready. The no-store header is expected whether it is ready or not.
TEST(ReadinessTest, TheReplyIsKeptByNoCache) {
  const std::shared_ptr<const Reply> ready = ReadinessReply({true, "", ""});
  EXPECT_EQ(ready->status, 200);
  EXPECT_EQ(BodyText(*ready), "{\"ready\": true}\n");
  const std::shared_ptr<const Reply> notReady = ReadinessReply({false, "it is empty", ""});
  EXPECT_EQ(notReady->status, 503);
  EXPECT_EQ(BodyText(*notReady), "{\"ready\": false, \"reason\": \"it is empty\"}\n");
  const std::shared_ptr<const Reply> kept = ReadinessReply({true, "", "not taken: it is empty"});
  EXPECT_EQ(kept->status, 200);
  EXPECT_EQ(BodyText(*kept), "{\"ready\": true, \"dataFile\": \"not taken: it is empty\"}\n");
  for (const auto& reply : {ready, notReady, kept}) {
    EXPECT_EQ(reply->contentType, "application/json");
    EXPECT_EQ(reply->headers,
              (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-store"}}));
  }
}

}  // namespace
}  // namespace orvane::serve
