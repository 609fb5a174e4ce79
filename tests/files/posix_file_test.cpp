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

// A writer rewriting the file in place in the middle of a read, as many times as asked: the first
// reads see the old bytes, then the new ones come.
struct RewriteDuringRead {
  static inline std::string path;
  static inline std::string after;
  static inline int rewrites = 0;
  static ssize_t Read(int fd, void* data, std::size_t size, off_t offset) {
    const ssize_t n = ::pread(fd, data, std::min<std::size_t>(size, 3), offset);
    if (rewrites > 0) {
      --rewrites;
      WriteText(path, after + std::string(rewrites % 7, '+'));  // a size other than the last
    }
    return n;
  }
};

TEST(PosixFileTest, AFileChangedWhileItIsReadIsReadAgain) {
  TempDir dir;
  RewriteDuringRead::path = dir / "data.ini";
  RewriteDuringRead::after = "[new]\nkey=after the change ";
  struct Case {
    int rewrites;
    bool steady;  // read again until the file held still
  };
  for (const Case c : {Case{1, true}, Case{3, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.rewrites);
    WriteText(RewriteDuringRead::path, "[old]\nkey=before the change, a little longer");
    const PosixFile file(::open(RewriteDuringRead::path.c_str(), O_RDONLY));
    RewriteDuringRead::rewrites = c.rewrites;
    const std::optional<FileContents> read =
        ReadWholeFile(file, 1 << 20, &RewriteDuringRead::Read);
    ASSERT_TRUE(read);
    const FileStamp now = FileStamp::OfPath(RewriteDuringRead::path);
    if (c.steady) {
      EXPECT_EQ(read->bytes, ReadBytes(RewriteDuringRead::path));
      EXPECT_EQ(read->stamp, now);
    } else {
      // Still changing after every read: whatever came, with a stamp that the next look sees as
      // old, so that the file is read again then.
      EXPECT_FALSE(read->stamp == now);
    }
  }
}

}  // namespace
}  // namespace orvane::files
