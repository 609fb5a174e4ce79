/*
 * Runs EditDataFile over small ini files held in memory and checks both parts of what it gives
 * back: the new bytes, compared whole, and the report of changed lines. The result is a variant,
 * holding a DataFileEdit when the edit was made and a string with the reason when it was refused.
 * One table drives each outcome. The accepted edits are also read again through IniFile, so the
 * editor and the reader have to agree on names, blanks, quotes and repeated keys. The single tests
 * cover conflicting changes, the section of each line and an empty request.
 */
#include "datafile/data_file_edit.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "datafile/ini_file.hpp"

namespace orvane::datafile {

namespace {

// A changed line as the table writes it: its section is tested on its own.
struct Line {
  std::size_t oldLine = 0, newLine = 0;
  std::string before, after, note;

  // EXPECT_EQ on whole vectors of lines needs this; being defaulted, it takes in a field added
  // later too.
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by the namespace of its argument, so it has to stay beside Line; without
// it a failure would show raw bytes.
void PrintTo(const Line& line, std::ostream* os) {
  *os << "{" << line.oldLine << " -> " << line.newLine << ", \"" << line.before << "\" -> \""
      << line.after << "\", \"" << line.note << "\"}";
}

// The values are matched to the fields of Line by position. The two numbers have one type and the
// three texts another, so a swap within either group would still compile.
std::vector<Line> LinesOf(const DataFileEdit& edit) {
  std::vector<Line> lines;
  for (const ChangedLine& l : edit.lines) {
    lines.push_back({l.oldLine, l.newLine, l.before, l.after, l.note});
  }
  return lines;
}

using namespace std::string_literals;

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct EditCase {
  const char* name;
  std::string input;
  std::vector<KeyChange> changes;
  std::string expected;
  std::vector<Line> lines;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds at once what an edit could easily spoil: a byte order mark, a byte that is not valid
// UTF-8, CRLF line ends, a blank after a value and an empty line. It holds no NUL, which would cut
// it short when it is turned into a std::string.
const char* const kClubFile =
    "\xEF\xBB\xBF; the club's data file, caf\xE9 latin-1\r\n"
    "[Pilot]\r\n"
    "; placement of the rip-top\r\n"
    "pilot.riptop = 12,30 \r\n"
    "\r\n"
    "pilot.cap=1\r\n"
    "captain.cap=2\r\n";

const EditCase kEditCases[] = {
    {"CrlfBomAndCommentsKeptOutsideTheChangedLine",
     kClubFile,
     {{"Pilot", "pilot.riptop", "14,30"}},
     "\xEF\xBB\xBF; the club's data file, caf\xE9 latin-1\r\n"
     "[Pilot]\r\n"
     "; placement of the rip-top\r\n"
     "pilot.riptop = 14,30 \r\n"
     "\r\n"
     "pilot.cap=1\r\n"
     "captain.cap=2\r\n",
     {{4, 4, "pilot.riptop = 12,30 ", "pilot.riptop = 14,30 ", ""}}},
    {"NewLineInACrlfFileEndsInCrlf",
     kClubFile,
     {{"Pilot", "pilot.star", "3,4"}},
     "\xEF\xBB\xBF; the club's data file, caf\xE9 latin-1\r\n"
     "[Pilot]\r\n"
     "; placement of the rip-top\r\n"
     "pilot.riptop = 12,30 \r\n"
     "\r\n"
     "pilot.cap=1\r\n"
     "pilot.star=3,4\r\n"
     "captain.cap=2\r\n",
     {{0, 7, "", "pilot.star=3,4", ""}}},
    {"KeyWrittenThreeTimesChangedWhereRead",
     "[navy]\nx=1\ny=2\nX=3\n x = 4\n",
     {{"navy", "x", "9"}},
     "[navy]\nx=9\ny=2\nX=3\n x = 4\n",
     {{2, 2, "x=1", "x=9", "also written on lines 4 and 5; this is the line read"}}},
    {"KeyWrittenTwiceAcrossPartsOfASection",
     "[navy]\nx=1\n[army]\nx=5\n[Navy]\nx=3\n",
     {{"navy", "x", "9"}},
     "[navy]\nx=9\n[army]\nx=5\n[Navy]\nx=3\n",
     {{2, 2, "x=1", "x=9", "also written on line 6; this is the line read"}}},
    {"NewKeyAfterTheLastKeyOfItsRank",
     "[navy]\nPilot.a=1\ncaptain.a=2\nPILOT.b=3\ncaptain.b=4\n\n; end\n",
     {{"navy", "pilot.c", "5"}},
     "[navy]\nPilot.a=1\ncaptain.a=2\nPILOT.b=3\npilot.c=5\ncaptain.b=4\n\n; end\n",
     {{0, 5, "", "pilot.c=5", ""}}},
    {"NewKeysOfOneRankInTheOrderAsked",
     "[navy]\npilot.a=1\ncaptain.a=2\n",
     {{"navy", "pilot.c", "5"}, {"navy", "pilot.b", "6"}},
     "[navy]\npilot.a=1\npilot.c=5\npilot.b=6\ncaptain.a=2\n",
     {{0, 3, "", "pilot.c=5", ""}, {0, 4, "", "pilot.b=6", ""}}},
    {"NewKeyWithoutItsRankAfterTheLastKeyNotTheCommentsAfterIt",
     "[navy]\ncaptain.a=2\n\n; army next\n[army]\nx=1\n",
     {{"navy", "pilot.c", "5"}},
     "[navy]\ncaptain.a=2\npilot.c=5\n\n; army next\n[army]\nx=1\n",
     {{0, 3, "", "pilot.c=5", ""}}},
    {"NewKeyOfASectionWithoutKeysAfterItsHeader",
     "[navy]\n; nothing yet\n[army]\nx=1\n",
     {{"navy", "pilot.c", "5"}},
     "[navy]\npilot.c=5\n; nothing yet\n[army]\nx=1\n",
     {{0, 2, "", "pilot.c=5", ""}}},
    {"KeysOfTheRankInAnotherSectionDoNotCount",
     "[army]\npilot.a=1\n[navy]\ncaptain.a=1\n[army]\nx=1\n",
     {{"navy", "pilot.b", "2"}},
     "[army]\npilot.a=1\n[navy]\ncaptain.a=1\npilot.b=2\n[army]\nx=1\n",
     {{0, 5, "", "pilot.b=2", ""}}},
    {"SectionHeaderWithBlanksAndATrailingComment",
     "[ Navy ] ; the fleet\r\n",
     {{"navy", "x", "1"}},
     "[ Navy ] ; the fleet\r\nx=1\r\n",
     {{0, 2, "", "x=1", ""}}},
    {"KeyBeforeTheFirstSectionIsNotTheSectionsKey",
     "x=1\n[navy]\ny=1\n",
     {{"navy", "x", "2"}},
     "x=1\n[navy]\ny=1\nx=2\n",
     {{0, 4, "", "x=2", ""}}},
    {"SameKeyOfAnotherSectionLeftAlone",
     "[navy]\nx=1\n[army]\nx=1\n",
     {{"army", "x", "2"}},
     "[navy]\nx=1\n[army]\nx=2\n",
     {{4, 4, "x=1", "x=2", ""}}},
    {"NewSectionAtTheEndAfterABlankLine",
     "[navy]\nx=1\n",
     {{"Army", "pilot.a", "1"}, {"Army", "pilot.b", "2"}},
     "[navy]\nx=1\n\n[Army]\npilot.a=1\npilot.b=2\n",
     {{0, 4, "", "[Army]", ""}, {0, 5, "", "pilot.a=1", ""}, {0, 6, "", "pilot.b=2", ""}}},
    {"NewSectionAfterABlankLineAlreadyThere",
     "[navy]\r\nx=1\r\n\r\n",
     {{"army", "y", "2"}},
     "[navy]\r\nx=1\r\n\r\n[army]\r\ny=2\r\n",
     {{0, 4, "", "[army]", ""}, {0, 5, "", "y=2", ""}}},
    {"NewSectionOfAnEmptyFile",
     "",
     {{"navy", "x", "1"}},
     "[navy]\nx=1\n",
     {{0, 1, "", "[navy]", ""}, {0, 2, "", "x=1", ""}}},
    {"NoFinalNewlineKeptWhenAddingALine",
     "[navy]\r\nx=1",
     {{"navy", "y", "2"}},
     "[navy]\r\nx=1\r\ny=2",
     {{0, 3, "", "y=2", ""}}},
    {"NoFinalNewlineKeptWhenAddingASection",
     "[navy]\nx=1",
     {{"army", "y", "2"}},
     "[navy]\nx=1\n\n[army]\ny=2",
     {{0, 4, "", "[army]", ""}, {0, 5, "", "y=2", ""}}},
    {"NoFinalNewlineKeptWhenChangingTheLastLine",
     "[navy]\nx=1",
     {{"navy", "x", "2"}},
     "[navy]\nx=2",
     {{2, 2, "x=1", "x=2", ""}}},
    {"UnchangedValueChangesNothing",
     "[navy]\r\nx = \"5\"\r\n",
     {{"navy", "x", "5"}},
     "[navy]\r\nx = \"5\"\r\n",
     {}},
    {"MixedCaseNamesKeptAsWritten",
     "[Navy]\nPilot.RipTop = 1\n",
     {{"navy", "pilot.riptop", "2"}},
     "[Navy]\nPilot.RipTop = 2\n",
     {{2, 2, "Pilot.RipTop = 1", "Pilot.RipTop = 2", ""}}},
    {"QuotedValueReplacedWholeAndWrittenUnquoted",
     "[navy]\nx = \"5\" \n",
     {{"navy", "x", "7"}},
     "[navy]\nx = 7 \n",
     {{2, 2, "x = \"5\" ", "x = 7 ", ""}}},
    {"EmptyValueFilledAfterTheBlanksTyped",
     "[navy]\r\nx=\r\ny = \r\n",
     {{"navy", "x", "1"}, {"navy", "y", "2"}},
     "[navy]\r\nx=1\r\ny = 2\r\n",
     {{2, 2, "x=", "x=1", ""}, {3, 3, "y = ", "y = 2", ""}}},
    {"ValueEmptied",
     "[navy]\nx = 1 ; kept\n",
     {{"navy", "x", ""}},
     "[navy]\nx = \n",
     {{2, 2, "x = 1 ; kept", "x = ", ""}}},
    {"SectionWrittenTwice",
     "[navy]\na=1\n[army]\nb=1\n[NAVY]\nc=1\n; end\n",
     {{"navy", "c", "2"}, {"navy", "pilot.d", "3"}, {"navy", "a.x", "4"}},
     "[navy]\na=1\na.x=4\n[army]\nb=1\n[NAVY]\nc=2\npilot.d=3\n; end\n",
     {{0, 3, "", "a.x=4", ""}, {6, 7, "c=1", "c=2", ""}, {0, 8, "", "pilot.d=3", ""}}},
    {"LinesNumberedInTheNewFile",
     "[navy]\npilot.a=1\ncaptain.a=2\ncaptain.a=3\n",
     {{"navy", "captain.a", "5"}, {"navy", "pilot.b", "6"}},
     "[navy]\npilot.a=1\npilot.b=6\ncaptain.a=5\ncaptain.a=3\n",
     {{0, 3, "", "pilot.b=6", ""},
      {3, 4, "captain.a=2", "captain.a=5", "also written on line 5; this is the line read"}}},
    {"NamesTakenWithoutBlanksAround",
     "[navy]\nx=1\n",
     {{" navy\t", " x ", "2"}, {"navy", "X", "2"}},
     "[navy]\nx=2\n",
     {{2, 2, "x=1", "x=2", ""}}},
};

class EditDataFileTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditDataFileTest, ChangesOnlyTheLinesOfTheChangedKeys) {
  const EditCase& c = GetParam();
  const auto edited = EditDataFile(c.input, c.changes);
  // The streamed std::get runs only on failure, when the variant does hold the string. The
  // assertion has to end the test there, because the next std::get would throw.
  ASSERT_TRUE(std::holds_alternative<DataFileEdit>(edited)) << std::get<std::string>(edited);
  const DataFileEdit& edit = std::get<DataFileEdit>(edited);
  EXPECT_EQ(edit.bytes, c.expected);
  EXPECT_EQ(LinesOf(edit), c.lines);
  const IniFile read = IniFile::FromBytes(edit.bytes);
  // Finds each key under the names as they were asked for, so " navy\t" and " x " have to lead the
  // reader to the same key as they led the editor. For a key written several times this also shows
  // that the line changed is the one read: x=9 is found although X=3 and x = 4 follow it.
  for (const KeyChange& change : c.changes) {
    EXPECT_EQ(read.Find(change.section, change.key), change.value) << change.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditDataFileTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  KeyChange change;
  const char* reason;  // a part of it
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

// Several of these would come back as something else: "1\n[army]" would open a section, and '1'
// would lose its quotes. The values with a NUL need the s suffix, since a plain literal would end
// at the NUL when made into a string. The first is split in two because "\02" would be read as one
// octal escape; joined, it is three characters: 1, NUL and 2.
const RefusedCase kRefusedCases[] = {
    {"ValueWithLineFeed", {"navy", "x", "1\n[army]"}, "the value holds a line break"},
    {"ValueWithCarriageReturn", {"navy", "x", "1\r2"}, "the value holds a line break"},
    {"ValueWithNul",
     {"navy", "x",
      "1\0"s
      "2"},
     "NUL"},
    {"ValueWithBlanksAround", {"navy", "x", " 1"}, "starts or ends with a blank"},
    {"ValueBetweenQuotes", {"navy", "x", "'1'"}, "between quotes"},
    {"ValueTooLong", {"navy", "x", std::string(IniFile::kMaxValueLength + 1, 'a')}, "longer"},
    {"EmptyKey", {"navy", "  ", "1"}, "the key name is empty"},
    {"EmptySection", {"", "x", "1"}, "the section name is empty"},
    {"KeyWithEquals", {"navy", "x=y", "1"}, "\"=\""},
    {"KeyLikeAComment", {"navy", ";x", "1"}, "starts with"},
    {"KeyLikeASection", {"navy", "[x", "1"}, "starts with"},
    {"KeyWithLineBreak", {"navy", "x\ny", "1"}, "the key name holds a line break"},
    {"SectionWithBracket", {"na]vy", "x", "1"}, "\"]\""},
    {"SectionWithNul",
     {"na\0"s
      "vy",
      "x", "1"},
     "the section name holds"},
};

class EditDataFileRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(EditDataFileRefusalTest, RefusesWhatCouldNotBeReadBack) {
  const RefusedCase& c = GetParam();
  // The first change is a good one, so this also shows that one bad change refuses the whole
  // request: the variant then holds only the reason, and no bytes.
  const auto edited = EditDataFile("[navy]\nx=1\n", {{"navy", "y", "2"}, c.change});
  ASSERT_TRUE(std::holds_alternative<std::string>(edited));
  EXPECT_NE(std::get<std::string>(edited).find(c.reason), std::string::npos)
      << std::get<std::string>(edited);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditDataFileRefusalTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditDataFileTest, RefusesAKeyAskedForTwiceWithDifferentValues) {
  // The names differ only in case, so they mean one key, and the values 2 and 3 cannot both be
  // kept. The same key asked for twice with one value is accepted, as the last row of kEditCases
  // shows.
  const auto edited = EditDataFile("[navy]\nx=1\n", {{"navy", "x", "2"}, {"NAVY", "X", "3"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(edited));
  EXPECT_NE(std::get<std::string>(edited).find("twice"), std::string::npos);
}

// Two sections may hold the same key: each line says which it is in, as written.
TEST(EditDataFileTest, EachLineNamesItsSection) {
  // "harbor" is asked for but "Harbor" is expected back, the spelling in the file. There is no
  // "dock" yet, so its spelling comes from the request.
  const auto edited = EditDataFile("[Harbor]\nmate.riptop=1\n[watch]\nmate.riptop=1\n",
                                   {{"harbor", "mate.riptop", "2"},
                                    {"watch", "mate.riptop", "3"},
                                    {"dock", "mate.riptop", "4"}});
  ASSERT_TRUE(std::holds_alternative<DataFileEdit>(edited));
  std::vector<std::string> sections;
  for (const ChangedLine& line : std::get<DataFileEdit>(edited).lines) {
    sections.push_back(line.section);
  }
  // Three changes give four lines: the new section "dock" adds its header as well as its key, and
  // both carry its name.
  EXPECT_EQ(sections, (std::vector<std::string>{"Harbor", "watch", "dock", "dock"}));
}

TEST(EditDataFileTest, NothingAskedGivesTheFileAsItWas) {
  const auto edited = EditDataFile(kClubFile, {});
  ASSERT_TRUE(std::holds_alternative<DataFileEdit>(edited));
  // With no change to make, even the mixed content of kClubFile has to come back byte for byte.
  EXPECT_EQ(std::get<DataFileEdit>(edited).bytes, kClubFile);
  EXPECT_TRUE(std::get<DataFileEdit>(edited).lines.empty());
}

}  // namespace
}  // namespace orvane::datafile
