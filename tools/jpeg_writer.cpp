/*
 * Turns an RGB picture in memory into JPEG bytes through libjpeg and writes them to disk.
 * WriteJpeg goes through EncodeJpeg, which prepares a four-component copy when an ink is asked
 * for, runs Compress and copies the result out of libjpeg's buffer. An error inside libjpeg leaves
 * by longjmp from ErrorExit to Compress, returns as a message code and becomes an exception only
 * in EncodeJpeg, outside the C frames.
 */
#include "jpeg_writer.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace orvane::tools {

namespace {

// pub must stay the first member: libjpeg knows only its address, and ErrorExit casts that back to
// the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump.
void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// The inverted inks of an RGB image: c, m and y hold the RGB values as they are, and a black
// that lightens and darkens across the picture scales them back on decoding.
std::vector<std::uint8_t> InvertedInks(const RgbImage& image) {
  std::vector<std::uint8_t> cmyk(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 0, n = 0; i < image.rgb.size(); i += 3, ++n) {
    const auto x = static_cast<int>(n % image.width), y = static_cast<int>(n / image.width);
    std::copy_n(&image.rgb[i], 3, &cmyk[4 * n]);
    // Black stays between 159 and 255. At x = 10, y = 20 the sum is 130, the remainder 33 and the
    // stored value 222.
    cmyk[4 * n + 3] = static_cast<std::uint8_t>(255 - (x * 3 + y * 5) % 97);
  }
  return cmyk;
}

// Plain C frame: libjpeg may jump back here.
int Compress(const RgbImage* image, const JpegOptions* options, const std::uint8_t* inks,
             unsigned char** out, unsigned long* size) {
  // Keep objects with destructors out of this function, since a longjmp would skip them; that is
  // why image, inks and output come in as pointers.
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  // setjmp gives 0 on the first pass and 1 when ErrorExit jumps back. It must be armed before the
  // first libjpeg call that can fail.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return err.pub.msg_code;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(image->width);
  cinfo.image_height = static_cast<JDIMENSION>(image->height);
  cinfo.input_components = inks ? 4 : 3;
  cinfo.in_color_space = inks ? JCS_CMYK : JCS_RGB;
  // Derives its defaults from in_color_space, so that is set before, and the settings below, which
  // it would overwrite, come after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options->quality, TRUE);
  if (options->greyscale) {
    jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  } else if (inks) {
    jpeg_set_colorspace(&cinfo, options->ink == Ink::Ycck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace turns the marker on for CMYK, so it can be cleared only afterwards.
    if (options->ink == Ink::CmykWithoutAdobeMarker) cinfo.write_Adobe_marker = FALSE;
  } else {
    // The chroma components keep their default factor of 1, so these values are the ratio of luma
    // to chroma resolution.
    cinfo.comp_info[0].h_samp_factor = options->lumaH;
    cinfo.comp_info[0].v_samp_factor = options->lumaV;
  }
  cinfo.restart_interval = static_cast<unsigned int>(options->restartInterval);
  // The scan script depends on the colour space and component count, so it is built once those are
  // settled.
  if (options->progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* pixels = inks ? inks : image->rgb.data();
    // libjpeg's row type is not const although the samples are only read. Row 5 of an RGB image
    // 200 wide starts at byte 5 * 200 * 3 = 3000.
    JSAMPROW row = const_cast<JSAMPLE*>(pixels) + static_cast<std::size_t>(cinfo.next_scanline) *
                                                      image->width * cinfo.input_components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

}  // namespace

RgbImage::RgbImage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {
  FillRect(0, 0, w, h, r, g, b);
}

// Does no bounds check: the caller must keep x and y inside the image, or use Plot.
void RgbImage::Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

void RgbImage::Plot(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (x >= 0 && y >= 0 && x < width && y < height) Set(x, y, r, g, b);
}

// Goes through Plot, so a rectangle may overhang the image: x = -2 with w = 5 paints columns 0 to
// 2. A width or height of zero or less paints nothing.
void RgbImage::FillRect(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) Plot(xx, yy, r, g, b);
  }
}

RgbImage PhotoLikeImage(int width, int height, std::uint32_t seed) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps, so a seed gives the same noise on each run. The top three bits
      // add 0 to 7 to the red gradient.
      seed = seed * 1664525u + 1013904223u;
      image.Set(x, y, static_cast<std::uint8_t>(x * 255 / width + (seed >> 29)),
                static_cast<std::uint8_t>(((x / 40 + y / 30) % 2) * 120 + 60),
                static_cast<std::uint8_t>(y * 255 / height));
    }
  }
  return image;
}

std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, const JpegOptions& options) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const std::vector<std::uint8_t> inks =
      options.ink == Ink::None ? std::vector<std::uint8_t>() : InvertedInks(image);
  const int code = Compress(&image, &options, inks.empty() ? nullptr : inks.data(), &out, &size);
  std::vector<std::uint8_t> bytes;
  if (code == 0) bytes.assign(out, out + size);
  // The buffer made by jpeg_mem_dest belongs to the caller and comes from malloc, so it is
  // released with free once its bytes are copied.
  std::free(out);
  if (code != 0) throw std::runtime_error("JPEG encoding failed: #" + std::to_string(code));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check below also sees a write that fails this
  // late.
  file.close();
  if (!file) throw std::runtime_error("Cannot write " + path);
}

void WriteJpeg(const std::string& path, const RgbImage& image, const JpegOptions& options) {
  WriteFile(path, EncodeJpeg(image, options));
}

}  // namespace orvane::tools
