#include "compose/picture_cache.hpp"

#include <optional>
#include <span>
#include <stdexcept>

#include "files/posix_file.hpp"

namespace orvane::compose {

namespace {

// JPEG files are read up to this size; no picture within the pixel limit comes near it.
constexpr std::size_t kMaxFileSize = 256u << 20;

}  // namespace

PictureCache::PictureCache(std::size_t budgetBytes) : kept_(budgetBytes) {}

PictureCache::~PictureCache() = default;

PictureCache::Picture PictureCache::Get(const std::string& name, const std::string& path) {
  const files::FileStamp now = files::FileStamp::OfPath(path);
  {
    const std::lock_guard lock(mutex_);
    const Picture* found = kept_.Find(path);
    if (found && now.exists && found->stamp == now) {
      ++hits_;
      return *found;
    }
    ++misses_;
  }
  // Decoded outside the lock: other threads go on meanwhile. Two threads that both miss decode
  // the same file twice, which is rare and harmless.
  Picture picture = Decode(name, path);
  const std::lock_guard lock(mutex_);
  kept_.Keep(path, picture);
  return picture;
}

PictureCache::Picture PictureCache::Decode(const std::string& name, const std::string& path) {
  const files::PosixFile file = files::PosixFile::OpenForReading(path);
  if (!file.IsOpen()) throw files::FileError("Cannot open file " + name);
  // Read whole before decoding, so that a file rewritten meanwhile is read again rather than
  // decoded half old, half new.
  const std::optional<files::FileContents> read = files::ReadWholeFile(file, kMaxFileSize);
  if (!read) throw files::FileError("Cannot open file " + name);

  std::unique_ptr<imaging::JpegDecoder> decoder;
  {
    const std::lock_guard lock(mutex_);
    if (!idleDecoders_.empty()) {
      decoder = std::move(idleDecoders_.back());
      idleDecoders_.pop_back();
    }
  }
  if (!decoder) decoder = std::make_unique<imaging::JpegDecoder>(imaging::OutputMode::Colour24);
  auto bitmap = std::make_shared<imaging::Bitmap>();
  struct GiveBack {
    PictureCache& cache;
    std::unique_ptr<imaging::JpegDecoder>& decoder;
    ~GiveBack() {
      const std::lock_guard lock(cache.mutex_);
      cache.idleDecoders_.push_back(std::move(decoder));
    }
  } giveBack{*this, decoder};
  decoder->Decode(
      std::span(reinterpret_cast<const std::uint8_t*>(read->bytes.data()), read->bytes.size()),
      name, *bitmap);
  return {std::move(bitmap), read->stamp, files::ContentDigest::Of(read->bytes)};
}

CacheTally PictureCache::Tally() const {
  const std::lock_guard lock(mutex_);
  return {hits_, misses_, kept_.Bytes()};
}

std::size_t PictureCache::BytesHeld() const {
  const std::lock_guard lock(mutex_);
  return kept_.Bytes();
}

}  // namespace orvane::compose
