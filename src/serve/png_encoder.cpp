/*
 * Encodes a Bitmap as a PNG file in memory through libpng. EncodePng owns the output, the row
 * pointers and libpng's structures; Encode makes the libpng calls, and Append collects the bytes
 * they produce. A failure inside libpng jumps back into Encode, which returns false, and EncodePng
 * turns that into an exception. So no exception passes through libpng's C code, and no jump skips
 * a destructor.
 */
#include "serve/png_encoder.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <stdexcept>

namespace orvane::serve {

namespace {

// The defaults of PngCompression, written there as numbers so that its header needs neither.
static_assert(PNG_FILTER_UP == 0x20 && Z_RLE == 3);

// Shared by Append and EncodePng. The flag is set before the jump, so the reason for the failure
// outlives it.
struct Output {
  std::vector<std::uint8_t>* bytes;
  bool outOfMemory;
};

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  try {
    out->bytes->insert(out->bytes->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    out->outOfMemory = true;
  }
  // Outside the handler: png_error does not return.
  if (out->outOfMemory) png_error(png, "out of memory");
}

// A vector has nothing to flush, but a null function would make libpng use its own, which expects
// a FILE.
void Flush(png_structp) {}

// Holds nothing that needs a destructor, so that libpng's longjmp out of it is safe. Returns false
// when libpng failed.
bool Encode(png_structp png, png_infop info, const imaging::Bitmap* picture, png_bytepp rows,
            const PngCompression* compression, Output* out) {
  // An error in the calls below returns here a second time with a value other than zero, so this
  // must come before them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, Append, Flush);
  const bool indexed = picture->Format() == imaging::PixelFormat::Indexed8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->Width()),
               static_cast<png_uint_32>(picture->Height()), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      const imaging::Rgb& c = picture->GetPalette()[static_cast<std::size_t>(i)];
      palette[i] = {c.red, c.green, c.blue};
    }
    // The full 256 entries are written, however few the picture uses, so each 8-bit index has a
    // colour.
    png_set_PLTE(png, info, palette, 256);
  }
  png_set_compression_level(png, compression->level);
  png_set_compression_strategy(png, compression->strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression->filters);
  png_write_info(png, info);
  // Set after the header and before the rows it applies to. Palette rows hold indices, with no
  // colours to swap.
  if (!indexed) png_set_bgr(png);  // the bitmap's rows are blue, green, red
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture,
                                    const PngCompression& compression) {
  std::vector<std::uint8_t> bytes;
  // A first guess that saves regrowing, not a limit: 400000 bytes of pixels reserve 101024.
  bytes.reserve(picture.DataSize() / 4 + 1024);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y) {
    // libpng asks for pointers to non-const rows but only reads them: it swaps colours in a copy
    // of its own.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.Row(y));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("Cannot encode PNG");
  png_infop info = png_create_info_struct(png);
  // Frees libpng's structures on each way out, the exceptions below included. It holds the
  // addresses of the two pointers, so it also works when info is null.
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_write_struct(png, info); }
  } release{&png, &info};
  if (!info) throw std::runtime_error("Cannot encode PNG");
  Output out{&bytes, false};
  if (!Encode(png, info, &picture, rows.data(), &compression, &out)) {
    // libpng reports both failures alike; the flag tells lack of memory from the rest.
    if (out.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("Cannot encode PNG");
  }
  return bytes;
}

}  // namespace orvane::serve
