// A file descriptor that closes itself, and the few whole-buffer operations the BMP code needs.
#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "files/file_stamp.hpp"

namespace orvane::files {

// A file that cannot be opened, created or written: "Cannot open file <name>" and the like.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PosixFile {
 public:
  PosixFile() = default;
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() { Close(); }
  PosixFile(PosixFile&& other) noexcept : fd_(other.Release()) {}
  PosixFile& operator=(PosixFile&& other) noexcept;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // The advisory lock call (flock); tests replace it to play filesystems that cannot lock.
  using LockCall = int (*)(int fd, int operation);

  // Opens an existing regular file for reading, without a lock. Never blocks: anything else
  // (a FIFO, a device, a folder) is a file that cannot be opened.
  static PosixFile OpenRegular(const std::string& path);
  // The same with a shared advisory lock, so that readers do not keep each other out but a writer
  // does.
  static PosixFile OpenForReading(const std::string& path, LockCall lock = ::flock);
  // Creates or empties a file for reading and writing with an exclusive advisory lock.
  // Either fails when another holds a lock that conflicts; where the filesystem cannot lock at all
  // (a network share without a lock service), the file is opened without one.
  static PosixFile CreateForWriting(const std::string& path, LockCall lock = ::flock);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  int Release();
  // Returns false when closing reports an error (for a written file: data may be lost).
  bool Close();

  bool WriteAll(const void* data, std::size_t size);
  // Both pieces, one after the other, in as few calls as the system allows.
  bool WriteAll(const void* first, std::size_t firstSize, const void* second,
                std::size_t secondSize);
  // Reads from the current offset until `size` bytes or the end of the file; the count read, or -1
  // on an error.
  std::int64_t ReadUpTo(void* data, std::size_t size) const;
  // Reads exactly `size` bytes at `offset`; false on a short read or an error.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
  // Size of the file, or -1.
  std::int64_t Size() const;

 private:
  int fd_ = -1;
};

// Takes the advisory lock `operation` (LOCK_SH or LOCK_EX) on `fd` unless another holds one that
// conflicts: false only then. Where the filesystem cannot lock at all, the file goes unlocked.
bool LockUnlessHeld(int fd, int operation, PosixFile::LockCall lock = ::flock);

// The bytes of a regular file, up to `limit` of them, with the version of the file they are of.
struct FileContents {
  std::string bytes;
  FileStamp stamp;
};

// The positioned read call (pread); tests replace it to change a file in the middle of a read.
using PreadCall = ssize_t (*)(int fd, void* data, std::size_t size, off_t offset);

// The contents of the regular file open as `file`, from its start. A file that changed while it
// was read (its stamp before and after differ) is read again, a few times at most; the stamp
// returned is the one from before the read, so that a file still changing is seen as changed
// next time. Nothing when it is not a regular file or cannot be read.
std::optional<FileContents> ReadWholeFile(const PosixFile& file, std::size_t limit,
                                          PreadCall read = ::pread);

// The same for the file at `path`, opened without a lock.
std::optional<FileContents> ReadRegularFile(const std::string& path, std::size_t limit);

}  // namespace orvane::files
