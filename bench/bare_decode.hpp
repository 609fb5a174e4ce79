// The reference the benchmarks compare against: libjpeg decoding a file into one buffer with the
// converter's settings, and nothing else.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace orvane::bench {

struct BareError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

inline void BareErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<BareError*>(cinfo->err)->jump, 1);
}

// Decodes `path` to BGR rows in `pixels`; false on any error.
inline bool BareDecode(const char* path, std::vector<unsigned char>& pixels) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  BareError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = BareErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = cinfo.output_width * 3;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

}  // namespace orvane::bench
