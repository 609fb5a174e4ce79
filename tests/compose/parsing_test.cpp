/*
 * Pins down how two kinds of typed text are read: the rank code that opens an ID line and the
 * bracketed medal list. Rank cases are a plain table. Medal cases run through a parameterised test
 * that collects entries in a callback and sorts a thrown exception into an Outcome, so both the
 * entries delivered and the way the parse ended are compared. Two further tests cover when the
 * callback runs and a very long list.
 */
#include <gtest/gtest.h>

#include <optional>

#include "compose/id_line.hpp"
#include "compose/medal_list.hpp"
#include "text/text.hpp"

namespace orvane::compose {
namespace {

TEST(RankCodeTest, IsTheLowerCaseFirstWord) {
  // A space ends the word but a comma does not, and a leading space leaves an empty code while a
  // leading tab is dropped. The byte \xC9 stays as it is although the T after it is lowered.
  const std::pair<const char*, const char*> cases[] = {
      {"FA Someone", "fa"},
      {"fa", "fa"},
      {" FA Someone", ""},
      {"FA,Someone", "fa,someone"},
      {"Va  Two Spaces", "va"},
      {"\tFA X", "fa"},
      {"", ""},
      {"\xC9T X", "\xC9t"},
  };
  for (const auto& [line, rank] : cases) EXPECT_EQ(RankCode(line), rank) << "'" << line << "'";
}

enum class Outcome { Entries, CheckIdLine, Conversion };

struct MedalCase {
  const char* list;
  std::vector<MedalEntry> entries;  // handed over before the outcome
  Outcome outcome = Outcome::Entries;
  // Compared only for Conversion; the text of a CheckIdLineError is the same for each case and
  // stands in the test itself.
  const char* message = "";
};

// GoogleTest finds this by argument-dependent lookup and shows the list in a failure instead of
// the struct's raw bytes.
void PrintTo(const MedalCase& c, std::ostream* os) {
  *os << "'" << c.list << "'";
}

class MedalListTest : public ::testing::TestWithParam<MedalCase> {};

TEST_P(MedalListTest, HandsOverEntriesThenTheOutcome) {
  const MedalCase& c = GetParam();
  std::vector<MedalEntry> seen;
  Outcome outcome = Outcome::Entries;
  std::string message;
  try {
    ForEachMedalEntry(c.list, [&](const MedalEntry& e) { seen.push_back(e); });
  } catch (const CheckIdLineError& e) {
    outcome = Outcome::CheckIdLine;
    message = e.what();
  } catch (const text::ConversionError& e) {
    outcome = Outcome::Conversion;
    message = e.what();
  }
  // Checked after a failure too: "[a]x2[b]xy[c]" must hand over {a, 2} before the error comes.
  EXPECT_EQ(seen, c.entries);
  EXPECT_EQ(outcome, c.outcome);
  if (c.outcome == Outcome::Conversion) {
    EXPECT_EQ(message, c.message);
  } else if (c.outcome == Outcome::CheckIdLine) {
    EXPECT_EQ(message, "Error: Check ID Line");
  }
}

// A count that cannot be read ends in CheckIdLine when another "[" follows and in Conversion when
// it is the last, as "[abc]2[def]" and "[abc]2" show. A "$" marks hexadecimal, so $10 is 16.
INSTANTIATE_TEST_SUITE_P(
    Table, MedalListTest,
    ::testing::Values(
        MedalCase{"", {}}, MedalCase{"[abc]", {{"abc", 1}}},
        MedalCase{"[abc][def]x2[ghi]", {{"abc", 1}, {"def", 2}, {"ghi", 1}}},
        MedalCase{"[ abc ]x3[def]", {{"abc", 3}, {"def", 1}}},
        MedalCase{"[abc]x$10[def]", {{"abc", 16}, {"def", 1}}},
        MedalCase{"[abc] [def]", {{"abc", 1}, {"def", 1}}},
        MedalCase{"[abc]x2 ", {}, Outcome::Conversion, "'2 ' is not a valid integer value"},
        MedalCase{"[abc]2[def]", {}, Outcome::CheckIdLine},
        MedalCase{"[abc]2", {}, Outcome::Conversion, "'' is not a valid integer value"},
        MedalCase{" [abc]", {{"", 1}, {"abc", 1}}},
        MedalCase{"abc", {}, Outcome::Conversion, "'c' is not a valid integer value"},
        MedalCase{"[", {{"", 1}}}, MedalCase{"[ABC]", {{"ABC", 1}}},
        MedalCase{"[abc]x-1", {{"abc", -1}}}, MedalCase{"[abc]x0[def]", {{"abc", 0}, {"def", 1}}},
        MedalCase{"[a]x2147483647[b]x$7FFFFFFF", {{"a", INT32_MAX}, {"b", INT32_MAX}}},
        MedalCase{"[a]x2[b]xy[c]", {{"a", 2}}, Outcome::CheckIdLine},
        MedalCase{
            "[a]x2[b]x3 ", {{"a", 2}}, Outcome::Conversion, "'3 ' is not a valid integer value"},
        MedalCase{"[]", {{"", 1}}}, MedalCase{"[[", {{"", 1}, {"", 1}}},
        // Typed characters beyond ASCII count as one character each.
        MedalCase{"[abc]\u00D72[def]", {{"abc", 2}, {"def", 1}}},
        MedalCase{"\u00E9[abc][ghi]", {{"", 1}, {"abc", 1}, {"ghi", 1}}},
        MedalCase{"[def]\u20133", {{"def", 3}}},
        MedalCase{
            "[abc]\u00D7\u00D7", {}, Outcome::Conversion, "'\u00D7' is not a valid integer value"},
        MedalCase{"\U0001F396[\u00E9toile]\u00D7$A", {{"", 1}, {"\u00E9toile", 10}}},
        MedalCase{"[a]\xD7"
                  "2[b]",
                  {{"a", 2}, {"b", 1}}}));  // a stray byte is one character

TEST(MedalListTest, EachEntryIsFinishedBeforeTheNextIsParsed) {
  std::vector<std::string> order;
  EXPECT_THROW(
      ForEachMedalEntry("[a][b]bad[c]", [&](const MedalEntry& e) { order.push_back(e.code); }),
      CheckIdLineError);
  // Entry b is absent because the bad count behind it is found before b is handed over.
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));

  // A failure of the consumer ends the parse at once.
  order.clear();
  EXPECT_THROW(ForEachMedalEntry("[a][b][c]",
                                 [&](const MedalEntry& e) {
                                   order.push_back(e.code);
                                   if (e.code == "b") throw std::runtime_error("stop");
                                 }),
               std::runtime_error);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

TEST(MedalListTest, LongestTypedListParsesInOnePass) {
  std::string list;
  while (list.size() < 32767) list += "[ab]x1";
  // Each repeat is 6 characters, so 5461 whole entries fill 32766 and the cut leaves a lone "[" at
  // the end.
  list.resize(32767);
  std::size_t entries = 0;
  // Whether the cut tail counts as an error does not matter here, only how many entries came
  // before it.
  try {
    ForEachMedalEntry(list, [&](const MedalEntry&) { ++entries; });
  } catch (const std::exception&) {
  }
  EXPECT_GT(entries, 5000u);
}

}  // namespace
}  // namespace orvane::compose
