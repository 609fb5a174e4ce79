// The bodies the keeper's sheet sends, read strictly: each well-formed one as its changes, and
// anything else refused whole.
#include "serve/site/keeper_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::serve {
namespace {

// The expected values are text, whichever way the body writes them: the number 97 is read as "97"
// and -12 as "-12", just as the string "-3" stays "-3".
struct Wellformed {
  std::string body;
  std::string version;
  std::vector<datafile::KeyChange> changes;
};

// The order of the members does not matter, at the top or within a change, nor does space around
// the body. An empty version and an empty list of changes are accepted too.
TEST(KeeperRequestTest, AWellFormedBodyGivesItsChanges) {
  const Wellformed cases[] = {
      {R"({"version": "v1", "changes": []})", "v1", {}},
      {R"( {"changes":[{"section":"fleet","key":"fa.riptop","value":97}],"version":"v2"} )",
       "v2",
       {{"fleet", "fa.riptop", "97"}}},
      {R"({"version": "", "changes": [{"value": "-3", "key": "k", "section": "s"},
          {"section": "s", "key": "k2", "value": -12}]})",
       "",
       {{"s", "k", "-3"}, {"s", "k2", "-12"}}},
      // Escapes, a surrogate pair among them, come out as UTF-8.
      {R"({"version": "\u0076\/", "changes": [{"section": "\u00e9\ud83d\ude00", "key": "a\"b",
          "value": "0"}]})",
       "v/",
       {{"\xC3\xA9\xF0\x9F\x98\x80", "a\"b", "0"}}},
  };
  for (const Wellformed& c : cases) {
    const auto read = ReadKeeperRequest(c.body);
    // The kind is asserted first, because std::get throws when the variant holds the other
    // alternative, here the text of a refusal.
    ASSERT_TRUE(std::holds_alternative<KeeperRequest>(read)) << c.body;
    const KeeperRequest& request = std::get<KeeperRequest>(read);
    EXPECT_EQ(request.version, c.version) << c.body;
    // The loop below indexes both lists by the expected count, so a different size has to end the
    // test here.
    ASSERT_EQ(request.changes.size(), c.changes.size()) << c.body;
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      EXPECT_EQ(request.changes[i].section, c.changes[i].section) << c.body;
      EXPECT_EQ(request.changes[i].key, c.changes[i].key) << c.body;
      EXPECT_EQ(request.changes[i].value, c.changes[i].value) << c.body;
    }
  }
}

// Missing, unknown and repeated members are refused, and so is text after the closing brace. Some
// bodies are sound JSON and still refused: 1.5 is no whole number, and 1234567890, with ten
// digits, is too long for a bare number. Half a surrogate pair and a raw tab inside a string are
// refused as well.
TEST(KeeperRequestTest, AnythingElseIsRefusedWhole) {
  const char* const bodies[] = {
      "",
      "[]",
      "{",
      R"({"version": "v"})",
      R"({"changes": []})",
      R"({"version": 1, "changes": []})",
      R"({"version": "v", "changes": [], "more": 1})",
      R"({"version": "v", "version": "w", "changes": []})",
      R"({"version": "v", "changes": []} {})",
      R"({"version": "v", "changes": [],})",
      R"({"version": "v", "changes": {}})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k"}]})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k", "value": 1.5}]})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k", "value": 01}]})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k", "value": 1234567890}]})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k", "value": true}]})",
      R"({"version": "v", "changes": [{"section": "s", "key": "k", "value": "1", "value": "2"}]})",
      R"({"version": "v", "changes": [{"section": 1, "key": "k", "value": "1"}]})",
      R"({"version": "v\x", "changes": []})",
      R"({"version": "\ud83d", "changes": []})",
      R"({"version": "\ude00", "changes": []})",
      R"({"version": "\u12", "changes": []})",
      "{\"version\": \"a\tb\", \"changes\": []}",
      R"({"version": "v", "changes": [)",
      R"({"version": "v)",
  };
  for (const char* body : bodies) {
    const auto read = ReadKeeperRequest(body);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << body;
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // refusal begins with the prefix.
    EXPECT_EQ(std::get<std::string>(read).rfind("Malformed request: ", 0), 0u) << body;
  }
}

}  // namespace
}  // namespace orvane::serve
