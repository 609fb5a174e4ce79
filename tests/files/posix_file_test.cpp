#include "files/posix_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/temp_dir.hpp"

namespace orvane::files {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;

// Another program's hold on the file: its own open file and advisory lock.
class OtherHolder {
 public:
  OtherHolder(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDWR)) {
    if (fd_ < 0 || ::flock(fd_, operation | LOCK_NB) != 0) std::abort();
  }
  ~OtherHolder() { ::close(fd_); }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

 private:
  int fd_;
};

TEST(PosixFileTest, ReadersShareAFileThatAWriterHoldsAlone) {
  TempDir dir;
  const std::string path = dir / "picture.jpg";
  WriteText(path, "data");
  {
    const OtherHolder reader(path, LOCK_SH);
    EXPECT_TRUE(PosixFile::OpenForReading(path).IsOpen());
    EXPECT_FALSE(PosixFile::CreateForWriting(path).IsOpen());
  }
  {
    const OtherHolder writer(path, LOCK_EX);
    EXPECT_FALSE(PosixFile::OpenForReading(path).IsOpen());
    EXPECT_FALSE(PosixFile::CreateForWriting(path).IsOpen());
  }
  EXPECT_TRUE(PosixFile::CreateForWriting(path).IsOpen());
}

int HeldByAnother(int, int) {
  errno = EWOULDBLOCK;
  return -1;
}
int NoLockService(int, int) {  // NFS without its lock daemon
  errno = ENOLCK;
  return -1;
}
int NotSupported(int, int) {
  errno = EOPNOTSUPP;
  return -1;
}
int NotForThisFile(int, int) {
  errno = EINVAL;
  return -1;
}
int InterruptedOnce(int fd, int operation) {
  static bool interrupted = false;
  if (!interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  return ::flock(fd, operation);
}

TEST(PosixFileTest, OnlyALockHeldElsewhereRefusesTheFile) {
  TempDir dir;
  const std::string path = dir / "share.bmp";
  WriteText(path, "data");
  const std::pair<PosixFile::LockCall, bool> cases[] = {
      {HeldByAnother, false}, {NoLockService, true},   {NotSupported, true},
      {NotForThisFile, true}, {InterruptedOnce, true},
  };
  for (const auto& [lock, opens] : cases) {
    EXPECT_EQ(PosixFile::OpenForReading(path, lock).IsOpen(), opens);
    EXPECT_EQ(PosixFile::CreateForWriting(path, lock).IsOpen(), opens);
  }
  EXPECT_EQ(ReadBytes(path), "");  // emptied by the writes that were let in
}

// A pipe takes 64 KiB at a time: the pieces go out in several short writes.
TEST(PosixFileTest, TwoPiecesAreWrittenWholeAcrossShortWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string first(100000, 'a'), second(150000, 'b');
  std::string received;
  std::thread reader([&] {
    char buffer[7000];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  PosixFile out(ends[1]);
  EXPECT_TRUE(out.WriteAll(first.data(), first.size(), second.data(), second.size()));
  out.Close();
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, first + second);

  PosixFile full(::open("/dev/full", O_WRONLY));
  EXPECT_FALSE(full.WriteAll("x", 1, "y", 1));
}

}  // namespace
}  // namespace orvane::files
