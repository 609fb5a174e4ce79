// A file descriptor that closes itself, and the few whole-buffer operations the BMP code needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::imaging {

class PosixFile {
 public:
  PosixFile() = default;
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() { Close(); }
  PosixFile(PosixFile&& other) noexcept : fd_(other.Release()) {}
  PosixFile& operator=(PosixFile&& other) noexcept;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Opens an existing regular file for reading with an exclusive advisory lock.
  static PosixFile OpenForReading(const std::string& path);
  // Creates or empties a file for reading and writing with an exclusive advisory lock.
  static PosixFile CreateForWriting(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  int Release();
  // Returns false when closing reports an error (for a written file: data may be lost).
  bool Close();

  bool WriteAll(const void* data, std::size_t size);
  // Reads exactly `size` bytes at `offset`; false on a short read or an error.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
  // Size of the file, or -1.
  std::int64_t Size() const;

 private:
  int fd_ = -1;
};

}  // namespace orvane::imaging
