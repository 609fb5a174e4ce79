#include "sheet/contact_sheet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "compose/memory_pictures.hpp"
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
  // Navy Dress and Navy Field show the same two ranks: two pictures; five medals and the fallback.
  std::size_t pngs = 0;
  for (std::size_t at = 0; (at = page.find("data:image/png;base64,", at)) != std::string::npos;
       ++at) {
    ++pngs;
  }
  EXPECT_EQ(pngs, 2u + 5u + 1u);
  EXPECT_NE(page.find("division section [nosuch] is missing (line 7)"), std::string::npos);

  // What a page that follows the data file would fetch again is what this page holds.
  const std::string again = ContactSheetData(data, "", check::CheckDataFile(data), {});
  EXPECT_EQ(again.rfind("{\"pictures\":[\"data:image/png;base64,", 0), 0u);
  EXPECT_NE(page.find(again), std::string::npos);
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

}  // namespace
}  // namespace orvane::sheet
