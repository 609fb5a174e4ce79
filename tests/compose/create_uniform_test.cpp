#include "compose/create_uniform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "support/fake_window.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::compose {
namespace {

using namespace orvane::testing;

class CreateUniformTest : public ::testing::Test {
 protected:
  // Runs the command; a failure it throws comes back as its message.
  std::string Run() {
    try {
      CreateUniform(window_, converter_, fixture_->DataFile());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  void Inputs(std::string id, std::string uniform, std::string medals = "", bool all = false) {
    window_.idLine = std::move(id);
    window_.uniform = std::move(uniform);
    window_.medals = std::move(medals);
    window_.showAll = all;
  }
  // Pixels of colour `c` lie exactly in 30 x 20 medals with these top-left corners.
  ::testing::AssertionResult MedalsAt(std::vector<std::pair<int, int>> corners, Colour c) const {
    const imaging::Bitmap& p = window_.picture;
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        bool inside = false;
        for (const auto& [cx, cy] : corners) {
          inside |= x >= cx && x < cx + 30 && y >= cy && y < cy + 20;
        }
        if (Near(p.PixelAt(x, y), c) != inside) {
          return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<UniformFixture> fixture_ = std::make_unique<UniformFixture>();
  FakeWindow window_;
  imaging::TJpegToBmp converter_;
};

TEST_F(CreateUniformTest, DrawsUniformRipAndSevenMedalsInRowsOfThree) {
  Inputs("FA Someone", "Navy Dress", "[red]x7", true);
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(window_.errors.empty());
  EXPECT_TRUE(window_.saveEnabled);
  ASSERT_EQ(window_.picture.Width(), 200);
  EXPECT_TRUE(Near(window_.picture.PixelAt(5, 5), kUniformColour));
  EXPECT_TRUE(Near(window_.picture.PixelAt(20, 10), kRipColour));  // ripleft 20, riptop 10
  EXPECT_TRUE(Near(window_.picture.PixelAt(59, 19), kRipColour));
  EXPECT_TRUE(Near(window_.picture.PixelAt(60, 19), kUniformColour));
  EXPECT_TRUE(
      MedalsAt({{110, 90}, {140, 90}, {170, 90}, {110, 110}, {140, 110}, {170, 110}, {110, 130}},
               kRedMedal));
  EXPECT_GE(window_.repaints, 9);
}

TEST_F(CreateUniformTest, ARowLiesBelowTheTallestMedalOfTheRowBefore) {
  // Heights 20, 30 and 25; the next row starts 30 lower.
  Inputs("fa X", "Navy Dress", "[short][tall][mid][green]");
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MedalsAt({{110, 120}}, kGreenMedal));
}

TEST_F(CreateUniformTest, CountsAreHonouredOnlyWithShowAll) {
  Inputs("fa X", "Navy Dress", "[red]x3", false);
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MedalsAt({{110, 90}}, kRedMedal));

  window_.showAll = true;
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MedalsAt({{110, 90}, {140, 90}, {170, 90}}, kRedMedal));

  // Zero draws nothing, but the medal is still converted: a missing file still fails.
  window_.medals = "[red]x0[green]";
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MedalsAt({}, kRedMedal));
  EXPECT_TRUE(MedalsAt({{110, 90}}, kGreenMedal));
  std::filesystem::remove(*fixture_ / "medals/red.jpg");
  EXPECT_EQ(Run(), "Cannot open file medals/red.jpg");
}

TEST_F(CreateUniformTest, UnknownMedalCodesUseMomAndCodesAreLowerCased) {
  Inputs("fa X", "Navy Dress", "[nosuch][GREEN]");
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MedalsAt({{110, 90}}, kMomMedal));
  EXPECT_TRUE(MedalsAt({{140, 90}}, kGreenMedal));
}

// The last code is not trimmed, but the reader drops the blanks around a name asked for.
TEST_F(CreateUniformTest, BlanksAroundTheLastCodeDoNotHideItsMedal) {
  const std::pair<const char*, std::pair<int, int>> cases[] = {{"[red][ green ]", {140, 90}},
                                                               {"[ green ][red]", {110, 90}}};
  for (const auto& [list, corner] : cases) {
    Inputs("fa X", "Navy Dress", list);
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(MedalsAt({corner}, kGreenMedal)) << list;
  }
}

TEST_F(CreateUniformTest, AnEmptyMedalListReadsNoMedals) {
  std::filesystem::remove(*fixture_ / "medals/mom.jpg");
  Inputs("fa X", "Navy Dress", "");
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(window_.saveEnabled);
  EXPECT_FALSE(std::filesystem::exists("temp/medal.bmp"));
}

struct CheckCase {
  const char* id;
  const char* uniform;
  const char* ini;  // what replaces the fixture's data file, or nullptr
  const char* message;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << "'" << c.id << "' '" << c.uniform << "' " << (c.ini ? std::strlen(c.ini) : 0);
}

class CreateUniformChecksTest : public CreateUniformTest,
                                public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CreateUniformChecksTest, ShowsTheErrorDialogAndStops) {
  const CheckCase& c = GetParam();
  if (c.ini) WriteText(fixture_->DataFile(), c.ini);
  Inputs(c.id, c.uniform);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(window_.errors, (std::vector<std::string>{c.message}));
  EXPECT_FALSE(window_.pictureShown);
  EXPECT_FALSE(window_.saveEnabled);
  EXPECT_FALSE(std::filesystem::exists("temp/uniform.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateUniformChecksTest,
    ::testing::Values(
        CheckCase{"", "", nullptr, "No ID Line Specified"},
        CheckCase{"fa X", "", nullptr, "No Uniform Style Specified"},
        CheckCase{"fa X", "Broken", nullptr, "Invalid Rank Specified"},  // no such section
        CheckCase{"fa X", "Removed Since Start", nullptr, "Error in Division Type"},
        CheckCase{"zz X", "Navy Dress", nullptr, "Invalid Rank Specified"},
        CheckCase{"   ", "Navy Dress", nullptr, "Invalid Rank Specified"},
        CheckCase{"fa X", "U", "[UniformTypes]\nU=d\n[d]\n", "Invalid Rank Specified"},
        CheckCase{"fa X", "U", "[UniformTypes]\nU=d\n[d]\nranks=fa\n",
                  "INI Data file error. (DIR)\r\nConsult FA Drennic"},
        CheckCase{"fa X", "U", "[UniformTypes]\nU=d\n[d]\nranks=fa\ndir=ERROR\n",
                  "INI Data file error. (DIR)\r\nConsult FA Drennic"},
        CheckCase{"fa X", "U", "[UniformTypes]\nU=d\n[d]\nranks=fa\ndir=x\n",
                  "INI Data file error. (UNIFORM)\r\nConsult FA Drennic"},
        CheckCase{"fa X", "U", "[UniformTypes]\nU=d\n[d]\nranks=fa\ndir=x\nfa.uniform=u\n",
                  "INI Data file error. (RIP)\r\nConsult FA Drennic"}));

TEST_F(CreateUniformTest, RanksAreASubstringTestAfterLowerCasing) {
  for (const char* id : {"FA Someone", "fa Someone", "a Someone", "VA Other"}) {
    window_ = FakeWindow();
    Inputs(id, "Navy Field");
    const std::string failure = Run();
    // "a" lies inside "fa,va": accepted by the rank test, then it has no uniform key.
    if (std::string(id) == "a Someone") {
      EXPECT_EQ(window_.errors,
                (std::vector<std::string>{"INI Data file error. (UNIFORM)\r\nConsult FA Drennic"}));
    } else {
      EXPECT_EQ(failure, "") << id;
      EXPECT_TRUE(window_.errors.empty()) << id;
    }
  }
}

TEST_F(CreateUniformTest, WithoutTheTempFolderNothingChanges) {
  std::filesystem::remove_all("temp");
  Inputs("fa X", "Navy Dress", "[red]");
  EXPECT_EQ(Run(), "Cannot create file temp/uniform.bmp");
  EXPECT_FALSE(window_.pictureShown);
  EXPECT_FALSE(window_.saveEnabled);
  EXPECT_FALSE(std::filesystem::exists("temp"));
}

TEST_F(CreateUniformTest, ABadPlacementFailsAfterTheUniformIsShown) {
  std::string ini = kFixtureIni;
  ini.replace(ini.find("fa.riptop=10"), 12, "fa.riptop=12px");
  WriteText(fixture_->DataFile(), ini);
  Inputs("fa X", "Navy Dress", "[red]");
  EXPECT_EQ(Run(), "'12px' is not a valid integer value");
  EXPECT_TRUE(window_.pictureShown);
  EXPECT_TRUE(Near(window_.picture.PixelAt(20, 10), kUniformColour));  // no rip drawn
  EXPECT_FALSE(window_.saveEnabled);
}

TEST_F(CreateUniformTest, ALaterEntrysFailureLeavesEarlierMedalsDrawn) {
  Inputs("fa X", "Navy Dress", "[red][green]x2[red]y[red]", true);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(window_.plain, (std::vector<std::string>{"Error: Check ID Line"}));
  EXPECT_TRUE(MedalsAt({{110, 90}}, kRedMedal));
  EXPECT_TRUE(MedalsAt({{140, 90}, {170, 90}}, kGreenMedal));
  EXPECT_FALSE(window_.saveEnabled);

  window_.medals = "[red][green]x2 ";  // the last entry is not trimmed
  EXPECT_EQ(Run(), "'2 ' is not a valid integer value");
  EXPECT_TRUE(MedalsAt({{110, 90}}, kRedMedal));
  EXPECT_FALSE(window_.saveEnabled);

  window_.medals = "[red]";
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(window_.saveEnabled);
  window_.idLine = "";  // Save stays enabled after a later run that stops early
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(window_.saveEnabled);
}

TEST_F(CreateUniformTest, HugeCountsFinishAtOnceWithTheRightPicture) {
  Inputs("fa X", "Navy Dress", "[red]x2147483647[green]x$7FFFFFFF[nosuch]bad", true);
  EXPECT_EQ(Run(), "'ad' is not a valid integer value");  // the later entries still ran
  // Rows of red from y = 90 down to the bottom edge, nothing of green.
  EXPECT_TRUE(MedalsAt({{110, 90},
                        {140, 90},
                        {170, 90},
                        {110, 110},
                        {140, 110},
                        {170, 110},
                        {110, 130},
                        {140, 130},
                        {170, 130}},
                       kRedMedal));
  EXPECT_TRUE(MedalsAt({}, kGreenMedal));
}

TEST_F(CreateUniformTest, TheDataFileIsReadAfreshOnEveryRun) {
  Inputs("fa X", "Navy Dress");
  EXPECT_EQ(Run(), "");
  std::string ini = kFixtureIni;
  ini.replace(ini.find("ranks=fa,va"), 11, "ranks=va");
  WriteText(fixture_->DataFile(), ini);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(window_.errors, (std::vector<std::string>{"Invalid Rank Specified"}));
}

// What the command returns, read directly as the composer, the roster and the server read it.
class OutcomeTest : public ::testing::Test {
 protected:
  Outcome Run(const UniformInputs& inputs, DrawingProgress* progress = nullptr) {
    return CreateUniform(inputs, converter_, fixture_.DataFile(), progress);
  }
  void SetMedalsTop(int top) {
    std::string ini = kFixtureIni;
    ini.replace(ini.find("medals.top=90"), 13, "medals.top=" + std::to_string(top));
    WriteText(fixture_.DataFile(), ini);
  }

  UniformFixture fixture_;
  imaging::TJpegToBmp converter_;
};

TEST_F(OutcomeTest, EachEndingWithItsTextAndThePictureDrawnBeforeIt) {
  struct Case {
    UniformInputs inputs;
    Ending ending;
    const char* message;
    bool picture;
  };
  const Case cases[] = {
      {{"fa X", "Navy Dress", "[red]", false}, Ending::Picture, "", true},
      {{"", "Navy Dress", "", false}, Ending::ErrorDialog, "No ID Line Specified", false},
      {{"fa X", "U", "", false}, Ending::ErrorDialog, "Error in Division Type", false},
      {{"fa X", "Navy Dress", "[red][red]y[red]", false},
       Ending::PlainMessage,
       "Error: Check ID Line",
       true},
      {{"fa X", "Navy Dress", "[red][red]x2 ", true},
       Ending::Failure,
       "'2 ' is not a valid integer value",
       true},
      {{"fa X", "Navy Dress", "[red][gone]", false},
       Ending::Failure,
       "Cannot open file medals/gone.jpg",
       true},
  };
  WriteText(fixture_.DataFile(), std::string(kFixtureIni) + "gone=gone.jpg\n");
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.inputs);
    EXPECT_EQ(outcome.ending, c.ending) << c.message;
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.picture.has_value(), c.picture) << c.message;
    EXPECT_EQ(outcome.failure != nullptr, c.ending == Ending::Failure) << c.message;
    // The medal before a failing entry is on the picture.
    if (c.picture) {
      EXPECT_TRUE(Near(outcome.picture->PixelAt(115, 95), kRedMedal)) << c.message;
    }
  }
}

// The input each ending is about and the kind of each failure, as the command knows them: a number
// of the data file that does not convert is no fault of the medal list, even when the list would
// fail too.
TEST_F(OutcomeTest, EachEndingNamesItsInputAndEachFailureItsKind) {
  struct Case {
    UniformInputs inputs;
    const char* ini;  // appended to the fixture's data file
    Field field;
    FailureKind kind;
  };
  const Case cases[] = {
      {{"fa X", "Navy Dress", "[red]", false}, "", Field::None, FailureKind::None},
      {{"", "Navy Dress", "", false}, "", Field::IdLine, FailureKind::None},
      {{"zz X", "Navy Dress", "", false}, "", Field::IdLine, FailureKind::None},
      {{"fa X", "", "", false}, "", Field::Uniform, FailureKind::None},
      {{"fa X", "U", "", false}, "", Field::Uniform, FailureKind::None},
      {{"fa X", "Broken", "", false}, "[nosuch]\nranks=fa\n", Field::None, FailureKind::None},
      // No pictures for a whole rank code are the keeper's; for a piece of one, the ID line's.
      {{"fa X", "Broken", "", false},
       "[nosuch]\nranks=fa\ndir=d\n",
       Field::None,
       FailureKind::None},
      {{"a X", "Navy Dress", "", false}, "", Field::IdLine, FailureKind::None},
      {{"fa X", "Navy Dress", "[plain]", false}, "", Field::None, FailureKind::NotJpeg},
      {{"fa X", "Navy Dress", "[red]y[red]", false}, "", Field::MedalList, FailureKind::None},
      {{"fa X", "Navy Dress", "[red]x2 ", true}, "", Field::MedalList, FailureKind::Conversion},
      {{"fa X", "Odd Top", "[red]x2 ", true}, "", Field::None, FailureKind::Conversion},
      {{"fa X", "Navy Dress", "[gone]", false}, "", Field::None, FailureKind::File},
      {{"fa X", "Navy Dress", "[bad]", false}, "", Field::None, FailureKind::Picture},
  };
  for (const Case& c : cases) {
    std::string ini = std::string(kFixtureIni) + "gone=gone.jpg\nbad=bad.jpg\nplain=plain.jpg\n" +
                      "[odd]\nranks=fa\ndir=pics/navy\nfa.uniform=fa.jpg\nfa.rip=fa-rip.jpg\n" +
                      "fa.riptop=zz\n" + c.ini;
    ini.insert(ini.find("Broken=nosuch\n"), "Odd Top=odd\n");
    WriteText(fixture_.DataFile(), ini);
    WriteText(fixture_ / "medals/bad.jpg", "\xff\xd8\xff\xe0 no picture");
    WriteText(fixture_ / "medals/plain.jpg", "plain text");
    const Outcome outcome = Run(c.inputs);
    EXPECT_EQ(outcome.field, c.field) << c.inputs.medals << " " << outcome.message;
    EXPECT_EQ(outcome.failureKind, c.kind) << c.inputs.medals << " " << outcome.message;
  }
}

// A failure while a picture is read names that picture, as the data file has it.
TEST_F(OutcomeTest, AFailedPictureIsNamed) {
  WriteText(fixture_.DataFile(), std::string(kFixtureIni) + "plain=plain.jpg\ngone=gone.jpg\n");
  WriteText(fixture_ / "medals/plain.jpg", "plain text");
  const struct {
    const char* medals;
    const char* picture;
  } cases[] = {{"[red][plain]", "medals/plain.jpg"},
               {"[gone]", "medals/gone.jpg"},
               {"[red]x2 ", ""},
               {"[red]", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"fa X", "Navy Dress", c.medals, true}).failedPicture, c.picture) << c.medals;
  }
}

TEST_F(OutcomeTest, NoticesNameFallbackCodesAndIgnoredCounts) {
  const Outcome without = Run({"fa X", "Navy Dress", "[nosuch][red]x3[NoSuch][green]x0[other]"});
  ASSERT_EQ(without.ending, Ending::Picture);
  EXPECT_EQ(without.notices.fallbackCodes, (std::vector<std::string>{"nosuch", "other"}));
  EXPECT_EQ(without.notices.countsIgnored, (std::vector<MedalEntry>{{"red", 3}, {"green", 0}}));

  // With Show all Medals the counts are used, and a code drawn no times is no notice.
  const Outcome with = Run({"fa X", "Navy Dress", "[red]x2[nosuch]x0[mid]", true});
  EXPECT_TRUE(with.notices.Empty());
}

TEST_F(OutcomeTest, NoticesCountMedalsOutsideAndCutOffAtTheEdge) {
  // 30 x 20 medals from (110, top) on a 200 x 150 uniform, three to a row.
  const struct {
    int top;
    const char* medals;
    std::int64_t outside, cut;
  } cases[] = {
      {90, "[red]x9", 0, 0},    // the last row ends on the bottom edge
      {90, "[red]x30", 21, 0},  // seven rows below the picture
      {140, "[red]x4", 1, 3},   // a row cut by the bottom edge, then one below it
      {-10, "[red]x4", 0, 3},   // a row cut by the top edge
      // Five rows above, seven inside, one cut, and the rest below, skipped at once but counted.
      {-100, "[red]x2147483647", 2147483647 - 21 - 3, 3},
  };
  for (const auto& c : cases) {
    SetMedalsTop(c.top);
    const Outcome outcome = Run({"fa X", "Navy Dress", c.medals, true});
    ASSERT_EQ(outcome.ending, Ending::Picture) << outcome.message;
    EXPECT_EQ(outcome.notices.medalsOutside, c.outside) << c.top << " " << c.medals;
    EXPECT_EQ(outcome.notices.medalsCut, c.cut) << c.top << " " << c.medals;
  }
}

// The window is told of the uniform once it is loaded and of each drawing, with the picture as it
// stands at that moment.
TEST_F(OutcomeTest, ProgressSeesThePictureAsItIsDrawn) {
  struct Recorder : DrawingProgress {
    std::vector<std::pair<bool, bool>> seen;  // rip drawn, first medal drawn
    void PictureChanged(const imaging::Bitmap& p) override {
      seen.emplace_back(Near(p.PixelAt(20, 10), kRipColour), Near(p.PixelAt(115, 95), kRedMedal));
    }
  } recorder;
  const Outcome outcome = Run({"fa X", "Navy Dress", "[red][green]", false}, &recorder);
  ASSERT_EQ(outcome.ending, Ending::Picture);
  EXPECT_EQ(recorder.seen, (std::vector<std::pair<bool, bool>>{
                               {false, false}, {true, false}, {true, true}, {true, true}}));
}

// A front end that weighs the work before it is done learns the picture the run reads first, and
// nothing when the run ends before it reads one.
TEST_F(OutcomeTest, TheFirstPictureReadIsKnownBeforeTheRun) {
  struct FirstPicture : PictureSource {
    std::optional<std::string> asked;
    imaging::Bitmap Uniform(const std::string& jpeg) override { Stop(jpeg); }
    const imaging::Bitmap& Rip(const std::string& jpeg) override { Stop(jpeg); }
    const imaging::Bitmap& Medal(const std::string& jpeg) override { Stop(jpeg); }
    [[noreturn]] void Stop(const std::string& jpeg) {
      if (!asked) asked = jpeg;
      throw std::runtime_error("enough");
    }
  };
  const std::string noDir = "[UniformTypes]\nU=d\n[d]\nranks=fa\n";
  const std::string noRip = noDir + "dir=x\nfa.uniform=u.jpg\n";
  const struct {
    UniformInputs inputs;
    std::string ini;  // the data file, or the fixture's when empty
    std::optional<std::string> first;
  } cases[] = {
      {{"fa X", "Navy Dress", "[red]", false}, "", "pics/navy/uniforms/fa.jpg"},
      {{"VA Y", "Navy Field", "", false}, "", "pics/navy/uniforms/fa.jpg"},
      {{"", "Navy Dress", "", false}, "", std::nullopt},
      {{"fa X", "", "", false}, "", std::nullopt},
      {{"fa X", "Gone", "", false}, "", std::nullopt},
      {{"zz X", "Navy Dress", "", false}, "", std::nullopt},
      {{"a X", "Navy Dress", "", false}, "", std::nullopt},  // a piece of "fa" has no pictures
      {{"fa X", "Broken", "", false}, "", std::nullopt},
      {{"fa X", "U", "", false}, noDir, std::nullopt},
      {{"fa X", "U", "", false}, noRip, std::nullopt},
      {{"fa X", "U", "", false}, noRip + "fa.rip=r.jpg\n", "x/uniforms/u.jpg"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = fixture_ / ("case" + std::to_string(++n) + ".ini");
    WriteText(path, c.ini.empty() ? kFixtureIni : c.ini);
    const datafile::IniFile data(path);
    FirstPicture source;
    CreateUniform(c.inputs, source, data);
    EXPECT_EQ(source.asked, c.first) << n;
    EXPECT_EQ(LookUpUniform(c.inputs, data).UniformPicture(), c.first) << n;
  }
}

}  // namespace
}  // namespace orvane::compose
