// The JPEG decoder on any bytes, in both output modes: it fails with one of its messages or gives
// a picture that encodes as a BMP file and reads back the same.
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/bmp_file.hpp"
#include "imaging/jpeg_decoder.hpp"

namespace {

void DecodeOrFail(orvane::imaging::JpegDecoder& decoder, std::span<const std::uint8_t> data) {
  using namespace orvane::imaging;
  Bitmap picture;
  try {
    decoder.Decode(data, "in.jpg", picture);
  } catch (const JpegError&) {
    return;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("Picture in.jpg ", 0) == 0) return;  // over a limit
    __builtin_trap();
  }
  const std::vector<std::uint8_t> bmp = EncodeBmp(picture);
  const Bitmap again = ReadBmp(MemorySource(bmp.data(), bmp.size()));
  if (again.Width() != picture.Width() || again.Height() != picture.Height() ||
      again.Format() != picture.Format()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::imaging;
  // One of each for the whole run, as the program keeps one for its life.
  static JpegDecoder colour(OutputMode::Colour24);
  static JpegDecoder palette(OutputMode::Palette8);
  DecodeOrFail(colour, {data, size});
  DecodeOrFail(palette, {data, size});
  return 0;
}
