// Decodes JPEG files into Bitmaps with libjpeg: full scale, accurate integer IDCT, smooth chroma
// upsampling and block smoothing. Greyscale pictures, and every picture in 8-bit mode, go through
// the library's colour quantizer with 236 colours.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "imaging/bitmap.hpp"
#include "files/posix_file.hpp"

namespace orvane::imaging {

// Colour24: 24-bit bitmaps. Palette8: 8-bit bitmaps with the halftone palette, for displays of 8
// bits per pixel or fewer.
enum class OutputMode { Colour24, Palette8 };

// A picture libjpeg could not decode; what() is "JPEG error #<code>".
class JpegError : public std::runtime_error {
 public:
  explicit JpegError(int code);
  int Code() const { return code_; }
  // The file does not start like a JPEG file at all.
  bool NotJpeg() const;

 private:
  int code_;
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

 private:
  struct State;
  OutputMode mode_;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::imaging
