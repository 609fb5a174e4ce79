// PNG encoding of the sample uniform with ten medals, at 1, 2 and 4 times its size: the server's
// encoder (rows filtered by the row above, deflated by ISA-L's igzip at level 1) against libpng
// with zlib's levels, filters and strategies; time and size. Run: build/bin/png_bench
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "compose/create_uniform.hpp"
#include "imaging/bitmap.hpp"
#include "imaging/png_encoder.hpp"

namespace {

namespace imaging = orvane::imaging;

// How hard zlib works through libpng.
struct PngCompression {
  // These defaults are what LibpngRleUp measures when it passes empty braces, so changing one
  // changes that benchmark.
  int level = 1;
  int filters = PNG_FILTER_UP;
  int strategy = Z_RLE;
};

// The state Append reaches through libpng's io pointer. The vector belongs to EncodeWithLibpng;
// the flag carries a failed allocation past libpng's longjmp, so that the caller can tell it from
// an encoding error.
struct Output {
  std::vector<std::uint8_t>* bytes;
  bool outOfMemory;
};

// libpng's write callback, called with each piece of the finished file. A C++ exception must not
// travel through libpng's C frames, so it is caught here and becomes a flag and a png_error, which
// jumps back to the setjmp in Encode.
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

// Nothing to flush in memory, but the function is needed: given null, libpng would fall back to
// its own flush, which treats the io pointer as a FILE.
void Flush(png_structp) {}

// Holds nothing that needs a destructor, so that libpng's longjmp out of it is safe. Returns false
// when libpng failed.
bool Encode(png_structp png, png_infop info, const imaging::Bitmap* picture, png_bytepp rows,
            const PngCompression* compression, Output* out) {
  // Has to come before the first libpng call that can fail: png_error returns to this point with a
  // nonzero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, Append, Flush);
  const bool indexed = picture->Format() == imaging::PixelFormat::Indexed8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->Width()),
               static_cast<png_uint_32>(picture->Height()), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // All 256 entries are written, so whatever index a pixel holds has a colour in the file.
  png_color palette[256];
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      const imaging::Rgb& c = picture->GetPalette()[static_cast<std::size_t>(i)];
      palette[i] = {c.red, c.green, c.blue};
    }
    png_set_PLTE(png, info, palette, 256);
  }
  // Level, strategy and filters have to be set before the first row, since zlib's stream is set up
  // with them when image data begins.
  png_set_compression_level(png, compression->level);
  png_set_compression_strategy(png, compression->strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression->filters);
  png_write_info(png, info);
  // Row transformations are set after png_write_info and before the first row. Indexed rows hold
  // palette numbers and have no channels to swap.
  if (!indexed) png_set_bgr(png);  // the bitmap's rows are blue, green, red
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::vector<std::uint8_t> EncodeWithLibpng(const imaging::Bitmap& picture,
                                           const PngCompression& compression) {
  std::vector<std::uint8_t> bytes;
  // A starting guess that spares most regrowth; Append grows the vector if it falls short. A 400
  // by 300 colour picture of 360,000 bytes reserves 91,024.
  bytes.reserve(picture.DataSize() / 4 + 1024);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y) {
    // libpng takes pointers to non-const rows, but copies each row into its own buffer before
    // transforming it, so the picture stays unchanged.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.Row(y));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("Cannot encode PNG");
  png_infop info = png_create_info_struct(png);
  // Frees both structs on every way out, exceptions included. It holds the addresses of the two
  // pointers, as png_destroy_write_struct expects, and is set up before info is checked, so that
  // png is freed even when info is null.
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_write_struct(png, info); }
  } release{&png, &info};
  if (!info) throw std::runtime_error("Cannot encode PNG");
  Output out{&bytes, false};
  // Encode gets plain pointers only; the vectors they point into live in this frame, which the
  // longjmp does not cross. The exceptions are thrown here, once libpng's frames are gone.
  if (!Encode(png, info, &picture, rows.data(), &compression, &out)) {
    if (out.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("Cannot encode PNG");
  }
  return bytes;
}

// Composed on the first call and kept for the rest of the run. The working folder is switched for
// the relative paths of the sample data and then put back. With the counts the medals come to ten:
// 1+2+1+1+3+1+1. An outcome without a picture gives an empty bitmap.
const orvane::imaging::Bitmap& SampleUniform() {
  static const orvane::imaging::Bitmap picture = [] {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ORVANE_SAMPLE_DIR);
    orvane::imaging::TJpegToBmp converter;
    orvane::compose::Outcome outcome = orvane::compose::CreateUniform(
        {"FA Drennic", "Fleet Dress", "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]",
         true},
        converter, "data.ini");
    std::filesystem::current_path(previous);
    return std::move(outcome.picture).value_or(orvane::imaging::Bitmap());
  }();
  return picture;
}

// The first call makes both enlargements, whatever scale it asks for. Any scale other than 1 or 2
// gets the fourfold picture.
const imaging::Bitmap& Sample(int scale) {
  static const imaging::Bitmap twice = imaging::Enlarged(SampleUniform(), 2);
  static const imaging::Bitmap four = imaging::Enlarged(SampleUniform(), 4);
  return scale == 1 ? SampleUniform() : scale == 2 ? twice : four;
}

// Times one combination of settings on the picture at its own size. The counter shows the file
// size of the last iteration, to be weighed against the time.
void Encode(benchmark::State& state, PngCompression compression) {
  std::size_t size = 0;
  for (auto _ : state) size = EncodeWithLibpng(Sample(1), compression).size();
  state.counters["bytes"] = static_cast<double>(size);
}

// As the server encodes an enlargement: from the picture itself.
void Server(benchmark::State& state) {
  std::size_t size = 0;
  const int scale = static_cast<int>(state.range(0));
  // The scale goes to EncodePng, so the work of enlarging is part of the time, whereas LibpngRleUp
  // has its picture enlarged before its loop starts.
  for (auto _ : state) size = orvane::imaging::EncodePng(SampleUniform(), scale).size();
  state.counters["bytes"] = static_cast<double>(size);
}

// What the server did before: libpng with zlib level 1, run-length matches, the Up filter.
void LibpngRleUp(benchmark::State& state) {
  std::size_t size = 0;
  const imaging::Bitmap& picture = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) size = EncodeWithLibpng(picture, {}).size();
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(Server)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibpngRleUp)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The braces fill PngCompression in order: level, filter mask, strategy. The masks are libpng's
// bits: 0x08 for no filter, 0x10 for Sub, 0x20 for Up, and 0xF8 for all five, from which libpng
// chooses row by row. Level 0 stores without compressing, so its byte count is the upper
// reference.
BENCHMARK_CAPTURE(Encode, level0_none, {0, 0x08, Z_DEFAULT_STRATEGY})
    ->Unit(benchmark::kMicrosecond);
// Z_HUFFMAN_ONLY skips the search for matches altogether; Z_RLE in the next line looks only for
// runs of the byte just before.
BENCHMARK_CAPTURE(Encode, huffman_up, {1, 0x20, Z_HUFFMAN_ONLY})->Unit(benchmark::kMicrosecond);
// The same settings as PngCompression's defaults, so it should agree with LibpngRleUp at scale 1.
BENCHMARK_CAPTURE(Encode, rle_up, {1, 0x20, Z_RLE})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level1_sub, {1, 0x10, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level1_none, {1, 0x08, Z_DEFAULT_STRATEGY})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level1_up, {1, 0x20, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level1_all, {1, 0xF8, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, rle_sub, {1, 0x10, Z_RLE})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level3_sub, {3, 0x10, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level6_all, {6, 0xF8, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, level9_all, {9, 0xF8, Z_DEFAULT_STRATEGY})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
