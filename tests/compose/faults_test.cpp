// What the file system and hostile input can do to a Create Uniform run: each ends in a clear
// failure, and nothing on disk is lost.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "compose/create_uniform.hpp"
#include "imaging/bmp_file.hpp"
#include "support/fake_window.hpp"
#include "support/uniform_fixture.hpp"

namespace orvane::compose {
namespace {

using namespace orvane::testing;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so files that one test removes or replaces
// are back for the next. Within one test, window_ and converter_ outlive a single run, so later
// runs meet whatever state the earlier ones left.
class FaultTest : public ::testing::Test {
 protected:
  // Folds two ways of failing into one string: the text of a thrown exception, or else the first
  // error dialog. A run that ends in a plain message still returns "". The error list is cleared
  // first because window_ is reused; otherwise a good run after a failed one would report the old
  // error.
  std::string Run(const std::string& medals = "[red][green]") {
    window_.idLine = "FA Someone";
    window_.uniform = "Navy Dress";
    window_.medals = medals;
    window_.errors.clear();
    try {
      CreateUniform(window_, converter_, fixture_.DataFile());
    } catch (const std::exception& e) {
      return e.what();
    }
    return window_.errors.empty() ? "" : window_.errors.front();
  }

  UniformFixture fixture_;
  FakeWindow window_;
  imaging::TJpegToBmp converter_;
};

TEST_F(FaultTest, ScratchFolderMissingReplacedOrReadOnly) {
  fs::remove_all("temp");
  WriteText("temp", "a file where the folder should be");
  EXPECT_EQ(Run(), "Cannot create file temp/uniform.bmp");
  // The file standing in the folder's place must keep its bytes, so a run may neither replace nor
  // remove it to make room.
  EXPECT_EQ(ReadBytes("temp"), "a file where the folder should be");

  fs::remove("temp");
  fs::create_directory("temp");
  if (::geteuid() != 0) {  // root writes into read-only folders
    // Read and execute let the folder be listed and entered but no file be created in it. Write
    // permission has to come back before the last run, which expects success.
    fs::permissions("temp", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Run(), "Cannot create file temp/uniform.bmp");
    fs::permissions("temp", fs::perms::owner_all);
  }
  EXPECT_EQ(Run(), "");
}

TEST_F(FaultTest, AScratchPathThatIsAFolderIsLeftAlone) {
  // The inner folder keeps medal.bmp from being empty, so its survival shows that nothing was
  // deleted recursively.
  fs::create_directories("temp/medal.bmp/keep");
  EXPECT_EQ(Run(), "Cannot create file temp/medal.bmp");
  EXPECT_TRUE(fs::exists("temp/medal.bmp/keep"));
  EXPECT_TRUE(window_.pictureShown);  // the uniform and rip were drawn before
}

TEST_F(FaultTest, AWriteThatFailsPartWayIsReported) {
  // SIGXFSZ by default kills the process when a write passes the size limit. Once it is ignored,
  // the write returns an error that the command can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be set
  // again without privileges.
  small.rlim_cur = 4096;  // the 200 x 150 uniform needs 90 KB
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit covers the whole process, so it is lifted before anything is asserted, and the
  // outcome is kept until then.
  const std::string failure = Run();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(failure, "Cannot write file temp/uniform.bmp");
  EXPECT_FALSE(window_.pictureShown);

  converter_.SetJpegFile("medals/red.jpg");
  // On Linux this device opens normally but refuses each write as if the disk were full, which
  // reaches the write error without a size limit.
  converter_.SetBmpFile("/dev/full");
  try {
    converter_.Convert();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot write file /dev/full");
  }
  EXPECT_TRUE(fs::exists("/dev/full"));  // a device is written to, never deleted
}

TEST_F(FaultTest, APictureRemovedBetweenTwoRuns) {
  EXPECT_EQ(Run(), "");
  fs::remove("medals/green.jpg");
  EXPECT_EQ(Run(), "Cannot open file medals/green.jpg");
  // The green medal is still missing here, yet the message names the uniform, because that picture
  // is read first.
  fs::remove("pics/navy/uniforms/fa.jpg");
  EXPECT_EQ(Run(), "Cannot open file pics/navy/uniforms/fa.jpg");
}

TEST_F(FaultTest, DataFileFolderEmptyOrChangedBetweenRuns) {
  const std::string data = fixture_.DataFile();
  EXPECT_EQ(Run(), "");
  // An empty file, a folder in its place and an unreadable file all count as data without entries,
  // so the uniform style is not found and no file error appears.
  WriteText(data, "");
  EXPECT_EQ(Run(), "Error in Division Type");
  fs::remove(data);
  fs::create_directory(data);
  EXPECT_EQ(Run(), "Error in Division Type");
  fs::remove(data);
  WriteText(data, kFixtureIni);
  EXPECT_EQ(Run(), "");
  if (::geteuid() != 0) {
    fs::permissions(data, fs::perms::none);
    EXPECT_EQ(Run(), "Error in Division Type");
    fs::permissions(data, fs::perms::owner_all);
  }
}

TEST_F(FaultTest, TheLongestMedalListsOfAnyContentFinish) {
  // The fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 random(2026);
  const std::string alphabet = "[]x$0123456789abcdefABCDEF -+\t\x01\xFF";
  // Round 0 is nothing but opening brackets, rounds 1 and 2 are random, and only round 2 has
  // counts honoured.
  for (int round = 0; round < 3; ++round) {
    std::string list(32767, '[');
    if (round > 0) {
      for (char& c : list) c = alphabet[random() % alphabet.size()];
    }
    window_ = FakeWindow();
    window_.showAll = round == 2;
    const std::string outcome = Run(list);
    // Whatever the outcome, it is one of the command's own.
    const bool known =
        outcome.empty() || outcome.find("is not a valid integer value") != std::string::npos;
    EXPECT_TRUE(known) << outcome;
  }
}

}  // namespace
}  // namespace orvane::compose
