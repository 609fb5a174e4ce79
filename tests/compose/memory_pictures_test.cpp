/*
 * Checks that pictures decoded into memory can stand in for the scratch files. The cache tests
 * cover reuse, replacement, the byte budget and failures; the last test composes one uniform both
 * ways and compares the bytes. Get takes the name a picture is asked for by, which error messages
 * repeat, and the path it is read from.
 */
#include "compose/memory_pictures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "compose/create_uniform.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "support/fake_window.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::compose {
namespace {

using namespace orvane::testing;

TEST(PictureCacheTest, DecodesEachVersionOfAFileOnce) {
  UniformFixture fixture;
  PictureCache cache(1u << 20);
  const PictureCache::Picture first = cache.Get("medals/red.jpg", "medals/red.jpg");
  // Compares pointers, not pixels: getting the same bitmap back shows that the file was not
  // decoded again.
  EXPECT_EQ(cache.Get("medals/red.jpg", "medals/red.jpg").bitmap, first.bitmap);
  EXPECT_EQ(first.bitmap->Width(), 30);

  // The size changes along with the colour, so the width alone tells which version came back.
  fixture.Solid("medals/red.jpg", 12, 8, kGreenMedal);  // a new version of the file
  const PictureCache::Picture second = cache.Get("medals/red.jpg", "medals/red.jpg");
  EXPECT_NE(second.bitmap, first.bitmap);
  EXPECT_EQ(second.bitmap->Width(), 12);
  EXPECT_FALSE(second.stamp == first.stamp);
}

TEST(PictureCacheTest, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  // A row of 30 pixels takes 90 bytes, padded to 92, and 20 rows make 1,840. The budget counts the
  // Bitmap object on top of the pixels.
  UniformFixture fixture;
  // Each 30 x 20 medal takes 1,840 bytes of pixels: room for two.
  PictureCache cache(2 * (1840 + sizeof(imaging::Bitmap)));
  const auto red = cache.Get("red", "medals/red.jpg").bitmap;
  const auto green = cache.Get("green", "medals/green.jpg").bitmap;
  // This Get is also what saves red: without it red would be the oldest entry and would go when
  // mom arrives.
  EXPECT_EQ(cache.Get("red", "medals/red.jpg").bitmap, red);  // red is now the most recent
  cache.Get("mom", "medals/mom.jpg");                         // green goes
  EXPECT_EQ(cache.Get("red", "medals/red.jpg").bitmap, red);
  // Green was dropped, so it is decoded into a new bitmap, which pushes out mom in turn, as red
  // was used after it.
  EXPECT_NE(cache.Get("green", "medals/green.jpg").bitmap, green);
  EXPECT_LE(cache.BytesHeld(), 2 * (1840 + sizeof(imaging::Bitmap)));

  PictureCache none(10);  // smaller than any picture: each is used, none kept
  EXPECT_EQ(none.Get("red", "medals/red.jpg").bitmap->Width(), 30);
  EXPECT_EQ(none.BytesHeld(), 0u);
}

TEST(PictureCacheTest, FailsAsTheConverterDoesNamingThePictureAsAsked) {
  UniformFixture fixture;
  PictureCache cache(1u << 20);
  try {
    // The name is relative and the path is not, so the message shows which of the two it was built
    // from.
    cache.Get("medals/none.jpg", fixture / "medals/none.jpg");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open file medals/none.jpg");
  }
  WriteText("medals/text.jpg", "not a picture");
  EXPECT_THROW(cache.Get("medals/text.jpg", "medals/text.jpg"), imaging::JpegError);
}

// The same uniform as through the scratch files, without writing any.
TEST(MemoryPicturesTest, ComposesWhatTheScratchFilesCompose) {
  UniformFixture fixture;
  FakeWindow viaFiles;
  viaFiles.idLine = "FA X";
  viaFiles.uniform = "Navy Dress";
  viaFiles.medals = "[red]x4[green][nosuch]";
  viaFiles.showAll = true;
  imaging::TJpegToBmp converter;
  CreateUniform(viaFiles, converter, fixture.DataFile());

  // The first run needed this folder. With it gone, a scratch file written by the second run would
  // show up in the last check on the disk.
  std::filesystem::remove_all("temp");
  const std::filesystem::path elsewhere = std::filesystem::temp_directory_path();
  const ScopedCurrentDir away(elsewhere);  // pictures come from the root given, not from here
  FakeWindow inMemory = viaFiles;
  // The copy brings the inputs along but also the finished picture, which is cleared so that the
  // comparison cannot pass on the copied pixels.
  inMemory.picture = {};
  PictureCache cache(1u << 20);
  MemoryPictures pictures(cache, fixture / "");
  CreateUniform(inMemory, pictures, datafile::IniFile(fixture.DataFile()));
  ASSERT_TRUE(inMemory.errors.empty() && inMemory.plain.empty());
  EXPECT_TRUE(inMemory.saveEnabled);
  // Equal sizes are asserted first because std::equal below reads as many bytes from the second
  // picture as the first one has.
  ASSERT_EQ(inMemory.picture.DataSize(), viaFiles.picture.DataSize());
  EXPECT_TRUE(std::equal(inMemory.picture.Data(),
                         inMemory.picture.Data() + inMemory.picture.DataSize(),
                         viaFiles.picture.Data()));
  EXPECT_FALSE(std::filesystem::exists(fixture / "temp"));

  std::vector<std::string> used;
  for (const auto& [path, stamp] : pictures.FilesUsed()) used.push_back(path);
  // Paths come sorted and once each: red is drawn four times but listed once, and the unknown code
  // appears as mom.jpg, its fallback.
  EXPECT_EQ(used,
            (std::vector<std::string>{"medals/green.jpg", "medals/mom.jpg", "medals/red.jpg",
                                      "pics/navy/rips/fa-rip.jpg", "pics/navy/uniforms/fa.jpg"}));
}

}  // namespace
}  // namespace orvane::compose
