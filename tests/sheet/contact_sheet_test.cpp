#include "sheet/contact_sheet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "compose/memory_pictures.hpp"
#include "sheet/card_memo.hpp"
#include "sheet/sheet_card.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::sheet {

// Found by the tests' messages through the namespace of the types.
void PrintTo(const Box& b, std::ostream* os) {
  *os << b.left << "," << b.top << " " << b.width << " x " << b.height;
}
void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.key << "=" << p.value << " (line " << p.line << ")";
}

namespace {

using namespace orvane::testing;

class SheetCardTest : public ::testing::Test {
 protected:
  SheetCard Card(const std::string& uniform, const std::string& rank, const std::string& medals,
                 bool showAll = false) {
    return ComposeCard(uniform, rank, {medals, showAll}, data_, cache_, "", lines_);
  }

  UniformFixture fixture_;
  datafile::IniFile data_{fixture_.DataFile()};
  KeyLines lines_{data_.Layout()};
  compose::PictureCache cache_{16u << 20};
};

// The boxes are where Create Uniform draws, labelled with the keys, values and lines that put
// them there.
TEST_F(SheetCardTest, BoxesAreWhereTheDataFilePlacesThePieces) {
  const SheetCard fa = Card("Navy Dress", "fa", "[red][green][tall]");
  ASSERT_EQ(fa.outcome.ending, compose::Ending::Picture) << fa.outcome.message;
  EXPECT_EQ(fa.rip, (Box{20, 10, 40, 10}));
  EXPECT_EQ(fa.ripTop, (Placement{"fa.riptop", 10, 13}));
  EXPECT_EQ(fa.ripLeft, (Placement{"fa.ripleft", 20, 14}));
  EXPECT_EQ(fa.firstMedal, (Box{110, 90, 30, 20}));
  EXPECT_EQ(fa.medals, (Box{110, 90, 70, 30}));  // 30 + 30 + 10 wide, the tall one 30 high
  EXPECT_EQ(fa.medalsLeft, (Placement{"medals.left", 110, 17}));
  EXPECT_EQ(fa.medalsTop, (Placement{"medals.top", 90, 18}));
  EXPECT_TRUE(Near(fa.outcome.picture->PixelAt(20, 10), kRipColour));

  // Placed by the defaults, which stand on no line; rows of three under Show all Medals.
  const SheetCard va = Card("Navy Field", "va", "[red]x7", true);
  EXPECT_EQ(va.ripTop, (Placement{"va.riptop", 130, 0}));
  EXPECT_EQ(va.ripLeft, (Placement{"va.ripleft", 110, 0}));
  EXPECT_EQ(va.medals, (Box{110, 90, 90, 60}));

  // The picture is the one members get.
  compose::MemoryPictures pictures(cache_, "");
  const compose::Outcome members =
      compose::CreateUniform({"fa", "Navy Dress", "[red][green][tall]"}, pictures, data_);
  EXPECT_EQ(
      std::memcmp(fa.outcome.picture->Data(), members.picture->Data(), members.picture->DataSize()),
      0);
}

TEST_F(SheetCardTest, ARunThatStopsHasNoBoxes) {
  const SheetCard none = Card("Navy Dress", "fa", "");
  EXPECT_TRUE(none.rip);
  EXPECT_FALSE(none.firstMedal);
  WriteText(fixture_.DataFile(), std::string(kFixtureIni) + "[navy]\n");
  std::filesystem::remove(fixture_ / "pics/navy/rips/fa-rip.jpg");
  const SheetCard lost = Card("Navy Dress", "fa", "[red]");
  EXPECT_EQ(lost.outcome.ending, compose::Ending::Failure);
  EXPECT_EQ(lost.outcome.message, "Cannot open file pics/navy/rips/fa-rip.jpg");
  EXPECT_TRUE(lost.outcome.picture) << "the uniform was drawn before the rip failed";
  EXPECT_FALSE(lost.rip);
}

TEST(ContactSheetTest, TheFirstThreeMedalsThatCanBeTypedAreTheSample) {
  const datafile::IniFile data =
      datafile::IniFile::FromBytes("[Medals]\na=a.jpg\nb[1]=b.jpg\nc=c.jpg\nd=d.jpg\ne=e.jpg\n");
  EXPECT_EQ(SampleMedalList(datafile::UniformData(data)), "[a][c][d]");
  EXPECT_EQ(SampleMedalList(datafile::UniformData(datafile::IniFile::FromBytes(""))), "");
}

// One page that asks for nothing elsewhere, each distinct picture in it once.
TEST(ContactSheetTest, APageWithItsPicturesInsideEachOnce) {
  UniformFixture fixture;
  const datafile::IniFile data(fixture.DataFile());
  const std::string page = ContactSheet(data, "", check::CheckDataFile(data), {});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_FALSE(std::regex_search(page, std::regex("https?:", std::regex::icase)));
  EXPECT_EQ(page.find("<!--sheet data-->"), std::string::npos);
  EXPECT_NE(page.find("\"medalList\":\"[red][green][tall]\""), std::string::npos);
  // Navy Dress and Navy Field show the same two ranks: two pictures; the one rip both ranks
  // share; five medals and the fallback.
  std::size_t pngs = 0;
  for (std::size_t at = 0; (at = page.find("data:image/png;base64,", at)) != std::string::npos;
       ++at) {
    ++pngs;
  }
  EXPECT_EQ(pngs, 2u + 1u + 5u + 1u);
  // Every rip box names that rip's picture, to draw while it moves.
  const std::regex ripPicture(R"re("rip":\{"box":\[\d+,\d+,40,10\],"picture":(\d+))re");
  std::size_t rips = 0;
  std::set<std::string> ripPictures;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), ripPicture);
       it != std::sregex_iterator(); ++it, ++rips) {
    ripPictures.insert((*it)[1]);
  }
  EXPECT_EQ(rips, 4u);
  EXPECT_EQ(ripPictures.size(), 1u);
  EXPECT_NE(page.find("division section [nosuch] is missing (line 7)"), std::string::npos);

  // What a page that follows the data file would fetch again is what this page holds.
  const std::string again = ContactSheetData(data, "", check::CheckDataFile(data), {});
  EXPECT_EQ(again.rfind("{\"pictures\":[\"data:image/png;base64,", 0), 0u);
  EXPECT_NE(page.find(again), std::string::npos);
}

// A problem the keeper accepts is shown as a note where the problem would be.
TEST(ContactSheetTest, AnAcceptedProblemIsShownAsANote) {
  UniformFixture fixture(std::string(kFixtureIni) + "[Check]\naccept=large-uniforms\n");
  fixture.Solid("pics/navy/uniforms/fa.jpg", 480, 360, kUniformColour);
  const datafile::IniFile data(fixture.DataFile());
  const check::CheckReport report = check::CheckDataFile(data);
  ASSERT_FALSE(report.notes.empty());
  const std::string json = ContactSheetData(data, "", report, {});
  EXPECT_NE(json.find(R"({"kind":"note","text":")" + report.notes.front().text), std::string::npos);
}

// A page served by a server that follows its files may ask that server, and knows where and which
// version it holds; the sheet from disk asks for nothing. Made in one go or from its data, the
// page is the same.
TEST(ContactSheetTest, APageThatFollowsItsServerAndOneThatAsksForNothing) {
  UniformFixture fixture;
  const datafile::IniFile data(fixture.DataFile());
  const check::CheckReport report = check::CheckDataFile(data);
  const std::string fromDisk = ContactSheet(data, "", report, {});
  EXPECT_NE(fromDisk.find("connect-src 'none'"), std::string::npos);
  EXPECT_EQ(fromDisk.find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(fromDisk.find("\"follow\""), std::string::npos);

  SheetOptions options;
  options.dataPath = "club/data.ini";
  options.follow = {"keeper.json", "v1"};
  const std::string followed = ContactSheet(data, "", report, options);
  EXPECT_NE(followed.find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(followed.find("connect-src 'none'"), std::string::npos);
  EXPECT_NE(followed.find(R"("dataFile":"club/data.ini")"), std::string::npos);
  EXPECT_NE(followed.find(R"("follow":{"address":"keeper.json","version":"v1"})"),
            std::string::npos);
  EXPECT_EQ(ContactSheetPage(ContactSheetData(data, "", report, options), options), followed);
}

// A key written again on later lines is read from its first; the others are named, as the lines
// that the keeper's pasted line does not replace.
TEST(ContactSheetTest, APlacementWrittenTwiceNamesTheLinesNotRead) {
  UniformFixture fixture;
  std::string ini = kFixtureIni;
  ini.replace(ini.find("fa.ripleft=20\n"), 14, "fa.ripleft=20\nfa.riptop=12\nFA.RIPTOP=14\n");
  WriteText(fixture.DataFile(), ini);
  const datafile::IniFile data(fixture.DataFile());
  const std::string json = ContactSheetData(data, "", check::CheckDataFile(data), {});
  EXPECT_NE(json.find(R"("top":{"key":"fa.riptop","value":10,"line":13,"ignored":[15,16]})"),
            std::string::npos);
  EXPECT_NE(json.find(R"("left":{"key":"fa.ripleft","value":20,"line":14})"), std::string::npos);
}

// A data file of no sections would show the caption of its missing keys, "ERROR (ver ERROR)":
// the sheet says what is wrong with the file instead. Its texts reach the page without a control
// character, which a UTF-16 file is full of.
TEST(ContactSheetTest, AnEmptyMissingOrUnreadableDataFileIsNamed) {
  UniformFixture fixture;
  const std::string path = fixture / "club.ini";
  struct Case {
    const char* bytes;  // nullptr: no file
    std::string heading;
  };
  const std::string utf16("\xFF\xFE[\0U\0n\0i\0f\0o\0r\0m\0s\0]\0\r\0\n\0", 24);
  for (const auto& [bytes, heading] :
       {Case{nullptr, "the data file " + path + " is missing"},
        Case{"", "the data file " + path + " is empty"},
        Case{utf16.c_str(), "the data file " + path + " has no section the program can read"}}) {
    std::filesystem::remove(path);
    if (bytes) WriteText(path, bytes == utf16.c_str() ? utf16 : std::string(bytes));
    const datafile::IniFile data(path);
    const std::string page = ContactSheet(data, "", check::CheckDataFile(data), {});
    EXPECT_NE(page.find(R"("heading":"Contact sheet: )" + heading + "\""), std::string::npos)
        << heading;
    EXPECT_EQ(page.find('\0'), std::string::npos) << heading;
    EXPECT_EQ(page.find("\\u0000"), std::string::npos) << heading;
    if (bytes == utf16.c_str()) {
      EXPECT_NE(page.find("written in UTF-16"), std::string::npos);
    }
  }
  // A stray control character in a file otherwise read shows as an escape.
  WriteText(path, std::string("[Uniforms]\r\nab\0cd\r\n", 18));
  const datafile::IniFile stray(path);
  const std::string page = ContactSheet(stray, "", check::CheckDataFile(stray), {});
  EXPECT_EQ(page.find('\0'), std::string::npos);
  EXPECT_NE(page.find(R"(ab\\x00cd)"), std::string::npos);
  const datafile::IniFile sample(fixture.DataFile());
  EXPECT_EQ(ContactSheet(sample, "", check::CheckDataFile(sample), {}).find("\"heading\""),
            std::string::npos);
}

// Made again after each edit with the cards of the sheet before, the sheet is byte for byte the one
// made from scratch; the cards whose data and pictures did not change are not made again.
TEST(ContactSheetTest, ASheetMadeWithTheCardsOfTheLastIsTheSheetMadeAnew) {
  std::string ini = kFixtureIni;
  ini.replace(ini.find("Broken="), 0, "Army Dress=army\n");
  ini.replace(ini.find("[Medals]"), 0,
              "[army]\nranks=pvt\ndir=pics/army\npvt.uniform=pvt.jpg\npvt.rip=pvt-rip.jpg\n");
  UniformFixture fixture(ini);
  for (const char* folder : {"pics/army", "pics/army/uniforms", "pics/army/rips"}) {
    std::filesystem::create_directory(fixture / folder);
  }
  fixture.Solid("pics/army/uniforms/pvt.jpg", 180, 140, kUniformColour);
  fixture.Solid("pics/army/rips/pvt-rip.jpg", 30, 12, kRipColour);
  const auto edit = [&ini, &fixture](const std::string& old, const std::string& now) {
    ASSERT_NE(ini.find(old), std::string::npos) << old;
    ini.replace(ini.find(old), old.size(), now);
    WriteText(fixture.DataFile(), ini);
  };
  struct Case {
    const char* what;
    std::function<void(SheetOptions&)> apply;
    std::uint64_t reused;  // of the five cards: Navy Dress and Navy Field, fa and va; Army pvt
  };
  const Case cases[] = {
      {"nothing", [](SheetOptions&) {}, 5},
      {"a rip moved", [&](SheetOptions&) { edit("fa.riptop=10", "fa.riptop=14"); }, 1},
      {"a line above every division", [&](SheetOptions&) { edit("[Uniforms]", "; c\n[Uniforms]"); },
       5},
      {"a key written again",
       [&](SheetOptions&) { edit("medals.top=90\n", "medals.top=90\nfa.ripleft=3\n"); }, 5},
      {"a rip picture redrawn",
       [&](SheetOptions&) { fixture.Solid("pics/army/rips/pvt-rip.jpg", 34, 14, kGreenMedal); }, 4},
      {"a medal's file", [&](SheetOptions&) { edit("green=green.jpg", "green=mid.jpg"); }, 0},
      {"another medal list",
       [](SheetOptions& options) {
         options.medals = "[short]x2[red]";
         options.showAll = true;
       },
       0},
      {"a uniform's picture gone",
       [&](SheetOptions&) { std::filesystem::remove(fixture / "pics/navy/uniforms/fa.jpg"); }, 1},
      {"and back",
       [&](SheetOptions&) { fixture.Solid("pics/navy/uniforms/fa.jpg", 200, 150, kRedMedal); }, 1},
      {"a division renamed", [&](SheetOptions&) { edit("Army Dress=army", "Army Dress=Army "); },
       4},
  };
  CardMemo memo;
  SheetOptions options;
  for (const Case& c : cases) {
    c.apply(options);
    const datafile::IniFile data(fixture.DataFile());
    const check::CheckReport report = check::CheckDataFile(data);
    SheetOptions remembering = options;
    remembering.memo = &memo;
    const std::uint64_t reusedBefore = memo.Reused();
    const std::string again = ContactSheetData(data, "", report, remembering);
    EXPECT_EQ(again, ContactSheetData(data, "", report, options)) << c.what;
    if (c.what != std::string("nothing")) {
      EXPECT_EQ(memo.Reused() - reusedBefore, c.reused) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvane::sheet
