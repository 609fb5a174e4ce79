// The checker against the data file's keys: each case is a data file a keeper could write, which
// gives members another picture than the keeper has of it, and the finding that tells so.
#include <gtest/gtest.h>

#include <filesystem>

#include "check/data_check.hpp"
#include "check/placed_data.hpp"
#include "datafile/uniform_data.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::check {
namespace {

using namespace orvane::testing;

// The clean data set with each line `from` written as `to`.
std::string Edited(std::initializer_list<std::pair<std::string, std::string>> edits) {
  // Works on a copy, so each case starts from the clean text whatever the others changed.
  std::string ini = kPlacedIni;
  for (const auto& [from, to] : edits) {
    // The newline makes the match end where a line ends, so "[navy]" is found as a whole line.
    // Edits are applied in turn, and each looks through the text the ones before it left.
    const std::size_t at = ini.find(from + "\n");
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns a string, so a line that kPlacedIni no longer has is told by an exception that names
    // it.
    if (at == std::string::npos) throw std::logic_error("no line " + from);
    ini.replace(at, from.size(), to);
  }
  return ini;
}

// The data file as a keeper's editor saves it in UTF-16, least significant byte first.
std::string Utf16(const std::string& text, bool mark, bool bigEndian) {
  // The mark is the byte order mark, FF FE with the low byte first and FE FF with the high byte
  // first. Without it the checker has to tell UTF-16 from the text itself.
  std::string wide = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : text) {
    // Each character gets a zero byte beside it: "N" becomes 4E 00, or 00 4E when bigEndian is
    // set. That is right for ASCII text only. The braces build a string of two characters; from a
    // literal the zero byte would end it.
    wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return wide;
}

// Says in which of the report's three lists the finding has to be, so a problem told as a mere
// warning fails the case. A note is a problem the keeper has accepted in [Check].
enum class Kind { Problem, Warning, Note };

// The first five members are given by every case; the others have defaults, so a case names them
// only when it needs a picture, a text that must not appear, or a report of one finding. They are
// set by position: to reach absent or alone, a case has to write the members before it too, if
// only as {} and "".
struct KeyCase {
  const char* what;
  std::string ini;
  Kind kind;
  std::size_t line;                    // of the finding; 0 when it is about no one line
  std::string says;                    // a distinctive part of its text
  std::vector<Picture> pictures = {};  // made over the clean ones
  std::string absent = "";             // a part of the text of no finding at all
  bool alone = false;                  // the one finding
};

// Lets GoogleTest show a failing case by its description instead of the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.what;
}

class DataKeysTest : public ::testing::TestWithParam<KeyCase> {};

// Looks for one finding by its line and a part of its text, and lets others stand beside it, as
// one slip often has several effects. What must not be told besides is named in absent, or ruled
// out altogether by alone.
TEST_P(DataKeysTest, TellsWhatMembersGet) {
  const KeyCase& c = GetParam();
  UniformFixture fixture(c.ini);
  // Made in every case, though just the medal in a division's folder needs it. It has to come
  // after the fixture, as the path is relative, and before MakePlacedPictures, which writes
  // anchor.jpg there.
  std::filesystem::create_directories("pics/navy/medals");
  MakePlacedPictures(fixture, c.pictures);
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // A reference to one of the report's own lists, chosen by the case; the report outlives it.
  const std::vector<Finding>& kind = c.kind == Kind::Problem   ? report.problems
                                     : c.kind == Kind::Warning ? report.warnings
                                                               : report.notes;
  // Gathers pointers to the findings of all three lists without copying them. They stay good
  // because the report is const and lives to the end of the test.
  std::vector<const Finding*> all;
  for (const std::vector<Finding>* list : {&report.problems, &report.warnings, &report.notes}) {
    for (const Finding& f : *list) all.push_back(&f);
  }
  // Shown with each failure below, as a bare "false" from any_of would not tell what the checker
  // said instead.
  std::string told;
  for (const Finding* f : all) told += "\n  " + f->text;
  EXPECT_TRUE(std::any_of(kind.begin(), kind.end(),
                          [&](const Finding& f) {
                            return f.about.line == c.line &&
                                   f.text.find(c.says) != std::string::npos;
                          }))
      << "told:" << told;
  // An empty part would be found in every text, so cases without one skip this. It is looked for
  // in all three lists: for the capital in Pilot, "ilot.uniform: is missing" must not come again
  // as a finding of its own.
  if (!c.absent.empty()) {
    EXPECT_TRUE(
        std::none_of(all.begin(), all.end(),
                     [&](const Finding* f) { return f->text.find(c.absent) != std::string::npos; }))
        << "told:" << told;
  }
  // For the UTF-16 files: once the encoding is told, complaints about the keys and sections that
  // cannot be read would only bury it.
  if (c.alone) {
    EXPECT_EQ(all.size(), 1u) << "told:" << told;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keeper, DataKeysTest,
    ::testing::Values(
        KeyCase{"a rank key misspelt", Edited({{"fa.ripleft=200", "fa.ripelft=200"}}),
                Kind::Warning, 10,
                "fa.ripelft: a key nothing reads; did you mean fa.ripleft? Without it the default "
                "110 is read"},
        KeyCase{"a division key misspelt", Edited({{"medals.top=90", "medals.tpo=120"}}),
                Kind::Warning, 16, "did you mean medals.top?"},
        KeyCase{"a rank code misspelt in its key",
                Edited({{"fa.uniform=fa.jpg", "af.uniform=fa.jpg"}}), Kind::Warning, 7,
                "[navy] af.uniform: a key nothing reads, as \"af\" is no rank code of ranks; did "
                "you mean fa.uniform?"},
        KeyCase{"a key of [Uniforms] misspelt", "[Uniforms]\nVerison=1.0\n" + Edited({}),
                Kind::Warning, 2, "[Uniforms] Verison: a key nothing reads; did you mean Version?"},
        KeyCase{"medals.left written among the medals",
                Edited({{"medals.left=110", "; the first medal row"},
                        {"tall=tall.jpg", "tall=tall.jpg\nmedals.left=130"}}),
                Kind::Warning,
                20,
                "[Medals] medals.left: a key of a division section, read only there, and here a "
                "medal code: [navy] uses the default 110",
                {},
                "picture medals/130"},
        KeyCase{"a # taken for a comment", Edited({{"va.riptop=100", "#va.riptop=90"}}),
                Kind::Warning, 13,
                "a \"#\" does not comment out a line here: it is read as a key; a line that "
                "starts with \";\" is a comment"},
        KeyCase{"a # before a uniform", Edited({{"Navy Dress=navy", "#Navy Dress=navy"}}),
                Kind::Warning, 2, "it is read as a uniform the window lists"},
        KeyCase{"a blank inside a key", Edited({{"fa.riptop=100", "fa .riptop=95"}}), Kind::Warning,
                9,
                "a blank inside the key: it is read as \"fa .riptop\", which nothing reads, not as "
                "fa.riptop. Without it the default 130 is read"},
        KeyCase{"a medal line that opens a section", Edited({{"red=red.jpg", "[tide]=htide.jpg"}}),
                Kind::Problem, 18,
                "opens the section [tide], as every line that starts with \"[\" does: the medals "
                "tide and tall vanish from [Medals], and members get mom.jpg for them; write "
                "tide=htide.jpg"},
        KeyCase{"a section line with more after it",
                Edited({{"[navy]", "[navy] fleet"}}),
                Kind::Warning,
                3,
                "line 3: \"[navy] fleet\" opens the section [navy], as every line that starts "
                "with \"[\" does; what follows its \"]\" is not read",
                {},
                "not read as keys"},
        KeyCase{"a division key that opens a section",
                Edited({{"medals.top=90", "[medals.top]=90"}}), Kind::Warning, 16,
                "line 16: \"[medals.top]=90\" opens the section [medals.top], as every line "
                "that starts with \"[\" does: it is no key of [navy]; write medals.top=90"},
        KeyCase{"a division key that opens a section before others",
                Edited({{"va.uniform=va.jpg", "[va.uniform]=va.jpg"}}), Kind::Problem, 11,
                "va.rip, va.riptop, va.ripleft, medals.left and medals.top after it are read as "
                "keys of [va.uniform], not of [navy]"},
        KeyCase{
            "a medal that names no file", Edited({{"tall=tall.jpg", "tall="}}), Kind::Problem, 19,
            "[Medals] tall: names no file: the window takes the folder medals/ for its picture"},
        KeyCase{"a medal code with a blank", Edited({{"tall=tall.jpg", "sea anchor=tall.jpg"}}),
                Kind::Warning, 19, "[Medals] sea anchor: a code with a blank"},
        KeyCase{"a uniform name with two blanks in a row",
                Edited({{"Navy Dress=navy", "Harbor  Work=navy"}}), Kind::Warning, 2,
                "the web shows it as \"Harbor Work\", as blanks in a row show there as one"},
        KeyCase{"a uniform name with a tab", Edited({{"Navy Dress=navy", "Navy\tDress=navy"}}),
                Kind::Warning, 2,
                "[UniformTypes] Navy\\x09Dress: the web shows it as \"Navy Dress\", as a tab"},
        KeyCase{"the rip where the medals go", Edited({{"fa.ripleft=200", "fa.ripleft=110"}}),
                Kind::Problem, 9,
                "fa.riptop: 100 and fa.ripleft 110 put the rip wholly under the medals, drawn over "
                "it in rows of three from medals.left 110 and medals.top 90: 3 medals of the "
                "largest cover it"},
        KeyCase{"the rip placed by the defaults",
                Edited({{"fa.riptop=100", "; fa.riptop"}, {"fa.ripleft=200", "; fa.ripleft"}}),
                Kind::Problem, 0,
                "the default 130 and fa.ripleft the default 110 put the rip "
                "wholly under the medals"},
        KeyCase{"top and left swapped, on the uniform",
                Edited({{"fa.riptop=100", "fa.riptop=200"}, {"fa.ripleft=200", "fa.ripleft=100"}}),
                Kind::Warning, 9,
                "200 and fa.ripleft 100 put the rip partly under the medals, drawn over it in rows "
                "of three from medals.left 110 and medals.top 90; fa.riptop and fa.ripleft the "
                "other way round would put it clear of them"},
        KeyCase{"a capital in ranks",
                Edited({{"ranks=fa,va", "ranks=fa,va,Pilot"}}),
                Kind::Problem,
                4,
                "upper-case letters never match a rank code, as the window lowers the code typed: "
                "\"Pilot\"; only \"ilot\" of it passes the rank test, and ilot.uniform is missing "
                "for that reason",
                {},
                "ilot.uniform: is missing"},
        KeyCase{"a rank code with a hyphen",
                Edited({{"ranks=fa,va", "ranks=fa,va,first-mate"},
                        {"medals.left=110",
                         "first-mate.uniform=fa.jpg\nfirst-mate.rip=fa-rip.jpg\nmedals.left=110"}}),
                Kind::Problem,
                4,
                "a \"-\" ends a rank code, so \"first-mate\" reads as the ranks \"first\" and "
                "\"mate\", which have no keys: the web offers them, while the window takes "
                "first-mate whole; write firstmate",
                {},
                "first.uniform"},
        KeyCase{"a rank code with a hyphen and no keys",
                Edited({{"ranks=fa,va", "ranks=fa,va,first-mate"}}),
                Kind::Problem,
                4,
                "a \"-\" ends a rank code, so \"first-mate\" reads as the ranks \"first\" and "
                "\"mate\", which have no keys (line 4)",
                {},
                "the rank \"first\""},
        KeyCase{"a rank without keys",
                Edited({{"ranks=fa,va", "ranks=fa,va,xo"}}),
                Kind::Problem,
                4,
                "the rank \"xo\" has no keys: xo.uniform and xo.rip are missing",
                {},
                "xo.uniform: is missing"},
        KeyCase{"a no-break space after a key",
                Edited({{"fa.riptop=100", "fa.riptop\xC2\xA0=100"}}), Kind::Warning, 9,
                "[navy] fa.riptop\\xC2\\xA0: a key nothing reads; did you mean fa.riptop?"},
        KeyCase{"a blank at the end of a file name",
                Edited({{"fa.uniform=fa.jpg", "fa.uniform=\"fa.jpg \""}}), Kind::Problem, 7,
                "picture pics/navy/uniforms/fa.jpg\\x20 is missing or cannot be opened"},
        KeyCase{"a file in UTF-16 with its mark",
                Utf16(kPlacedIni, true, false),
                Kind::Problem,
                0,
                "the data file is written in UTF-16 (it starts with the bytes FF FE)",
                {},
                "",
                true},
        KeyCase{"a file in UTF-16 without a mark",
                Utf16(kPlacedIni, false, true),
                Kind::Problem,
                0,
                "the data file is written in UTF-16 (",
                {},
                "",
                true},
        KeyCase{"a medal in a division's folder",
                Edited({{"tall=tall.jpg", "anchor=anchor.jpg"}}),
                Kind::Problem,
                19,
                "picture medals/anchor.jpg is missing or cannot be opened; "
                "pics/navy/medals/anchor.jpg is there, but every medal is read from medals/",
                {{"pics/navy/medals/anchor.jpg", 28, 40}}},
        KeyCase{"a medal under another extension",
                Edited({{"tall=tall.jpg", "anchor=anchor.jpg"}}),
                Kind::Problem,
                19,
                "picture medals/anchor.jpg is missing or cannot be opened; medals/anchor.jpeg "
                "differs only in its extension",
                {{"medals/anchor.jpeg", 28, 40}}},
        KeyCase{"an oversized medal",
                Edited({}),
                Kind::Problem,
                19,
                "[Medals] tall: picture medals/tall.jpg is 300 x 40, more than half as wide as the "
                "uniform of [navy], which is 400 wide: no medal row has room for it there",
                {{"medals/tall.jpg", 300, 40}},
                "medals.left"},
        KeyCase{"large uniforms accepted",
                Edited({{"ranks=fa,va", "ranks=fa"}}) + "[Check]\naccept=large-uniforms\n",
                Kind::Note,
                7,
                "view cuts off its right 80 columns and its bottom 60 rows (line 7); accepted by "
                "[Check] accept=large-uniforms",
                {{"pics/navy/uniforms/fa.jpg", 480, 360}}},
        KeyCase{"an accept value misspelt", Edited({}) + "[Check]\naccept=large-uniform\n",
                Kind::Warning, 21,
                "[Check] accept: \"large-uniform\" is no problem the checker knows; did you mean "
                "large-uniforms?"},
        KeyCase{"an unknown key among the checker's", Edited({}) + "[Check]\naccepts=x\n",
                Kind::Warning, 21, "[Check] accepts: a key nothing reads; did you mean accept?"}));

// The window lowers the code typed, so no code ever matches a word with a capital, and the
// lower-case rest of it is no rank that members are offered.
TEST(DataKeysTest, AWordWithACapitalGivesNoRank) {
  // Pilot is dropped as a whole. Splitting at the capital would leave "ilot", a rank nobody wrote,
  // which the web would then offer.
  EXPECT_EQ(datafile::RankWords("fa,Pilot,va"), (std::vector<std::string>{"fa", "va"}));
  // A capital inside a word spoils it too, with neither "m" nor "te" left over, while a digit is a
  // proper part of a code.
  EXPECT_EQ(datafile::RankWords("mAte 2lt"), (std::vector<std::string>{"2lt"}));
}

// Accepted problems are told, but they are no problems: the check of such a club comes out clean.
TEST(DataKeysTest, AcceptedProblemsLeaveTheCheckPlacedIni) {
  // With va gone from ranks, one uniform is left in the division, so no warning about differing
  // sizes joins the accepted finding.
  UniformFixture fixture(Edited({{"ranks=fa,va", "ranks=fa"}}) +
                         "[Check]\naccept=large-uniforms\n");
  // 480 x 360 is larger than the window's 400 x 300 view, which is a problem unless the data file
  // accepts large-uniforms.
  MakePlacedPictures(fixture, {{"pics/navy/uniforms/fa.jpg", 480, 360}});
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // front() runs only when the expectation fails, that is when there is a problem to show.
  EXPECT_TRUE(report.problems.empty()) << report.problems.front().text;
  // The accepted finding is counted as a note, so it stays visible in the summary while problems
  // and warnings are both 0. The notes are named here because there is one; the summary of the
  // sample has no such part.
  EXPECT_EQ(report.Summary(), "0 problems, 0 warnings, 1 note in 1 uniform");
}

}  // namespace
}  // namespace orvane::check
