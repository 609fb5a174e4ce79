/*
 * Follows a batch of uniforms from its CSV text to the saved pictures. The CSV reader and the
 * choice of file names are tested alone first; the rest runs whole rosters through RunRoster on a
 * fixture's data and pictures. There a reporter's callbacks collect the saved names, the failures
 * and the progress, which the tests compare with the files in the output folder. File names depend
 * on the names already taken, so the order of the cases and rows matters.
 */
#include "cli/roster.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/csv.hpp"
#include "compose/create_uniform.hpp"
#include "compose/save_uniform.hpp"
#include "imaging/bmp_file.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::cli {
namespace {

using namespace orvane::testing;
namespace fs = std::filesystem;

TEST(CsvTest, ReadsQuotedFieldsAndBothLineEnds) {
  // Inside quotes a doubled quote stands for one, and commas and line breaks belong to the field.
  // A comma just before a line end leaves an empty last field, and the last record needs no line
  // end. With the header that makes five records.
  const auto records = ParseCsv(
      "id,uniform\r\n\"FA \"\"Doc\"\" Drennic\",\"Navy, Dress\"\n\"two\nlines\",\n,\nlast,x");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1], (CsvRecord{"FA \"Doc\" Drennic", "Navy, Dress"}));
  EXPECT_EQ(records[2], (CsvRecord{"two\nlines", ""}));
  EXPECT_EQ(records[3], (CsvRecord{"", ""}));
  EXPECT_EQ(records[4], (CsvRecord{"last", "x"}));
  EXPECT_TRUE(ParseCsv("").empty());
  EXPECT_EQ(ParseCsv("a\n").size(), 1u);
  EXPECT_THROW(ParseCsv("\"open"), CsvError);
  EXPECT_THROW(ParseCsv("\"a\"b,c"), CsvError);
}

TEST(RosterTest, FileNamesStayInsideTheFolder) {
  // Shared by all the cases, so their order counts: ".." leaves nothing usable and falls back to
  // uniform, which the empty id already took, hence uniform-2. "FA  Someone!" shrinks to
  // FA_Someone, by then used twice, and becomes FA_Someone-3.
  std::set<std::string> taken;
  const std::pair<const char*, const char*> cases[] = {
      {"FA Someone", "FA_Someone"},
      {"../../etc/x", "etc_x"},
      {"/abs", "abs"},
      {"", "uniform"},
      {"a/b", "a_b"},
      {"..", "uniform-2"},
      {"FA Someone", "FA_Someone-2"},
      {"FA  Someone!", "FA_Someone-3"},
      {"x-y_z", "x-y_z"},
      {".hidden", "hidden"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(RosterFileName(id, taken), name) << id;
}

TEST(RosterTest, FileNamesKeepTheLettersOfEveryScript) {
  std::set<std::string> taken;
  // Of the broken bytes, ED A0 80 encodes a surrogate, C0 AF is an overlong slash, and F0 9F 8E
  // lacks the last byte of a four-byte character. With nothing else in the id, that last one gives
  // the fallback name.
  const std::pair<std::string, std::string> cases[] = {
      {"CAPT \u0418\u0432\u0430\u043D\u043E\u0432", "CAPT_\u0418\u0432\u0430\u043D\u043E\u0432"},
      {"CAPT \u674E \u5C0F\u9F99", "CAPT_\u674E_\u5C0F\u9F99"},
      {"CAPT \u00D1", "CAPT_\u00D1"},
      {"FA \u0141ukasz", "FA_\u0141ukasz"},
      {"FA \u0905\u0928\u093F\u0932 \u0967\u0968", "FA_\u0905\u0928\u093F\u0932_\u0967\u0968"},
      {"FA O\u2019Brien", "FA_O\u2019Brien"},
      {"FA Ren\u0065\u0301e", "FA_Ren\u0065\u0301e"},  // an accent of its own: kept
      // Spaces, control and invisible characters, and bytes that are not UTF-8.
      {"FA\u00A0No\u3000Break", "FA_No_Break"},
      {"FA \u202Egnp.exe", "FA_gnp_exe"},
      {"FA \u200Bhidden\u0085", "FA_hidden"},
      {"FA \xC9lo\xEFse", "FA_lo_se"},
      {"FA \xED\xA0\x80x \xC0\xAF", "FA_x"},
      {"\xF0\x9F\x8E", "uniform"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(RosterFileName(id, taken), name) << id;
  // Long names are cut between characters, well inside the 255 bytes of a file name.
  std::string longName;
  // This letter takes two bytes, so the 600 bytes are cut to 200, or 100 letters. The -2 is added
  // after the cut.
  for (int i = 0; i < 300; ++i) longName += "\u0416";
  const std::string cut = RosterFileName(longName, taken);
  EXPECT_EQ(cut, longName.substr(0, 200));
  EXPECT_EQ(RosterFileName(longName, taken), cut + "-2");
  // The name ends where a character no longer fits: nothing after it is taken in.
  const std::string edge(199, 'a');
  // 199 + 2 bytes would pass the limit of 200, so the name ends at 199, although the b alone would
  // still fit.
  EXPECT_EQ(RosterFileName(edge + "\u0416bc", taken), edge);
  EXPECT_EQ(RosterFileName(std::string(200, 'b') + "!c", taken), std::string(200, 'b'));
}

class RosterRunTest : public ::testing::Test {
 protected:
  // Runs the roster into the fixture's out folder and keeps what the reporter is told. The lists
  // are not emptied between calls, so a second Run in one test adds to them.
  RosterResult Run(const std::string& csv) {
    RosterReporter report;
    report.saved = [&](std::size_t row, const std::string& name) {
      saved_.push_back(name);
      savedRows_.push_back(row);
    };
    report.failed = [&](std::size_t row, const std::string& m) {
      failed_.push_back(std::to_string(row) + ": " + m);
    };
    report.progress = [&](std::size_t done, std::size_t total) {
      progress_.emplace_back(done, total);
    };
    fs::create_directories(fixture_ / "out");
    return RunRoster(csv, fixture_ / "out", fixture_.DataFile(), pictures_, report);
  }

  UniformFixture fixture_;
  compose::PictureCache pictures_{16u << 20};
  imaging::TJpegToBmp converter_;
  std::vector<std::string> saved_, failed_;
  // Runs parallel to saved_, but is filled by Run alone; a test with its own reporter leaves it
  // empty.
  std::vector<std::size_t> savedRows_;
  std::vector<std::pair<std::size_t, std::size_t>> progress_;
};

// The pictures come from the folder named, wherever the batch runs; the current folder stays.
TEST_F(RosterRunTest, PicturesComeFromTheRootWhereverTheBatchRuns) {
  TempDir elsewhere;
  const ScopedCurrentDir there(elsewhere / "");
  fs::create_directories(elsewhere / "out");
  RosterReporter report;
  report.saved = [&](std::size_t, const std::string& name) { saved_.push_back(name); };
  report.failed = [&](std::size_t row, const std::string& m) {
    failed_.push_back(std::to_string(row) + ": " + m);
  };
  report.progress = [](std::size_t, std::size_t) {};
  // "out" is relative and so lands in the other folder, while the last argument names where the
  // pictures are.
  const RosterResult result = RunRoster("id,uniform,medals\nFA One,Navy Dress,[red]\n", "out",
                                        fixture_.DataFile(), pictures_, report, fixture_ / "");
  EXPECT_EQ(failed_, std::vector<std::string>{});
  EXPECT_EQ(result.saved, 1u);
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "out/FA_One.bmp"));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), elsewhere / ""));
}

TEST_F(RosterRunTest, AFailingRowIsReportedAndTheBatchGoesOn) {
  // Row 6 fails on its show_all before it uses up a name, so row 7 becomes FA_One-2 and not
  // FA_One-3.
  const RosterResult result =
      Run("id,uniform,medals,show_all\n"
          "FA One,Navy Dress,[red]x2,1\n"
          "zz Two,Navy Dress,,\n"
          "FA Three,\"Navy Dress\",\"[red]x2 \",yes\n"
          "fa ../../etc/x,Navy Field,[green],no\n"
          "FA One,Navy Dress,,maybe\n"
          "FA One,Navy Dress,,\n");
  EXPECT_EQ(result.saved, 3u);
  EXPECT_EQ(result.failed, 3u);
  EXPECT_EQ(failed_, (std::vector<std::string>{
                         "3: Invalid Rank Specified", "4: '2 ' is not a valid integer value.",
                         "6: show_all is 'maybe'; use 1 or 0, true or false, yes or no."}));
  EXPECT_EQ(saved_,
            (std::vector<std::string>{fixture_ / "out/FA_One.bmp", fixture_ / "out/fa_etc_x.bmp",
                                      fixture_ / "out/FA_One-2.bmp"}));
  EXPECT_EQ(savedRows_, (std::vector<std::size_t>{2, 5, 7}));
  // Progress counts failed rows too and leaves out the header: six rows, of which three were
  // saved.
  EXPECT_EQ(progress_.back(), (std::pair<std::size_t, std::size_t>{6, 6}));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(fixture_ / "out")) {
    files.push_back(e.path().filename());
  }
  EXPECT_EQ(files.size(), 3u);
}

TEST_F(RosterRunTest, ARowSavesWhatTheSingleRunSaves) {
  Run("uniform,id,show_all,medals\nNavy Dress,FA One,true,[red]x2[green]\n");
  ASSERT_EQ(saved_.size(), 1u) << ::testing::PrintToString(failed_);
  const compose::Outcome single = compose::CreateUniform(
      {"FA One", "Navy Dress", "[red]x2[green]", true}, converter_, fixture_.DataFile());
  compose::SaveUniform(*single.picture, fixture_ / "single.bmp");
  EXPECT_EQ(ReadBytes(saved_[0]), ReadBytes(fixture_ / "single.bmp"));
}

TEST_F(RosterRunTest, ACsvUtf8FileWithAByteOrderMarkIsRead) {
  // If the byte order mark stayed in the text, it would become part of the first column's name and
  // no id column would be found.
  const RosterResult result = Run("\xEF\xBB\xBFid,uniform\r\nFA \u00C9lo\u00EFse,Navy Dress\r\n");
  EXPECT_EQ(result.saved, 1u) << ::testing::PrintToString(failed_);
  EXPECT_EQ(saved_, (std::vector<std::string>{fixture_ / "out/FA_\u00C9lo\u00EFse.bmp"}));
}

TEST_F(RosterRunTest, RowsAreComposedInMemoryWithoutScratchFiles) {
  fs::remove_all(fixture_ / "temp");
  const RosterResult result =
      Run("id,uniform,medals\nFA One,Navy Dress,[red]\nFA Two,Navy Dress,[red]\n");
  EXPECT_EQ(result.saved, 2u) << ::testing::PrintToString(failed_);
  EXPECT_FALSE(fs::exists(fixture_ / "temp"));
  EXPECT_GT(pictures_.BytesHeld(), 0u);  // kept for the rows after
}

TEST_F(RosterRunTest, AnUnusableFileFailsAsAWhole) {
  EXPECT_THROW(Run(""), std::runtime_error);
  EXPECT_THROW(Run("id,rank\nx,y\n"), std::runtime_error);
  EXPECT_THROW(Run("id,medals\nx,y\n"), std::runtime_error);
  // The unclosed quote comes after a good header, yet the file fails as a whole, and as a
  // std::runtime_error like the others.
  EXPECT_THROW(Run("id,uniform\n\"x,y\n"), std::runtime_error);
  EXPECT_TRUE(saved_.empty());
}

// A spreadsheet's y/n, a form's on/off and a ticked x all say whether every medal is drawn.
TEST_F(RosterRunTest, ShowAllTakesTheCommonYesNoWords) {
  const RosterResult result =
      Run("id,uniform,medals,show_all\n"
          "FA A,Navy Dress,[red]x2,y\nFA B,Navy Dress,[red]x2,N\nFA C,Navy Dress,[red]x2,On\n"
          "FA D,Navy Dress,[red]x2,off\nFA E,Navy Dress,[red]x2,x\n");
  ASSERT_EQ(result.saved, 5u) << ::testing::PrintToString(failed_);
  // The medals start at 110, 90 by default, so x 115 lies in the first medal and 145 in the
  // second, which is drawn when all are shown. Near allows for the small colour changes of JPEG.
  const auto redAt = [&](const std::string& file, int x) {
    return Near(imaging::LoadBmpFile(fixture_ / ("out/" + file)).PixelAt(x, 95), kRedMedal);
  };
  for (const char* all : {"FA_A.bmp", "FA_C.bmp", "FA_E.bmp"}) EXPECT_TRUE(redAt(all, 145)) << all;
  for (const char* one : {"FA_B.bmp", "FA_D.bmp"}) {
    EXPECT_TRUE(redAt(one, 115)) << one;
    EXPECT_FALSE(redAt(one, 145)) << one;
  }
}

}  // namespace
}  // namespace orvane::cli
