/*
 * Runs CheckDataFile on data files written for each test and compares what the report says with
 * what a keeper should read. A UniformFixture comes first, the test may then overwrite the data
 * file or some pictures, and only after that is the file checked, so anything written later would
 * not show in the report. Whole lists of texts are compared in several tests, so the order of the
 * findings matters there as well as their words. The table of single mistakes edits one clean data
 * set line by line, which ties its expected line numbers to the layout of kPlacedIni.
 */
#include "check/data_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "check/placed_data.hpp"
#include "datafile/uniform_data.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::check {
namespace {

using namespace orvane::testing;

// Keeps the order of the findings and drops what each is about, so a comparison with a list fails
// on a finding that is missing, extra or moved, but not on a wrong Subject. That is compared
// apart, in CheckerMistakeTest.
std::vector<std::string> Texts(const std::vector<Finding>& findings) {
  std::vector<std::string> texts;
  for (const Finding& f : findings) texts.push_back(f.text);
  return texts;
}

// The fixture is not free of findings: it carries two known problems, which other tests built on
// it must reckon with. The sample, in contrast, has to come out with none at all, warnings
// included.
TEST(DataCheckTest, TheFixtureAndTheSampleHaveNoProblems) {
  {
    // The inner block ends the fixture's life before the sample's folder is entered below, so the
    // two never overlap.
    UniformFixture fixture;
    const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
    // "Broken" names a division section that does not exist; va's rip, placed by the defaults,
    // lies where the medals go.
    EXPECT_EQ(Texts(report.problems),
              (std::vector<std::string>{
                  "[navy] va.riptop: the default 130 and va.ripleft the default 110 put the rip "
                  "wholly under the medals, drawn over it in rows of three from medals.left 110 "
                  "and medals.top 90: 5 medals of the largest cover it",
                  "[UniformTypes] Broken: division section [nosuch] is missing (line 7)"}));
    // Uniforms are counted as listed: Broken is among the three although its division section is
    // missing.
    EXPECT_EQ(report.uniforms, 3u);
  }
  // The sample's data file is opened by its bare name, so the sample's folder has to be the
  // current one until the check is over.
  ScopedCurrentDir cd(ORVANE_SAMPLE_DIR);
  const CheckReport sample = CheckDataFile(datafile::IniFile("data.ini"));
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(sample.problems.empty()) << sample.problems.front().text;
  EXPECT_EQ(sample.Summary(), "0 problems, 0 warnings in 3 uniforms");
}

// The names members see beside the codes: one for a code that exists nowhere is a slip.
TEST(DataCheckTest, WarnsOfANameForACodeThatDoesNotExist) {
  UniformFixture fixture(std::string(kFixtureIni) +
                         "[MedalNames]\n"
                         "RED=Red Cross\n"
                         "blue=Blue Star\n"
                         "[RankNames]\n"
                         "fa=Fleet Admiral\n"
                         "f=Fleet\n");
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  const std::vector<std::string> warnings = Texts(report.warnings);
  // The warnings about names come after the fixture's own one, so the last two are taken. The code
  // f is told although "f" is a part of "fa": a name needs a whole rank word, not a substring.
  EXPECT_EQ(std::vector<std::string>(warnings.end() - 2, warnings.end()),
            (std::vector<std::string>{
                "[MedalNames] blue: names a medal code that is not in [Medals] (line 27)",
                "[RankNames] f: names a rank code that no uniform's ranks line has (line 30)"}));
  // The total also proves that RED and fa raised nothing, which the comparison of the last two
  // could not show.
  EXPECT_EQ(warnings.size(), 3u);  // and the fixture's substring warning
}

// One data file holds all the mistakes, so this also fixes the order of the report: each division
// where the first uniform naming it stands, its own keys before those of its ranks, then the
// medals in file order. Also Good names the same division as Good, yet the findings of [navy] are
// expected once.
TEST(DataCheckTest, FindsOneProblemOfEachKind) {
  const char* ini =
      "[UniformTypes]\n"
      "Good=navy\n"
      "Also Good=navy\n"
      "Lost=gone\n"
      "Bare=bare\n"
      "Marker=ERROR\n"
      "[bare]\n"
      "note=no ranks and no dir\n"
      "[navy]\n"
      "ranks=fa va;ad\n"
      "dir=pics/navy\n"
      "fa.uniform=fa.jpg\n"
      "fa.rip=fa-rip.jpg\n"
      "fa.riptop=12px\n"
      "va.uniform=missing.jpg\n"
      "ad.uniform=notjpeg.jpg\n"
      "ad.rip=damaged.jpg\n"
      "ad.ripleft=$\n"
      "medals.top=ninety\n"
      "[Medals]\n"
      "red=red.jpg\n"
      "huge=huge.jpg\n"
      "lossless=lossless.jpg\n"
      "none=none.jpg\n";
  // The fixture supplies the good pictures, such as red.jpg and fa.jpg; the bad ones are made from
  // them below. missing.jpg and none.jpg are never written, which is their mistake.
  UniformFixture fixture(ini);
  WriteText("pics/navy/uniforms/notjpeg.jpg", "plain text");
  // A real header and a few bytes, then junk where the scan data should be.
  std::string damaged = ReadBytes("medals/red.jpg");
  // FF DA is the JPEG marker that starts a scan. What stands before it, with the picture's size
  // and tables, is kept, so the file passes as a JPEG and fails only in decoding.
  const std::size_t scan = damaged.find("\xFF\xDA");
  // The new scan header has the length 2, which counts just the two length bytes themselves, so it
  // describes no components. FF D9 then ends the image at once.
  damaged = damaged.substr(0, scan) + "\xFF\xDA\x00\x02\xFF\xD9";
  WriteText("pics/navy/rips/damaged.jpg", damaged);
  std::string huge = ReadBytes("medals/red.jpg");
  // FF C0 is the marker of a baseline frame header. After its two bytes come two of length and one
  // of precision, then the height in bytes 5 and 6 and the width in bytes 7 and 8, high byte
  // first.
  const std::size_t sof = huge.find("\xFF\xC0");
  // Only the two high bytes change: 0x30 there makes each side at least 0x3000, that is 12288,
  // whatever its low byte was. The file itself stays small, so the checker has to judge by the
  // size the header states.
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0x30);  // 12 000 x 12 000 or so
  WriteText("medals/huge.jpg", huge);
  std::string lossless = ReadBytes("medals/red.jpg");
  // The second marker byte turns C0 into C3, the frame type of lossless JPEG. The header keeps its
  // form, so libjpeg reads it and then refuses the process it names.
  lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';
  WriteText("medals/lossless.jpg", lossless);

  // The file is checked after the last picture is written; a check made earlier would report
  // huge.jpg and lossless.jpg as missing.
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // These are the beginnings of the texts. Where the end is libjpeg's wording or an error number,
  // the text stops at the bracket, so that another libjpeg does not fail the test.
  const std::vector<std::string> expected = {
      "[navy] medals.top: 'ninety' is not a valid integer value",
      "[navy] fa.riptop: '12px' is not a valid integer value",
      "[navy] va.uniform: picture pics/navy/uniforms/missing.jpg is missing or cannot be opened",
      "[navy] va.rip: is missing",
      "[navy] ad.uniform: picture pics/navy/uniforms/notjpeg.jpg is not a JPEG file",
      "[navy] ad.rip: picture pics/navy/rips/damaged.jpg is damaged (JPEG error #",
      "[navy] ad.ripleft: '$' is not a valid integer value",
      "[UniformTypes] Lost: division section [gone] is missing",
      "[bare] ranks: is missing",
      "[bare] dir: is missing",
      "[UniformTypes] Marker: names no division section",
      "[Medals] huge: Picture medals/huge.jpg is too large (",
      "[Medals] lossless: picture medals/lossless.jpg is unsupported (JPEG error #",
      "[Medals] none: picture medals/none.jpg is missing or cannot be opened",
  };
  const std::vector<std::string> problems = Texts(report.problems);
  // An assertion and not an expectation, as the loop and problems[12] below index the list by
  // these 14 entries and must not run on a shorter one.
  ASSERT_EQ(problems.size(), expected.size()) << ::testing::PrintToString(problems);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // substr takes what there is when a text is shorter than its expected beginning, so the two
    // then differ and the test fails without an exception.
    EXPECT_EQ(problems[i].substr(0, expected[i].size()), expected[i]);
  }
  // Stops the test before warnings[0] is read from an empty list.
  ASSERT_EQ(report.warnings.size(), 1u);
  // The ranks line is searched for the code as a substring, so parts of a word get through: "f"
  // and "a" both lie in "fa", and "v" in "va". The text names the key that silences the warning,
  // which kPlacedIni sets and this data file does not.
  EXPECT_EQ(
      report.warnings[0].text,
      "[navy] ranks: \"fa va;ad\" also lets in codes nobody wrote, such as \"f\", \"a\", \"v\" "
      "(ranks.substrings=known in [navy] says that is known)");
  // Five uniforms are counted, with Lost, Bare and Marker among them, although none of the three
  // leads to a usable division. The single warning is written without the plural s.
  EXPECT_EQ(report.Summary(), "14 problems, 1 warning in 5 uniforms");
  // libjpeg's own words say what is wrong.
  EXPECT_NE(problems[12].find(": Unsupported JPEG process: SOF type 0xc3)"), std::string::npos)
      << problems[12];
}

// A clean data set of two ranks on 400 x 300 uniforms with 80 x 30 rips, and the mistakes a keeper
// makes in it that only the pictures show, or that the reader takes otherwise than meant.
struct Mistake {
  // Names the case in the test's output by way of PrintTo, and has no part in the check.
  const char* what;
  // Give the whole line without its newline. The stead may hold newlines itself, which adds lines
  // and moves the numbers of those after it.
  std::vector<std::pair<std::string, std::string>> edits;  // a line of kPlacedIni, and its stead
  std::vector<Picture> pictures;                           // made over the clean ones
  // Both lists hold whole texts in the order of the report, and an empty list demands that there
  // be no finding of that sort.
  std::vector<std::string> problems, warnings;
  // The first problem counts, or the first warning when the case expects no problem. It is not
  // looked at when both lists are empty.
  Subject about;  // of the first finding
};

// GoogleTest finds this by its name and argument type. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const Mistake& m, std::ostream* os) {
  *os << m.what;
}

class CheckerMistakeTest : public ::testing::TestWithParam<Mistake> {};

// Applies the edits to the clean data file, lays out the pictures and compares both lists in full,
// so a mistake that sets off a second, unwanted finding fails as well. The case "nothing" proves
// the clean set clean, on which the others depend.
TEST_P(CheckerMistakeTest, IsToldWithItsLine) {
  const Mistake& mistake = GetParam();
  std::string ini = kPlacedIni;
  // Edits are made in turn on the same text, so a later one sees what an earlier one wrote.
  for (const auto& [line, instead] : mistake.edits) {
    // The newline in the search keeps a line from matching the start of a longer one, such as
    // "ranks=fa" in "ranks=fa,va".
    const std::size_t at = ini.find(line + "\n");
    // Stops a case whose line is no longer in kPlacedIni. Going on would make replace throw for a
    // position past the end, with no word of which line was lost.
    ASSERT_NE(at, std::string::npos) << line;
    ini.replace(at, line.size(), instead);
  }
  UniformFixture fixture(ini);
  // Has to follow the fixture, and the case's own pictures take the place of the clean ones of the
  // same name.
  MakePlacedPictures(fixture, mistake.pictures);
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  EXPECT_EQ(Texts(report.problems), mistake.problems);
  EXPECT_EQ(Texts(report.warnings), mistake.warnings);
  // Chosen by what the case expects, not by what was found, so a wrong report cannot shift the
  // comparison to the other list.
  const std::vector<Finding>& found = mistake.problems.empty() ? report.warnings : report.problems;
  // Guards front() when the expected finding did not come; the comparisons above have failed by
  // then.
  if (!found.empty()) {
    EXPECT_EQ(found.front().about, mistake.about);
  }
}

// The subject shared by the cases about rank fa alone. Cases about a division key that touches
// both ranks name fa and va together.
const Subject kFa{.division = "navy", .ranks = {"fa"}};

// Takes the subject by value, so kFa stays as it is. Both the line and the picture are
// overwritten, and without a third argument the picture becomes empty.
Subject On(Subject about, std::size_t line, const std::string& picture = "") {
  about.line = line;
  about.picture = picture;
  return about;
}

// The numbers follow from 400 x 300 uniforms and 80 x 30 rips. A rip at 290 ends at 320, so 20
// rows are below the hem; one at -15 loses 15 of 30. At 310 it is wholly below, and swapped with a
// left of 100 it would fit. A medal 40 high at 280 ends at 320, too low; at 250 it ends at 290,
// which fits 300 but not va's 280. A BMP of 6000 x 4000 at three bytes a pixel is 72 MB. Cases
// that cut ranks to fa leave one uniform, so no difference in size is told.
INSTANTIATE_TEST_SUITE_P(
    Keeper, CheckerMistakeTest,
    ::testing::Values(
        Mistake{"nothing", {}, {}, {}, {}, {}},
        Mistake{"a rip wholly off the uniform",
                {{"fa.ripleft=200", "fa.ripleft=430"}},
                {},
                {"[navy] fa.ripleft: 430 puts the rip wholly right of the uniform, which is 400 "
                 "wide (line 10)"},
                {},
                On(kFa, 10)},
        Mistake{"a rip half off the uniform",
                {{"fa.riptop=100", "fa.riptop=-15"}},
                {},
                {"[navy] fa.riptop: -15 puts 15 of the rip's 30 rows above the uniform (line 9)"},
                {},
                On(kFa, 9)},
        Mistake{"a rip placed by the default, off a small uniform",
                {{"va.riptop=100", "; no va.riptop"}},
                {{"pics/navy/uniforms/va.jpg", 400, 140}},
                {"[navy] va.riptop: the default 130 puts 20 of the rip's 30 rows below the "
                 "uniform, which is 140 high"},
                {"[navy] va.uniform: picture pics/navy/uniforms/va.jpg is 400 x 140, the rest of "
                 "[navy] 400 x 300 (line 11)"},
                {.division = "navy", .ranks = {"va"}}},
        Mistake{"top and left swapped",
                {{"fa.riptop=100", "fa.riptop=310"}, {"fa.ripleft=200", "fa.ripleft=100"}},
                {},
                {"[navy] fa.riptop: 310 puts the rip wholly below the uniform, which is 300 high; "
                 "fa.riptop and fa.ripleft the other way round would put it inside (line 9)"},
                {},
                On(kFa, 9)},
        Mistake{"a rip partly off, which no swap explains",
                {{"fa.riptop=100", "fa.riptop=290"}, {"fa.ripleft=200", "fa.ripleft=100"}},
                {},
                {"[navy] fa.riptop: 290 puts 20 of the rip's 30 rows below the uniform, which is "
                 "300 high (line 9)"},
                {},
                On(kFa, 9)},
        Mistake{"the first medal row below the hem",
                {{"medals.top=90", "medals.top=340"}},
                {},
                {"[navy] medals.top: 340 starts the first medal row below the uniform, which is "
                 "300 high (line 16)"},
                {},
                {.division = "navy", .ranks = {"fa", "va"}, .line = 16}},
        Mistake{"the first medal row too low for the tallest medal",
                {{"medals.top=90", "medals.top=280"}},
                {},
                {"[navy] medals.top: 280 leaves no room for one medal of the tallest "
                 "(medals/tall.jpg, 40 high) on the uniform, which is 300 high (line 16)"},
                {},
                {.division = "navy", .ranks = {"fa", "va"}, .line = 16}},
        Mistake{"the first medal row too low on one rank's uniform",
                {{"medals.top=90", "medals.top=250"}},
                {{"pics/navy/uniforms/va.jpg", 400, 280}},
                {"[navy] medals.top: 250 leaves no room for one medal of the tallest "
                 "(medals/tall.jpg, 40 high) on the uniform, which is 280 high (line 16)"},
                {"[navy] va.uniform: picture pics/navy/uniforms/va.jpg is 400 x 280, the rest of "
                 "[navy] 400 x 300 (line 11)"},
                {.division = "navy", .ranks = {"va"}, .line = 16}},
        Mistake{"the first medal row left of the uniform",
                {{"medals.left=110", "medals.left=-5"}},
                {},
                {"[navy] medals.left: -5 starts the first medal row left of the uniform (line 15)"},
                {},
                {.division = "navy", .ranks = {"fa", "va"}, .line = 15}},
        Mistake{"a uniform larger than the window's view",
                {{"ranks=fa,va", "ranks=fa"}},
                {{"pics/navy/uniforms/fa.jpg", 480, 360}},
                {"[navy] fa.uniform: picture pics/navy/uniforms/fa.jpg is 480 x 360: the window's "
                 "400 x 300 view cuts off its right 80 columns and its bottom 60 rows (line 7)"},
                {},
                On(kFa, 7, "pics/navy/uniforms/fa.jpg")},
        Mistake{"a uniform of another size than the rest of its division",
                {},
                {{"pics/navy/uniforms/va.jpg", 440, 300}},
                {"[navy] va.uniform: picture pics/navy/uniforms/va.jpg is 440 x 300: the window's "
                 "400 x 300 view cuts off its right 40 columns (line 11)"},
                {"[navy] va.uniform: picture pics/navy/uniforms/va.jpg is 440 x 300, the rest of "
                 "[navy] 400 x 300 (line 11)"},
                {.division = "navy",
                 .ranks = {"va"},
                 .picture = "pics/navy/uniforms/va.jpg",
                 .line = 11}},
        Mistake{"a uniform over the size a member notices",
                {{"ranks=fa,va", "ranks=fa"}},
                {{"pics/navy/uniforms/fa.jpg", 6000, 4000}},
                {"[navy] fa.uniform: picture pics/navy/uniforms/fa.jpg is 6000 x 4000: the "
                 "window's 400 x 300 view cuts off its right 5600 columns and its bottom 3700 rows "
                 "(line 7)",
                 "[navy] fa.uniform: picture pics/navy/uniforms/fa.jpg is 6000 x 4000: saved, it "
                 "makes a BMP file of 72 MB (line 7)"},
                {},
                On(kFa, 7, "pics/navy/uniforms/fa.jpg")},
        Mistake{"a key written twice with a new value",
                {{"fa.ripleft=200", "fa.ripleft=200\nfa.riptop=120"}},
                {},
                {"[navy] fa.riptop: written 2 times with different values (lines 9: 100, 11: "
                 "120); only line 9 is read"},
                {},
                On(kFa, 9)},
        Mistake{"a key written twice alike",
                {{"fa.ripleft=200", "fa.ripleft=200\nfa.riptop='100'"}},
                {},
                {},
                {"[navy] fa.riptop: written 2 times (lines 9, 11); only line 9 is read"},
                On(kFa, 9)},
        Mistake{"a comment after a value",
                {{"fa.riptop=100", "fa.riptop=159 ; on the pocket flap"}},
                {},
                {"[navy] fa.riptop: '159 ; on the pocket flap' is not a valid integer value; a "
                 "\";\" after a value is part of the value (line 9)"},
                {},
                On(kFa, 9)},
        Mistake{"a medal missing beside one in another letter case",
                {{"red=red.jpg", "rescue=Rescue.jpg"}},
                {{"medals/rescue.JPG", 28, 40}},
                {"[Medals] rescue: picture medals/Rescue.jpg is missing or cannot be opened; "
                 "medals/rescue.JPG differs only in letter case (line 18)"},
                {},
                {.medal = "rescue", .picture = "medals/Rescue.jpg", .line = 18}},
        Mistake{"a folder in another letter case",
                {{"ranks=fa,va", "ranks=fa"}, {"dir=pics/navy", "dir=pics/Navy"}},
                {},
                {"[navy] fa.uniform: picture pics/Navy/uniforms/fa.jpg is missing or cannot be "
                 "opened; pics/navy/uniforms/fa.jpg differs only in letter case (line 7)",
                 "[navy] fa.rip: picture pics/Navy/rips/fa-rip.jpg is missing or cannot be "
                 "opened; pics/navy/rips/fa-rip.jpg differs only in letter case (line 8)"},
                {},
                On(kFa, 7, "pics/Navy/uniforms/fa.jpg")},
        Mistake{"a dir with a backslash",
                {{"dir=pics/navy", "dir=pics\\navy"}},
                {},
                {"[navy] dir: \"pics\\navy\" holds a backslash, which separates no folders here: "
                 "write pics/navy (line 6)"},
                {},
                {.division = "navy", .line = 6}},
        Mistake{"a name and a value in Latin-1",
                {{"Navy Dress=navy", "Garde \xE9t\xE9=navy"},
                 {"ranks.substrings=known", "ranks.substrings=known\nnote=caf\xE9"}},
                {},
                {},
                {"line 2: [UniformTypes] Garde \\xE9t\\xE9 is not UTF-8: the window shows it "
                 "garbled",
                 "line 6: [navy] note = \"caf\\xE9\" is not UTF-8: the window shows it garbled"},
                {.uniform = "Garde \xE9t\xE9", .line = 2}}));

// What a page that follows the data file watches: every picture looked for, found or not.
TEST(DataCheckTest, ListsEveryPictureItLookedFor) {
  // Made with its standard data first, for the pictures; the data file is then written anew with
  // one medal line changed.
  UniformFixture fixture;
  std::string ini = kFixtureIni;
  // 11 is the length of "mid=mid.jpg", so exactly that text is replaced and its newline stays.
  ini.replace(ini.find("mid=mid.jpg"), 11, "mid=gone.jpg");
  // The checker reads the file after this, so it sees the changed line. gone.jpg is never made,
  // yet it has to be listed, or a watching page would miss its arrival.
  WriteText(fixture.DataFile(), ini);
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // The list is sorted by path, not in the order of the data file, and names a picture once even
  // when more than one key uses it.
  EXPECT_EQ(report.pictures,
            (std::vector<std::string>{"medals/gone.jpg", "medals/green.jpg", "medals/mom.jpg",
                                      "medals/red.jpg", "medals/short.jpg", "medals/tall.jpg",
                                      "pics/navy/rips/fa-rip.jpg", "pics/navy/uniforms/fa.jpg"}));
}

// A text that passed through a C string on its way to the message would end at the NUL and quote
// the value as '9', which hides why it is no number.
TEST(DataCheckTest, ANumberHoldingANulIsQuotedWhole) {
  using namespace std::string_literals;
  std::string ini = kFixtureIni;
  const std::string top = "medals.top=90\n";
  // The s suffix makes a std::string of the literal's full length. Without it the replacement
  // would stop at the NUL and lose "px" and the newline, joining the next line to this one.
  ini.replace(ini.find(top), top.size(), "medals.top=9\0px\n"s);
  UniformFixture fixture(ini);
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // Needs the suffix as well, or the expected text would end after the 9.
  const std::string expected = "[navy] medals.top: '9\0px' is not a valid integer value (line 18)"s;
  const std::vector<std::string> problems = Texts(report.problems);
  // Asks only that the finding be there, since the fixture brings problems of its own.
  EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end())
      << ::testing::PrintToString(problems);
}

TEST(DataCheckTest, RankWordsAreRunsOfLowerCaseLettersAndDigits) {
  EXPECT_EQ(datafile::RankWords("fa,va,ad"), (std::vector<std::string>{"fa", "va", "ad"}));
  // Blanks, commas and semicolons all separate. FA yields nothing, the second fa is dropped, and
  // the words keep the order in which they first appear.
  EXPECT_EQ(datafile::RankWords(" fa  2lt;FA,fa "), (std::vector<std::string>{"fa", "2lt"}));
  // Separators alone give an empty list, not empty words.
  EXPECT_TRUE(datafile::RankWords(",,;").empty());
}

// A keeper's realistic mistakes, each reported where the reader or the decoder sees it.
TEST(DataCheckTest, TellsTheKeeperOfEachMistakeWithItsLine) {
  // The same name in two encodings: é is the one byte E9 in Latin-1 and the bytes C3 A9 in UTF-8.
  // To the reader they are two uniforms, while the web page shows both alike.
  const std::string latin1 = "Garde \xE9t\xE9", utf8 = "Garde \xC3\xA9t\xC3\xA9";
  const std::string ini =
      "orphan=before any section\n"  // 1
      "[Uniforms]\n"
      "Version=1.0\n"
      "[UniformTypes]\n"
      "Navy Dress=navy\n"  // 5
      + latin1 + "=navy\n" + utf8 + "=navy\n" +
      "Marines=marines\n"
      "[navy]\n"
      "ranks=fa,va,CAPT\n"  // 10
      "ranks.substrings=known\n"
      "dir=pics/navy\n"
      "fa.uniform=fa.jpg\n"
      "fa.rip=fa-rip.jpg\n"
      "fa.riptop=10\n"  // 15
      "va.uniform=cut.jpg\n"
      "va.rip fa-rip.jpg\n"
      "fa.riptop=80\n"
      "[marnies]\n"
      "ranks=pvt\n"  // 20
      "[Medal]\n"
      "red=red.jpg\n"
      "[UniformTypes]\n"
      "Navy \t Dress=navy\n";  // 24
  UniformFixture fixture(ini);
  const std::string whole = ReadBytes("pics/navy/uniforms/fa.jpg");
  // The first half keeps the whole header, so the picture opens with its right size and the data
  // gives out only while it is decoded. libjpeg fills in the rest and merely warns, which the
  // checker has to turn into a problem.
  WriteText("pics/navy/uniforms/cut.jpg", whole.substr(0, whole.size() / 2));

  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  const std::pair<bool, std::string> expected[] = {
      // {a problem (else a warning), the line}
      {false, "line 1: ignored, as it stands before any section: orphan=before any section"},
      {false, "line 17: ignored, as it has no \"=\": va.rip fa-rip.jpg"},
      {false, "line 6: [UniformTypes] Garde \\xE9t\\xE9 is not UTF-8: the window shows it garbled"},
      {true,
       "[navy] fa.riptop: written 2 times with different values (lines 15: 10, 18: 80); only line "
       "15 is read"},
      {true,
       "[navy] ranks: upper-case letters never match a rank code, as the window lowers the code "
       "typed: \"CAPT\" (line 10)"},
      {true,
       "[navy] va.uniform: picture pics/navy/uniforms/cut.jpg is damaged (Premature end of JPEG "
       "file): members would see part of it grey (line 16)"},
      {true, "[navy] va.rip: is missing"},
      {true,
       "[UniformTypes] Marines: division section [marines] is missing; line 19 opens "
       "[marnies] (line 8)"},
      {true,
       "[UniformTypes] " + utf8 + ": shows on the web exactly as " + latin1 + " does (line 7)"},
      {true, "[UniformTypes] Navy \t Dress: shows on the web exactly as Navy Dress does (line 24)"},
      {true,
       "[Medals]: the section is missing; line 21 opens [Medal], so every medal would be "
       "drawn with mom.jpg"},
  };
  std::vector<std::string> problems, warnings;
  // Keeps the order within each list. How a problem stands to a warning is not tested, as the
  // report holds them apart.
  for (const auto& [problem, line] : expected) (problem ? problems : warnings).push_back(line);
  EXPECT_EQ(Texts(report.problems), problems);
  EXPECT_EQ(Texts(report.warnings), warnings);  // the substring warning is silenced for [navy]
}

}  // namespace
}  // namespace orvane::check
