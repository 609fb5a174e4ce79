/*
 * Pins down the text helpers at their edges: searching and slicing by character, trimming, case
 * folding, and reading integers and yes/no words. Pos and Copy are checked against the same idea
 * of a character, so a position found by one can be handed to the other. The integer cases form a
 * table run through one parameterised test, where an empty optional stands for an expected
 * ConversionError. YesNo reports three results: true, false, or nothing for a word it does not
 * know.
 */
#include "text/text.hpp"
#include "text/yes_no.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orvane::text {
namespace {

TEST(TextTest, PosCountsFromOneAndNeverFindsTheEmptyText) {
  EXPECT_EQ(Pos("b", "abcb"), 2u);
  EXPECT_EQ(Pos("cb", "abcb"), 3u);
  EXPECT_EQ(Pos("B", "abcb"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(Pos("", ""), 0u);
  EXPECT_EQ(Pos("abcd", "abc"), 0u);
}

TEST(TextTest, CopyClampsPositionAndCount) {
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A position below 1 is moved to 1 without shortening the count: -5 with a count of 2 still
  // gives two characters.
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", -5, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 3, -1), "");
  EXPECT_EQ(Copy("abcdef", 3, 0), "");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  // The largest count means "to the end", so position plus count must not be allowed to overflow.
  EXPECT_EQ(Copy("abcdef", 1, INT64_MAX), "abcdef");
}

// "×" is two bytes, "–" three and "😀" four; a byte outside a well-formed sequence is one
// character of its own.
TEST(TextTest, PositionsCountCharactersNotBytes) {
  EXPECT_EQ(Pos("2", "]\u00D72"), 3u);
  // The characters before "[" take 2, 3 and 4 bytes, so it is byte 10 but character 4.
  EXPECT_EQ(Pos("[", "\u00E9\u2013\U0001F600["), 4u);
  EXPECT_EQ(Pos("\u00D7", "a\u00D7\u00D7"), 2u);
  EXPECT_EQ(Pos("\xC3", "\u00E9\xC3"), 2u);  // not the first byte of the é
  EXPECT_EQ(Pos("\xA9", "\u00E9"), 0u);      // nor its last
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xE9
  // escape.
  EXPECT_EQ(Pos("b",
                "\xE9\xE9"
                "b"),
            3u);  // Latin-1 counts byte by byte
  EXPECT_EQ(Copy("]\u00D72[", 2, 1), "\u00D7");
  EXPECT_EQ(Copy("]\u00D72[", 3, INT64_MAX), "2[");
  EXPECT_EQ(Copy("\U0001F600\u2013x", 2, 1), "\u2013");
  EXPECT_EQ(Copy("\u00E9", 2, 1), "");
  // Overlong forms, surrogates and cut sequences are single bytes.
  EXPECT_EQ(Copy("\xC0\xAFx", 2, 1), "\xAF");
  // Each of the three surrogate bytes counts as one character, which puts x at 4.
  EXPECT_EQ(Copy("\xED\xA0\x80x", 4, 1), "x");
  // F4 90 would start a code point above U+10FFFF, so these four bytes are counted singly too.
  EXPECT_EQ(Copy("\xF4\x90\x80\x80x", 2, 1), "\x90");
  EXPECT_EQ(Copy("\xE2\x82x", 3, 1), "x");
  EXPECT_EQ(Copy("\xF0\x9F\x98", 1, 2), "\xF0\x9F");
}

TEST(TextTest, TrimRemovesControlCodesButNotHighBytes) {
  EXPECT_EQ(Trim(" \t\r\n ab c \x01"), "ab c");
  EXPECT_EQ(Trim("   "), "");
  // A0 is a no-break space in Latin-1, yet it stays.
  EXPECT_EQ(Trim("\xE9x\xA0"), "\xE9x\xA0");
}

TEST(TextTest, LowerCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(LowerCase("FA Drennic-\xC9Z"), "fa drennic-\xC9z");
  EXPECT_TRUE(SameText("UniformTypes", "uniformtypes"));
  EXPECT_FALSE(SameText("a", "ab"));
}

struct IntCase {
  const char* text;
  std::optional<std::int32_t> value;  // nothing: the conversion fails
};

// Lets GoogleTest print a case by its text. It is found by argument-dependent lookup, so it must
// stay in the namespace of IntCase.
void PrintTo(const IntCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrFailsWithTheMessage) {
  const IntCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(StrToInt(c.text), *c.value) << c.text;
  } else {
    // Caught by hand because the message is checked as well as the type; it quotes the input
    // unchanged, spaces included.
    try {
      StrToInt(c.text);
      ADD_FAILURE() << "no failure for '" << c.text << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.what(), std::string("'") + c.text + "' is not a valid integer value");
    }
  }
}

// Decimals must fit the signed range, while hex fills the 32 bits as they are: $FFFFFFFF is -1.
// Leading zeros do not count towards the width, but $100000000 needs a 33rd bit and fails. Leading
// spaces pass; a tab, a trailing space or a sign before hex does not.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"+7", 7}, IntCase{"-13", -13},
                      IntCase{"   110", 110}, IntCase{"007", 7}, IntCase{"-0", 0},
                      IntCase{"2147483647", INT32_MAX}, IntCase{"-2147483648", INT32_MIN},
                      IntCase{"2147483648", {}}, IntCase{"-2147483649", {}},
                      IntCase{"99999999999999999999", {}}, IntCase{"$10", 16}, IntCase{"x1f", 31},
                      IntCase{"X1F", 31}, IntCase{"0x7FFFFFFF", INT32_MAX},
                      IntCase{"0X80000000", INT32_MIN}, IntCase{"$FFFFFFFF", -1},
                      IntCase{"$000000001", 1}, IntCase{"$100000000", {}}, IntCase{"-$5", {}},
                      IntCase{"+0x5", {}}, IntCase{"$", {}}, IntCase{"0x", {}}, IntCase{"12 ", {}},
                      IntCase{"12px", {}}, IntCase{"", {}}, IntCase{" ", {}}, IntCase{"\t5", {}},
                      IntCase{"-", {}}, IntCase{"- 5", {}}, IntCase{"1e3", {}}, IntCase{"$g", {}},
                      IntCase{"0", 0}));

}  // namespace

TEST(YesNoTest, TheWordsOfSpreadsheetsFormsAndPeople) {
  for (const char* yes : {"yes", "Y", "TRUE", "on", "1", "x", " X ", "Yes\r"}) {
    EXPECT_EQ(YesNo(yes), std::optional<bool>(true)) << yes;
  }
  // A blank text is a plain no, not an unknown word.
  for (const char* no : {"", "  ", "no", "N", "False", "OFF", "0"}) {
    EXPECT_EQ(YesNo(no), std::optional<bool>(false)) << no;
  }
  // The last entry is the multiplication sign in UTF-8, which must not pass for the letter x.
  for (const char* neither : {"maybe", "2", "yess", "o", "-1", "x2", "\xC3\x97"}) {
    EXPECT_EQ(YesNo(neither), std::nullopt) << neither;
  }
}

}  // namespace orvane::text
