// BMP loading on any bytes: it fails with its message or gives a bitmap that encodes and reads
// back the same.
#include <cstring>
#include <vector>

#include "imaging/bmp_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::imaging;
  Bitmap bitmap;
  try {
    bitmap = ReadBmp(MemorySource(data, size));
  } catch (const InvalidBitmapError& e) {
    if (e.Reason().empty()) __builtin_trap();
    return 0;
  }
  const std::vector<std::uint8_t> bytes = EncodeBmp(bitmap);
  const Bitmap again = ReadBmp(MemorySource(bytes.data(), bytes.size()));
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height() ||
      again.DataSize() != bitmap.DataSize() ||
      std::memcmp(again.Data(), bitmap.Data(), bitmap.DataSize()) != 0) {
    __builtin_trap();
  }
  return 0;
}
