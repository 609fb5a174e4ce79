/*
 * Saves bitmaps through the composition version of SaveUniform and checks the files left in a
 * temporary folder. Picture makes repeatable input, and Entries lists the folder so that a stray
 * temporary file is noticed. The tests cover the choice of name, overwriting, failed saves, and
 * keeping modes and links. Here a dot anywhere in the path, even in a folder name, keeps ".bmp"
 * from being added.
 */
#include "composition/save_uniform.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "imaging/bmp_file.hpp"
#include "support/temp_dir.hpp"

namespace orvane::composition {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;

imaging::Bitmap Picture(int w, int h) {
  imaging::Bitmap b;
  b.SetSize(w, h);
  // The product is cut to 8 bits, so the pattern starts over every 256 bytes and is the same on
  // each run.
  for (std::size_t i = 0; i < b.DataSize(); ++i) b.Data()[i] = static_cast<std::uint8_t>(i * 7);
  // Clears the padding between the last pixel, at 3 bytes each, and the end of the row, so no
  // pattern bytes remain there.
  for (int y = 0; y < h; ++y) std::fill(b.Row(y) + 3 * w, b.Row(y) + b.Stride(), 0);
  return b;
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the comparison with a literal list stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveUniformTest, AppendsBmpOnlyWhenThePathHasNoDot) {
  EXPECT_EQ(SaveNameFor("/home/fa/major"), "/home/fa/major.bmp");
  // The dot in "my.pics" is enough: the name "major" itself has none and still gets no suffix.
  EXPECT_EQ(SaveNameFor("/home/fa/my.pics/major"), "/home/fa/my.pics/major");
  EXPECT_EQ(SaveNameFor("uniform.jpg"), "uniform.jpg");
  EXPECT_EQ(SaveNameFor(""), ".bmp");
}

TEST(SaveUniformTest, WritesBmpUnderTheNameAndOverwritesWithoutAsking) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "my.pics");
  const imaging::Bitmap picture = Picture(5, 3);
  // This expects the suffix, so it relies on the temporary folder's own path holding no dot.
  EXPECT_EQ(SaveUniform(picture, dir / "major"), dir / "major.bmp");
  EXPECT_EQ(SaveUniform(picture, dir / "my.pics/major"), dir / "my.pics/major");
  EXPECT_EQ(SaveUniform(picture, dir / "uniform.jpg"), dir / "uniform.jpg");
  EXPECT_EQ(ReadBytes(dir / "uniform.jpg").substr(0, 2), "BM");

  const imaging::Bitmap other = Picture(2, 2);
  SaveUniform(other, dir / "uniform.jpg");
  EXPECT_EQ(imaging::LoadBmpFile(dir / "uniform.jpg").Width(), 2);
  // Lists the top folder only, so the file saved inside my.pics does not appear.
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"major.bmp", "my.pics", "uniform.jpg"}));
}

TEST(SaveUniformTest, AFailedSaveLeavesTheOldFileAndNoStrayFile) {
  TempDir dir;
  const std::string target = dir / "old.bmp";
  WriteText(target, "precious");

  // A file size limit makes the write fail part way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The picture takes at least 30000 bytes, so the write breaks off after some data has gone out.
  // With SIGXFSZ ignored the process gets an error instead of being killed, and the untouched hard
  // limit allows the soft one to be restored.
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string message;
  try {
    SaveUniform(Picture(100, 100), target);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(message, "Cannot write file " + target);
  EXPECT_EQ(ReadBytes(target), "precious");
  // A temporary file left over from the failed write would appear here as a second name.
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"old.bmp"}));

  const std::string gone = dir / "gone/x.bmp";
  try {
    SaveUniform(Picture(2, 2), gone);
    FAIL();
  } catch (const std::runtime_error& e) {
    // Nothing can be created in a folder that does not exist, hence "create" here and "write" for
    // the failure above.
    EXPECT_EQ(e.what(), "Cannot create file " + gone);
  }
  std::filesystem::create_directory(dir.Path() / "folder.bmp");
  EXPECT_THROW(SaveUniform(Picture(2, 2), dir / "folder.bmp"), std::runtime_error);
}

TEST(SaveUniformTest, KeepsTheModeOfAReplacedFileAndFollowsLinks) {
  TempDir dir;
  const std::string target = dir / "kept.bmp";
  WriteText(target, "x");
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, dir / "link.bmp");
  SaveUniform(Picture(2, 2), dir / "link.bmp");
  // The link must survive while the file behind it gets the new picture and keeps its mode.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_EQ(imaging::LoadBmpFile(target).Width(), 2);
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask drops the file type bits, which st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace orvane::composition
