// BMP loading on any bytes: it fails with its message or gives a bitmap that writes and reads back
// the same.
#include <cstring>
#include <string>

#include "imaging/bmp_file.hpp"
#include "scratch_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::imaging;
  Bitmap bitmap;
  try {
    bitmap = ReadBmp(MemorySource(data, size));
  } catch (const InvalidBitmapError&) {
    return 0;
  }
  static const std::string path = orvane::fuzz::ScratchPath("copy.bmp");
  SaveBmpFile(bitmap, path);
  const Bitmap again = LoadBmpFile(path);
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height() ||
      again.DataSize() != bitmap.DataSize() ||
      std::memcmp(again.Data(), bitmap.Data(), bitmap.DataSize()) != 0) {
    __builtin_trap();
  }
  return 0;
}
