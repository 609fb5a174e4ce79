/*
 * Runs CheckDataFile over data files with known mistakes and compares the problems and warnings it
 * reports, in order and mostly word for word. UniformFixture supplies a data file and pictures,
 * and tests then overwrite or add pictures by relative path, so the fixture must be built first
 * and stay alive until the check has run. Damaged pictures are made by patching bytes of a good
 * JPEG. RankWords, which splits a ranks value into codes, is tested on its own.
 */
#include "composition/data_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/uniform_fixture.hpp"

namespace orvane::composition {
namespace {

using namespace orvane::testing;

TEST(DataCheckTest, TheFixtureAndTheSampleHaveNoProblems) {
  {
    // The inner block ends the fixture before the test moves to the sample folder.
    UniformFixture fixture;
    const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
    // "Broken" names a division section that does not exist.
    EXPECT_EQ(
        report.problems,
        (std::vector<std::string>{"[UniformTypes] Broken: division section [nosuch] is missing"}));
    EXPECT_EQ(report.uniforms, 3u);
  }
  ScopedCurrentDir cd(ORVANE_SAMPLE_DIR);
  const CheckReport sample = CheckDataFile(datafile::IniFile("data.ini"));
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(sample.problems.empty()) << sample.problems.front();
  EXPECT_EQ(sample.Summary(), "0 problems, 0 warnings in 3 uniforms");
}

TEST(DataCheckTest, FindsOneProblemOfEachKind) {
  // Two uniforms share [navy], yet its mistakes are expected once. "Marker" has the value ERROR,
  // which is reported as naming no section rather than as a missing one.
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
  UniformFixture fixture(ini);
  WriteText("pics/navy/uniforms/notjpeg.jpg", "plain text");
  // A real header and a few bytes, then junk where the scan data should be.
  std::string damaged = ReadBytes("medals/red.jpg");
  // FF DA is the JPEG marker that starts the scan. Everything before it is kept, so the header
  // still reads well and the decoder fails only at the scan.
  const std::size_t scan = damaged.find("\xFF\xDA");
  damaged = damaged.substr(0, scan) + "\xFF\xDA\x00\x02\xFF\xD9";
  WriteText("pics/navy/rips/damaged.jpg", damaged);
  std::string huge = ReadBytes("medals/red.jpg");
  const std::size_t sof = huge.find("\xFF\xC0");
  // After the FF C0 marker come two length bytes and one precision byte, then height and width
  // with the high byte first. Offsets 5 and 7 are therefore the high bytes, and 0x30 makes each
  // side at least 0x30 * 256 = 12288.
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0x30);  // 12 000 x 12 000 or so
  WriteText("medals/huge.jpg", huge);
  std::string lossless = ReadBytes("medals/red.jpg");
  // Turns the baseline frame marker FF C0 into FF C3, the lossless process, and leaves the rest of
  // the file as it was.
  lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';
  WriteText("medals/lossless.jpg", lossless);

  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  // These are prefixes: some lines go on with a size or a libjpeg error number and text. The order
  // is that of [UniformTypes], each section's mistakes where it is first used, with the medals
  // last.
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
  // Must be an ASSERT, since the loop and the later look at problems[12] index the report by
  // position.
  ASSERT_EQ(report.problems.size(), expected.size()) << ::testing::PrintToString(report.problems);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.problems[i].substr(0, expected[i].size()), expected[i]);
  }
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(
      report.warnings[0],
      "[navy] ranks: \"fa va;ad\" also lets in codes nobody wrote, such as \"f\", \"a\", \"v\"");
  // The 14 are 7 in [navy], 1 for Lost, 2 in [bare], 1 for Marker and 3 medals. The 5 uniforms are
  // the entries of [UniformTypes], broken ones included.
  EXPECT_EQ(report.Summary(), "14 problems, 1 warning in 5 uniforms");
  // libjpeg's own words say what is wrong.
  EXPECT_NE(report.problems[12].find(": Unsupported JPEG process: SOF type 0xc3)"),
            std::string::npos)
      << report.problems[12];
}

TEST(DataCheckTest, ANumberHoldingANulIsQuotedWhole) {
  using namespace std::string_literals;
  std::string ini = kFixtureIni;
  const std::string top = "medals.top=90\n";
  // The s suffix makes a std::string of the literal's full length; as a plain C string it would
  // end at the NUL. The searched line has to be in kFixtureIni, or replace throws.
  ini.replace(ini.find(top), top.size(), "medals.top=9\0px\n"s);
  UniformFixture fixture(ini);
  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  const std::string expected = "[navy] medals.top: '9\0px' is not a valid integer value"s;
  // The fixture may report other problems as well, so the line is searched for instead of
  // comparing the whole list.
  EXPECT_NE(std::find(report.problems.begin(), report.problems.end(), expected),
            report.problems.end())
      << ::testing::PrintToString(report.problems);
}

TEST(DataCheckTest, RankWordsAreRunsOfLowerCaseLettersAndDigits) {
  EXPECT_EQ(RankWords("fa,va,ad"), (std::vector<std::string>{"fa", "va", "ad"}));
  // "FA" gives no word, as upper-case letters are not part of a run, and the second "fa" is
  // dropped as a duplicate.
  EXPECT_EQ(RankWords(" fa  2lt;FA,fa "), (std::vector<std::string>{"fa", "2lt"}));
  EXPECT_TRUE(RankWords(",,;").empty());
}

// A keeper's realistic mistakes, each reported where the reader or the decoder sees it.
TEST(DataCheckTest, TellsTheKeeperOfEachMistakeWithItsLine) {
  // The same name in two encodings: different bytes in the file, and so two entries, but one text
  // on the web.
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
  // Half of a good picture has an intact header and runs out of data in the middle, which tests
  // that the whole picture is decoded.
  WriteText("pics/navy/uniforms/cut.jpg", whole.substr(0, whole.size() / 2));

  const CheckReport report = CheckDataFile(datafile::IniFile(fixture.DataFile()));
  const std::pair<bool, std::string> expected[] = {
      // {a problem (else a warning), the line}
      {false, "line 1: ignored, as it stands before any section: orphan=before any section"},
      {false, "line 17: ignored, as it has no \"=\": va.rip fa-rip.jpg"},
      {false, "[navy] fa.riptop: written 2 times (lines 15, 18); only line 15 is read"},
      {true, "[navy] ranks: upper-case letters never match a rank code: \"CAPT\" (line 10)"},
      {true,
       "[navy] va.uniform: picture pics/navy/uniforms/cut.jpg is damaged (Premature end of JPEG "
       "file): members would see part of it grey (line 16)"},
      {true, "[navy] va.rip: is missing"},
      {true,
       "[UniformTypes] Marines: division section [marines] is missing; line 19 opens "
       "[marnies]"},
      {true,
       "[UniformTypes] " + utf8 + ": shows on the web exactly as " + latin1 + " does (line 7)"},
      {true, "[UniformTypes] Navy \t Dress: shows on the web exactly as Navy Dress does (line 24)"},
      {true,
       "[Medals]: the section is missing; line 21 opens [Medal], so every medal would be "
       "drawn with mom.jpg"},
  };
  std::vector<std::string> problems, warnings;
  // Splits the table into the report's two lists and keeps the order within each, so the order of
  // rows of one kind matters.
  for (const auto& [problem, line] : expected) (problem ? problems : warnings).push_back(line);
  EXPECT_EQ(report.problems, problems);
  EXPECT_EQ(report.warnings, warnings);  // the substring warning is silenced for [navy]
}

}  // namespace
}  // namespace orvane::composition
