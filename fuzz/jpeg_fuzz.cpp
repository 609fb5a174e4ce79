// The JPEG converter on any bytes given as a JPEG file, in both output modes: it fails with one of
// its messages or writes a BMP file of the picture's size.
#include <stdexcept>
#include <string>

#include "imaging/JpgToBmp.hpp"
#include "imaging/bmp_file.hpp"
#include "scratch_file.hpp"

namespace {

void ConvertOrFail(orvane::imaging::TJpegToBmp& converter, const std::string& jpeg,
                   const std::string& bmp) {
  using namespace orvane::imaging;
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile(bmp);
  try {
    converter.Convert();
  } catch (const JpegError&) {
    return;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("Picture ", 0) == 0) return;  // over a limit
    __builtin_trap();
  }
  const Bitmap written = LoadBmpFile(bmp);
  if (written.Width() != converter.Picture().Width() ||
      written.Height() != converter.Picture().Height() ||
      written.Format() != converter.Picture().Format()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::imaging;
  static const std::string jpeg = orvane::fuzz::ScratchPath("in.jpg");
  static const std::string bmp = orvane::fuzz::ScratchPath("out.bmp");
  // One of each for the whole run, as the program keeps one for its life.
  static TJpegToBmp colour(OutputMode::Colour24);
  static TJpegToBmp palette(OutputMode::Palette8);
  orvane::fuzz::WriteScratch(jpeg, data, size);
  ConvertOrFail(colour, jpeg, bmp);
  ConvertOrFail(palette, jpeg, bmp);
  return 0;
}
