// The JPEG converter on any bytes given as a JPEG file: it fails with one of its messages or
// writes a BMP file of the picture's size.
#include <stdexcept>
#include <string>

#include "imaging/JpgToBmp.hpp"
#include "imaging/bmp_file.hpp"
#include "scratch_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::imaging;
  static const std::string jpeg = orvane::fuzz::ScratchPath("in.jpg");
  static const std::string bmp = orvane::fuzz::ScratchPath("out.bmp");
  static TJpegToBmp converter;  // one for the whole run, as the program keeps one
  orvane::fuzz::WriteScratch(jpeg, data, size);
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile(bmp);
  try {
    converter.Convert();
  } catch (const JpegError&) {
    return 0;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("Picture ", 0) == 0) return 0;  // over the picture limit
    __builtin_trap();
  }
  const Bitmap written = LoadBmpFile(bmp);
  if (written.Width() != converter.Picture().Width() ||
      written.Height() != converter.Picture().Height()) {
    __builtin_trap();
  }
  return 0;
}
