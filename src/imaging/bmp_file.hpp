// BMP files: writing in the one form this program produces, and loading of that form and of the
// common variants other programs write.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/posix_file.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::imaging {

// A file that is not a BMP file this program can read, or a damaged one. The message is always the
// same; the reason says which check refused it.
class InvalidBitmapError : public std::runtime_error {
 public:
  explicit InvalidBitmapError(std::string reason)
      : std::runtime_error("Bitmap image is not valid"), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Random access to the bytes of a BMP file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Exactly `size` bytes at `offset`, or false.
  virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// The size of the BMP form of a bitmap, and its bytes: the headers and colour table alone, or the
// whole file. With a factor, of the bitmap enlarged that many times (whose pixel data
// ReadEnlarged makes).
std::uint64_t BmpFileSize(const Bitmap& bitmap, int factor = 1);
std::vector<std::uint8_t> BmpHeaders(const Bitmap& bitmap, int factor = 1);
std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap);

// Writes the bitmap as a BMP file to an open file; throws "Cannot write file <name>" when any of
// it cannot be written.
void WriteBmp(const Bitmap& bitmap, files::PosixFile& file, const std::string& name);

// Writes the bitmap to `path`, replacing any file there; throws "Cannot create file <path>" or
// "Cannot write file <path>".
void SaveBmpFile(const Bitmap& bitmap, const std::string& path);

// Writes the bitmap to `path` as a whole or not at all: it goes to a new file in the same folder,
// which takes the old file's owner, group and mode and replaces it once complete, so that an
// existing file survives any failure. A path naming a link replaces the file the link points to.
// Where no such new file can be made (a folder the user may not write, a file of somebody else's,
// a file with further hard links, a device), the file is written in place; a failure part way then
// leaves it damaged. Throws like SaveBmpFile.
void ReplaceWithBmpFile(const Bitmap& bitmap, const std::string& path);

// Reads a BMP file: 8-bit (palette of up to 256 entries), 24-bit or 32-bit pixels without
// compression, rows bottom-up or top-down. Throws InvalidBitmapError.
Bitmap ReadBmp(const ByteSource& source);

// Throws "Cannot open file <path>" or InvalidBitmapError.
Bitmap LoadBmpFile(const std::string& path);

}  // namespace orvane::imaging
