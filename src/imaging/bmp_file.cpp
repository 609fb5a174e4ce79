/*
 * Turns bitmaps into uncompressed BMP files and back. Because a bitmap keeps its rows in file
 * order and padding, writing is a header followed by one block, and reading 8-bit or 24-bit
 * bottom-up files is one read. ReplaceWithBmpFile writes a temporary file and renames it over the
 * target, falling back to SaveBmpFile, which writes in place, where that cannot work. ReadBmp
 * takes a ByteSource, so files and memory share one parser; it checks each number from the header
 * before using it for an offset or an allocation, and throws InvalidBitmapError when one does not
 * fit.
 */
#include "imaging/bmp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/limits.hpp"

namespace orvane::imaging {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRgb = 0;        // BI_RGB
constexpr std::uint32_t kBitfields = 3;  // BI_BITFIELDS

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Low byte first whatever the machine's own order: 1000, which is 0x3E8, becomes E8 03 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Returns 32 bits so that Get32 can shift the upper half into the top bit without signed overflow.
std::uint32_t Get16(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8);
}

std::uint32_t Get32(const std::uint8_t* p) {
  return Get16(p) | (Get16(p + 2) << 16);
}

// Four bytes an entry, so 1024 for indexed pictures and none for 24-bit ones.
std::size_t PaletteBytes(const Bitmap& bitmap) {
  return bitmap.Format() == PixelFormat::Indexed8 ? 256 * 4 : 0;
}

class FileSource : public ByteSource {
 public:
  // Keeps a reference, so the file must outlive the source; the size is taken once, here.
  explicit FileSource(const files::PosixFile& file) : file_(file), size_(file.Size()) {}
  // An unknown size counts as 0, which makes ReadBmp refuse the file, as its pixels would start
  // past the end.
  std::uint64_t Size() const override { return size_ < 0 ? 0 : static_cast<std::uint64_t>(size_); }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const override {
    return file_.ReadAt(offset, data, size);
  }

 private:
  const files::PosixFile& file_;
  std::int64_t size_;
};

void Require(bool condition) {
  if (!condition) throw InvalidBitmapError();
}

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  // Compared by subtraction so that no sum can wrap: of 10 bytes, 4 from offset 8 are refused
  // because 4 > 10 - 8.
  if (offset > size_ || size > size_ - offset) return false;
  if (size > 0) std::memcpy(data, data_ + offset, size);
  return true;
}

std::uint64_t BmpFileSize(const Bitmap& bitmap) {
  return kFileHeaderSize + kInfoHeaderSize + PaletteBytes(bitmap) + bitmap.DataSize();
}

void WriteBmp(const Bitmap& bitmap, files::PosixFile& file, const std::string& name) {
  const std::size_t paletteBytes = PaletteBytes(bitmap);
  // Starts as zeros, so header fields not set below, and the fourth byte of each palette entry,
  // are written as 0.
  std::vector<std::uint8_t> header(kFileHeaderSize + kInfoHeaderSize + paletteBytes, 0);
  std::uint8_t* h = header.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(BmpFileSize(bitmap)));
  // Where the pixels start: 14 + 40 = 54 for 24-bit pictures, 1078 with the palette.
  Put32(h + 10, static_cast<std::uint32_t>(header.size()));
  std::uint8_t* info = h + kFileHeaderSize;
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<std::uint32_t>(bitmap.Width()));
  // A positive height says that the bottom row comes first, which is how Data() holds the rows.
  Put32(info + 8, static_cast<std::uint32_t>(bitmap.Height()));
  Put16(info + 12, 1);
  Put16(info + 14, bitmap.Format() == PixelFormat::Bgr24 ? 24 : 8);
  Put32(info + 16, kRgb);
  Put32(info + 20, static_cast<std::uint32_t>(bitmap.DataSize()));
  Put32(info + 32, paletteBytes ? 256 : 0);
  if (paletteBytes) {
    std::uint8_t* entry = info + kInfoHeaderSize;
    for (const Rgb& c : bitmap.GetPalette()) {
      entry[0] = c.blue;
      entry[1] = c.green;
      entry[2] = c.red;
      entry += 4;
    }
  }
  if (!file.WriteAll(header.data(), header.size()) ||
      !file.WriteAll(bitmap.Data(), bitmap.DataSize())) {
    throw std::runtime_error("Cannot write file " + name);
  }
}

void SaveBmpFile(const Bitmap& bitmap, const std::string& path) {
  files::PosixFile file = files::PosixFile::CreateForWriting(path);
  if (!file.IsOpen()) throw std::runtime_error("Cannot create file " + path);
  WriteBmp(bitmap, file, path);
  // Closed by hand rather than by the destructor, which would drop an error reported only now.
  if (!file.Close()) throw std::runtime_error("Cannot write file " + path);
}

namespace {

// A new file beside `target` under a name nobody uses; closed when the folder takes no new file.
files::PosixFile CreateFileBeside(const std::string& target, std::string& created) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a/b.bmp" and process 12 the first name tried is "a/.b.bmp.tmp12-0".
    created =
        folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // O_EXCL makes the open fail on a name already taken, so no existing file is opened or written
    // through a link.
    files::PosixFile file(::open(created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // Only a taken name is worth another try; other errors would meet the next name too.
    if (file.IsOpen() || errno != EEXIST) return file;
  }
  return {};
}

// Gives a new file the owner, group and mode of the one it will replace; false when it cannot
// (a member may not give a file to somebody else).
bool TakeOverIdentity(const files::PosixFile& file, const struct stat& old) {
  struct stat now {};
  if (::fstat(file.Descriptor(), &now) != 0) return false;
  // The owner is changed only when it differs, so that a user replacing a file of their own needs
  // no special right.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(file.Descriptor(), old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // Set after the owner, since fchown can clear the set-ID bits.
  return ::fchmod(file.Descriptor(), old.st_mode & 07777) == 0;
}

}  // namespace

void ReplaceWithBmpFile(const Bitmap& bitmap, const std::string& path) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link is followed to its file, so that the rename replaces that file and the link stays a
    // link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  // Refills `st` with the target itself, no longer the link; the owner and mode to keep are taken
  // from it.
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw std::runtime_error("Cannot create file " + path);
  // Written in place instead: devices, which no file can replace; files with further hard links,
  // which a new file would part from; and wherever a new file cannot be made beside the target
  // or cannot keep the old one's owner. Only then can a failure part way damage the old file.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return SaveBmpFile(bitmap, path);
  std::string temporary;
  files::PosixFile file = CreateFileBeside(target, temporary);
  if (!file.IsOpen()) return SaveBmpFile(bitmap, path);
  if (exists && !TakeOverIdentity(file, st)) {
    // The temporary must be gone before falling back, as nothing else would remove it.
    file.Close();
    ::unlink(temporary.c_str());
    return SaveBmpFile(bitmap, path);
  }

  // Failures are noted, not thrown at once, so that all of them pass the one place that removes
  // the temporary.
  const char* failure = nullptr;
  try {
    WriteBmp(bitmap, file, path);
  } catch (const std::runtime_error&) {
    failure = "Cannot write file ";
  }
  // The data must be on disk before the rename; otherwise a crash could leave the new name on an
  // incomplete file.
  if (!failure && (::fdatasync(file.Descriptor()) != 0 || !file.Close())) {
    failure = "Cannot write file ";
  }
  if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0) failure = "Cannot create file ";
  if (failure) {
    // Does nothing if the file was closed above; after a failed write or sync it is still open.
    file.Close();
    ::unlink(temporary.c_str());
    throw std::runtime_error(failure + path);
  }
}

Bitmap ReadBmp(const ByteSource& source) {
  const std::uint64_t fileSize = source.Size();
  // Room for the largest header accepted below, 14 + 124 bytes.
  std::array<std::uint8_t, kFileHeaderSize + 124> header{};
  // The first 18 bytes reach just past the info header's size field, which tells how much more to
  // read.
  Require(source.ReadAt(0, header.data(), kFileHeaderSize + 4));
  Require(header[0] == 'B' && header[1] == 'M');
  const std::uint64_t pixelOffset = Get32(&header[10]);
  const std::uint32_t infoSize = Get32(&header[14]);
  // Also keeps the next read inside `header`.
  Require(infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124);
  Require(source.ReadAt(kFileHeaderSize, &header[kFileHeaderSize], infoSize));
  const std::uint8_t* info = &header[kFileHeaderSize];

  const auto width = static_cast<std::int32_t>(Get32(info + 4));
  const auto rawHeight = static_cast<std::int32_t>(Get32(info + 8));
  const std::uint32_t planes = Get16(info + 12);
  const std::uint32_t bits = Get16(info + 14);
  const std::uint32_t compression = Get32(info + 16);
  const std::uint32_t coloursUsed = Get32(info + 32);
  Require(planes == 1 && (bits == 8 || bits == 24 || bits == 32));
  // INT32_MIN is refused because its negation does not fit 32 bits.
  Require(width > 0 && rawHeight != 0 && rawHeight != INT32_MIN);
  // A negative height marks a file that keeps its top row first.
  const bool topDown = rawHeight < 0;
  const std::int32_t height = topDown ? -rawHeight : rawHeight;
  Require(static_cast<std::int64_t>(width) * height <= kMaxPicturePixels);

  std::uint64_t tableOffset = kFileHeaderSize + infoSize;
  if (compression == kBitfields) {
    // Only the plain layout of 32-bit pixels is accepted: blue, green, red, then one unused byte.
    Require(bits == 32);
    std::array<std::uint8_t, 12> masks{};
    // A 40-byte header has the masks behind it, moving the end of the headers from 54 to 66; the
    // longer headers hold them inside, at the same distance from their start.
    if (infoSize == 40) {
      Require(source.ReadAt(tableOffset, masks.data(), masks.size()));
      tableOffset += masks.size();
    } else {
      std::memcpy(masks.data(), info + 40, masks.size());
    }
    Require(Get32(&masks[0]) == 0x00FF0000u && Get32(&masks[4]) == 0x0000FF00u &&
            Get32(&masks[8]) == 0x000000FFu);
  } else {
    Require(compression == kRgb);
  }

  Bitmap bitmap;
  if (bits == 8) {
    // Zero stands for the full 256. With a 40-byte header the table then ends at 54 + 1024 = 1078,
    // and the pixels may not start before that.
    const std::uint64_t entries = coloursUsed == 0 ? 256 : coloursUsed;
    Require(entries <= 256 && tableOffset + 4 * entries <= pixelOffset);
    std::array<std::uint8_t, 256 * 4> table{};
    Require(source.ReadAt(tableOffset, table.data(), static_cast<std::size_t>(4 * entries)));
    Palette palette{};  // entries the file leaves out stay black
    for (std::size_t i = 0; i < entries; ++i) {
      // Entries are stored as blue, green, red and an unused byte.
      palette[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    }
    // The format goes first, because SetFormat loads the halftone palette and would overwrite the
    // file's.
    bitmap.SetFormat(PixelFormat::Indexed8);
    bitmap.SetPalette(palette);
  } else {
    Require(tableOffset <= pixelOffset);
  }

  // Rows are padded to 32 bits: 5 pixels of 24 bits give (120 + 31) / 32 = 4 words, 16 bytes. For
  // 8 and 24 bits this equals the bitmap's own stride, which the direct reads below rely on.
  const std::uint64_t fileStride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  // The offset is compared first so that the subtraction cannot wrap. Coming before the resize,
  // this stops a short file from claiming a large picture's memory.
  Require(pixelOffset <= fileSize && fileStride * height <= fileSize - pixelOffset);
  bitmap.SetSizeForOverwrite(width, height);

  if (bits == 32) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(fileStride));
    for (std::int32_t i = 0; i < height; ++i) {
      Require(source.ReadAt(pixelOffset + fileStride * i, line.data(), line.size()));
      std::uint8_t* out = bitmap.Row(topDown ? i : height - 1 - i);
      // Copies blue, green and red and drops the fourth byte of each pixel.
      for (std::int32_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, &line[4 * x], 3);
    }
  } else if (!topDown) {
    // Same row order and stride on both sides, so the pixels come in one read.
    Require(source.ReadAt(pixelOffset, bitmap.Data(), bitmap.DataSize()));
  } else {
    for (std::int32_t y = 0; y < height; ++y) {
      // Row(y) counts from the top, which turns the file's order into the bitmap's.
      Require(source.ReadAt(pixelOffset + fileStride * y, bitmap.Row(y), bitmap.Stride()));
    }
  }

  // Padding is written as zeros whatever the file held.
  const std::size_t used = static_cast<std::size_t>(width) * bitmap.BytesPerPixel();
  // Runs after the reads, since whole rows bring the file's padding with them.
  for (std::int32_t y = 0; y < height; ++y) {
    std::memset(bitmap.Row(y) + used, 0, bitmap.Stride() - used);
  }
  return bitmap;
}

Bitmap LoadBmpFile(const std::string& path) {
  const files::PosixFile file = files::PosixFile::OpenForReading(path);
  if (!file.IsOpen()) throw std::runtime_error("Cannot open file " + path);
  // `file` stays open, with its shared lock where one was taken, until the picture is read.
  return ReadBmp(FileSource(file));
}

}  // namespace orvane::imaging
