#include "text/option_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::text {
namespace {

// What a table of a value, a checked number and a switch took from the arguments.
struct Taken {
  std::string name;
  std::string count;
  bool on = false, help = false;
};

OptionTable TableInto(Taken& t) {
  return {
      {"--name", "TEXT", "a name", KeepValue(t.name)},
      {"--count", "N", "a number",
       [&t](std::string_view v) {
         t.count = v;
         return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
       }},
      {"--on", "", "a switch", TurnOn(t.on)},
      HelpOption(t.help),
  };
}

std::string Take(Taken& t, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  return TakeArguments(TableInto(t), argv);
}

TEST(OptionTableTest, TakesEachArgumentOrSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
    std::string name, count;
    bool on, help;
  } cases[] = {
      {{}, "", "", "", false, false},
      {{"--name", "Drennic", "--on", "--count", "12"}, "", "Drennic", "12", true, false},
      {{"--name", "a", "--name", "b"}, "", "b", "", false, false},  // the last one counts
      {{"--name", "--on"}, "", "--on", "", false, false},           // a value is taken as it is
      {{"--name", ""}, "", "", "", false, false},
      {{"-h"}, "", "", "", false, true},
      {{"--help"}, "", "", "", false, true},
      {{"--bogus"}, "unknown argument '--bogus'", "", "", false, false},
      {{"--name=x"}, "unknown argument '--name=x'", "", "", false, false},
      {{"-on"}, "unknown argument '-on'", "", "", false, false},
      {{"Drennic"}, "unknown argument 'Drennic'", "", "", false, false},
      {{"--on", "--name"}, "--name needs a value", "", "", true, false},
      {{"--count", "x2"}, "--count 'x2' is not valid", "", "x2", false, false},
      // The arguments after a wrong one are left untaken.
      {{"--bogus", "--on"}, "unknown argument '--bogus'", "", "", false, false},
      {{"--count", "", "--on"}, "--count '' is not valid", "", "", false, false},
  };
  for (const auto& c : cases) {
    Taken t;
    const std::string arguments = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(Take(t, c.arguments), c.problem) << arguments;
    EXPECT_EQ(t.name, c.name) << arguments;
    EXPECT_EQ(t.count, c.count) << arguments;
    EXPECT_EQ(t.on, c.on) << arguments;
    EXPECT_EQ(t.help, c.help) << arguments;
  }
}

TEST(OptionTableTest, ListEntriesWrapToTheWidthUnderTheHelpColumn) {
  const std::string wide(80 - 22, 'w');
  const struct {
    const char* term;
    std::string help;
    std::string shown;
  } cases[] = {
      {"--on", "a switch", "  --on                a switch\n"},
      // Up to the 80th column on one line, a word beyond it on the next.
      {"--x", wide, "  --x                 " + wide + "\n"},
      {"--x", "a " + wide, "  --x                 a\n                      " + wide + "\n"},
      // A word wider than the line stays whole.
      {"--x", "a " + wide + "ww",
       "  --x                 a\n                      " + wide + "ww\n"},
      // A term that reaches the help column has its help on the next line.
      {"--max-connections N", "c", "  --max-connections N c\n"},
      {"--metrics-listen HOST:PORT", "where",
       "  --metrics-listen HOST:PORT\n                      where\n"},
      // Joined words wrap as one and show a space.
      {"--x", std::string(50, 'a') + " after 5" + kNoBreak + "s",
       "  --x                 " + std::string(50, 'a') + " after\n                      5 s\n"},
      {"/healthz", "", "  /healthz            \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListEntry(c.term, c.help), c.shown) << c.help;
}

TEST(OptionTableTest, ParagraphsWrapFromTheFirstColumn) {
  const std::string words = std::string(75, 'a') + " bbbb " + std::string(10, 'c');
  EXPECT_EQ(Paragraph(words), std::string(75, 'a') + " bbbb\n" + std::string(10, 'c') + "\n");
  EXPECT_EQ(Paragraph(std::string(75, 'a') + " bbbbb"), std::string(75, 'a') + "\nbbbbb\n");
}

TEST(OptionTableTest, TheOptionListShowsEachOptionWithItsPlaceholder) {
  Taken t;
  EXPECT_EQ(OptionList(TableInto(t)),
            "  --name TEXT         a name\n"
            "  --count N           a number\n"
            "  --on                a switch\n"
            "  --help              show this text (also -h)\n");
}

TEST(OptionTableTest, TheSynopsisWrapsBetweenItemsUnderEachForm) {
  Taken t;
  const OptionTable options = TableInto(t);
  EXPECT_EQ(Synopsis("prog", {{"--name", "[--on]", "[--count]"}}, options),
            "usage: prog --name TEXT [--on] [--count N]\n");
  // Placeholders inside nested items; a second form under the first.
  EXPECT_EQ(Synopsis("prog", {{"--on"}, {"[--name [--count] [--on]]", "--unknown"}}, options),
            "usage: prog --on\n"
            "       prog [--name TEXT [--count N] [--on]] --unknown\n");
  // "usage: progr" and items that end at the 80th column, then one beyond it.
  const std::string line = "usage: progr [--name TEXT] [--name TEXT] [--name TEXT] [--name TEXT]";
  ASSERT_EQ((line + " [--count N]").size(), 80u);
  EXPECT_EQ(
      Synopsis("progr", {{"[--name]", "[--name]", "[--name]", "[--name]", "[--count]", "[--on]"}},
               options),
      line + " [--count N]\n" + std::string(12, ' ') + " [--on]\n");
  EXPECT_EQ(
      Synopsis("progr", {{"[--name]", "[--name]", "[--name]", "[--name]", "[--name]"}}, options),
      line + "\n" + std::string(12, ' ') + " [--name TEXT]\n");
}

}  // namespace
}  // namespace orvane::text
