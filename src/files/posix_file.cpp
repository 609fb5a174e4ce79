#include "files/posix_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvane::files {

bool LockUnlessHeld(int fd, int operation, PosixFile::LockCall lock) {
  int result;
  do {
    result = lock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // Any other failure means the filesystem cannot lock (NFS without its lock service answers
  // ENOLCK, some others EOPNOTSUPP or EINVAL).
  return result == 0 || errno != EWOULDBLOCK;
}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

PosixFile PosixFile::OpenRegular(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing for the regular files that
  // are accepted.
  PosixFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!file.IsOpen() || ::fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return file;
}

PosixFile PosixFile::OpenForReading(const std::string& path, LockCall lock) {
  PosixFile file = OpenRegular(path);
  if (!file.IsOpen() || !LockUnlessHeld(file.fd_, LOCK_SH, lock)) return {};
  return file;
}

PosixFile PosixFile::CreateForWriting(const std::string& path, LockCall lock) {
  // Emptied only once the lock is held, so that another holder's file is left alone, and only
  // when there is something to empty: on ext4, truncating even an empty file makes its close wait
  // for the data to reach the disk. Character devices are allowed (writing to /dev/null or
  // /dev/full is legitimate); FIFOs would block. O_NONBLOCK keeps the open itself from blocking;
  // it does nothing to regular files and is taken off again for devices.
  PosixFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  struct stat st {};
  if (!file.IsOpen() || ::fstat(file.fd_, &st) != 0 ||
      !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) || !LockUnlessHeld(file.fd_, LOCK_EX, lock) ||
      (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(file.fd_, 0) != 0)) {
    return {};
  }
  if (S_ISCHR(st.st_mode)) {
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

int PosixFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool PosixFile::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(Release());
  return result == 0;
}

bool PosixFile::WriteAll(const void* first, std::size_t firstSize, const void* second,
                         std::size_t secondSize) {
  iovec parts[2] = {{const_cast<void*>(first), firstSize}, {const_cast<void*>(second), secondSize}};
  iovec* next = parts;
  int left = 2;
  while (left > 0) {
    const ssize_t n = ::writev(fd_, next, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n == 0 && next->iov_len > 0)) return false;
    // Whatever a short write left over goes out in the next call.
    auto done = static_cast<std::size_t>(n);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

bool PosixFile::WriteAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t PosixFile::ReadUpTo(void* data, std::size_t size) const {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool PosixFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::int64_t PosixFile::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

namespace {

// A file rewritten in place faster than this many reads is read as it was at the last of them.
constexpr int kReadTries = 5;

}  // namespace

std::optional<FileContents> ReadWholeFile(const PosixFile& file, std::size_t limit,
                                          PreadCall read) {
  struct stat st {};
  if (!file.IsOpen() || ::fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  for (int attempt = 1;; ++attempt) {
    FileContents contents{std::string(std::min(static_cast<std::size_t>(st.st_size), limit), '\0'),
                          FileStamp::Of(st)};
    std::size_t done = 0;
    while (done < contents.bytes.size()) {
      const ssize_t n = read(file.Descriptor(), contents.bytes.data() + done,
                             contents.bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    contents.bytes.resize(done);  // a file that shrank meanwhile: what came
    if (::fstat(file.Descriptor(), &st) != 0) return std::nullopt;
    if (FileStamp::Of(st) == contents.stamp || attempt == kReadTries) return contents;
  }
}

std::optional<FileContents> ReadRegularFile(const std::string& path, std::size_t limit) {
  return ReadWholeFile(PosixFile::OpenRegular(path), limit);
}

}  // namespace orvane::files
