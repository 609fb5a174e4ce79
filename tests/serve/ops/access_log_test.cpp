// The access log appended to a file that logrotate renames under it.
#include "serve/ops/access_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane::serve {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;

// These tests write records through AccessLog into a temporary directory and read the files back
// as lines, with a rename standing in for log rotation. Done writes to whichever file the log
// holds open, so a rename alone changes nothing and only Reopen moves the writing to a new file at
// the old path. The last test does the same while several threads write.
ExchangeRecord RequestFor(const std::string& target) {
  ExchangeRecord record;
  record.client = "127.0.0.1";
  record.method = "GET";
  record.target = target;
  record.version = "HTTP/1.1";
  record.status = 200;
  return record;
}

// An empty file gives no lines. A last line without its newline looks like a whole one here, so
// the thread test checks the final byte itself.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AccessLogTest, AppendsToTheFileAndAfterAReopenToTheNewOneInTheRenamedOnesPlace) {
  TempDir dir;
  const std::string path = dir / "access.log";
  orvane::testing::WriteText(path, "an earlier line\n");
  AccessLog log(path);
  log.Done(RequestFor("/first"));
  std::filesystem::rename(path, dir / "access.log.1");
  log.Done(RequestFor("/second"));  // still into the renamed file, as logrotate expects
  EXPECT_EQ(log.Reopen(), "reopened the log file " + path);
  log.Done(RequestFor("/third"));

  const std::vector<std::string> old = Lines(dir / "access.log.1"), now = Lines(path);
  // Three lines, the first written before the log was opened, show that opening appends and does
  // not truncate.
  ASSERT_EQ(old.size(), 3u);
  EXPECT_EQ(old[0], "an earlier line");
  EXPECT_NE(old[1].find("\"GET /first HTTP/1.1\" 200 "), std::string::npos) << old[1];
  EXPECT_NE(old[2].find("\"GET /second HTTP/1.1\" 200 "), std::string::npos) << old[2];
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0].find("\"GET /third HTTP/1.1\" 200 "), std::string::npos) << now[0];
}

TEST(AccessLogTest, ANewFileIsReadableByItsGroupAlone) {
  TempDir dir;
  // The umask would hide bits asked for in excess: under 022 a file created with 0660 would also
  // show 0640. It belongs to the whole process, so it is put back before any assertion can leave
  // the test.
  const mode_t before = ::umask(0);
  { AccessLog log(dir / "access.log"); }
  ::umask(before);
  struct stat made {};
  ASSERT_EQ(::stat((dir / "access.log").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0640u);
}

TEST(AccessLogTest, AFileThatCannotBeOpenedIsSaidAtStartAndKeepsTheOldOneOnAReopen) {
  TempDir dir;
  EXPECT_THROW(AccessLog(dir / "missing/access.log"), files::FileError);

  const std::string path = dir / "logs/access.log";
  std::filesystem::create_directory(dir / "logs");
  AccessLog log(path);
  // Moving the directory makes the path impossible to open, while the descriptor already held
  // still reaches the file.
  std::filesystem::rename(dir / "logs", dir / "gone");
  const std::string said = log.Reopen();
  EXPECT_NE(said.find("cannot open the log file " + path), std::string::npos) << said;
  log.Done(RequestFor("/kept"));
  ASSERT_EQ(Lines(dir / "gone/access.log").size(), 1u);
}

// Lines written by many threads while the file is renamed and reopened again and again: each line
// whole in one file or the other, none lost.
TEST(AccessLogTest, NoLineIsSplitOrLostAcrossReopens) {
  TempDir dir;
  const std::string path = dir / "access.log";
  AccessLog log(path);
  constexpr int kThreads = 4, kLines = 2000, kReopens = 50;
  const std::string target = "/" + std::string(3000, 'x');  // longer than a pipe's atomic write
  std::atomic<int> running = kThreads;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int n = 0; n < kLines; ++n) log.Done(RequestFor(target));
      --running;
    });
  }
  int reopens = 0;
  // Writers may finish before the fiftieth reopen, so the loop also ends with them. Each round
  // takes a new number, since renaming onto an earlier file would replace it and lose its lines.
  while (reopens < kReopens && running > 0) {
    std::filesystem::rename(path, dir / ("access.log." + std::to_string(reopens++)));
    log.Reopen();
  }
  // All writers must be done before the files are counted.
  for (std::thread& w : writers) w.join();

  std::size_t lines = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir.Path())) {
    const std::string text = ReadBytes(file.path().string());
    // A file may be empty when no line was written between two reopens.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << file.path();
    for (const std::string& line : Lines(file.path().string())) {
      ++lines;
      ASSERT_EQ(line.rfind("127.0.0.1 - - [", 0), 0u) << file.path();
      ASSERT_NE(line.find("\"GET " + target + " HTTP/1.1\" 200 0 \"-\" \"-\" "), std::string::npos);
    }
  }
  EXPECT_EQ(lines, std::size_t{kThreads} * kLines);
  // Without at least one reopen during the writing the count would prove nothing.
  EXPECT_GT(reopens, 0);
}

}  // namespace
}  // namespace orvane::serve
