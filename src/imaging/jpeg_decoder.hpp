// Decodes JPEG files into Bitmaps with libjpeg: full scale, accurate integer IDCT, smooth chroma
// upsampling and block smoothing. Greyscale pictures, and every picture in 8-bit mode, go through
// the library's colour quantizer with 236 colours.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "files/posix_file.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::imaging {

// Colour24: 24-bit bitmaps. Palette8: 8-bit bitmaps with the halftone palette, for displays of 8
// bits per pixel or fewer.
enum class OutputMode { Colour24, Palette8 };

// A picture over the limits this program decodes: too many pixels, or too many scans.
class PictureLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture libjpeg could not decode; what() is "JPEG error #<code>".
class JpegError : public std::runtime_error {
 public:
  JpegError(int code, std::string libraryMessage);
  int Code() const { return code_; }
  // The library's own words, such as "Unsupported color conversion request".
  const std::string& LibraryMessage() const { return libraryMessage_; }
  // The file does not start like a JPEG file at all.
  bool NotJpeg() const;
  // A picture of a kind the library cannot decode (12-bit, lossless, ...), not a damaged one.
  bool Unsupported() const;

 private:
  int code_;
  std::string libraryMessage_;
};

class JpegDecoder {
 public:
  explicit JpegDecoder(OutputMode mode);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  OutputMode Mode() const { return mode_; }

  // Decodes the JPEG data of `input` into `bitmap`, which takes the picture's size and the mode's
  // pixel format. `name` is used in messages. Throws JpegError, or a std::runtime_error "Picture
  // <name> is too large (W x H pixels)" for a picture over the limit, before any pixel memory is
  // set aside. Recoverable damage is decoded as far as it goes, without a failure.
  void Decode(const files::PosixFile& input, const std::string& name, Bitmap& bitmap);
  // The same for JPEG data held in memory.
  void Decode(std::span<const std::uint8_t> data, const std::string& name, Bitmap& bitmap);

  // The warnings of recoverable damage met in the last decoding (a cut file, corrupt data), and
  // the library's words for the first, such as "Premature end of JPEG file".
  int Warnings() const;
  std::string FirstWarning() const;

 private:
  void Decode(const std::string& name, Bitmap& bitmap);  // from the source set up
  struct State;
  OutputMode mode_;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::imaging
