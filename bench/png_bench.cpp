// PNG encoding of the sample uniform with ten medals: zlib levels, filters and strategies, time
// and size. The server's choice is "rle_up". Run: build/bin/png_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>

#include "composition/create_uniform.hpp"
#include "serve/png_encoder.hpp"

namespace {

const orvane::imaging::Bitmap& SampleUniform() {
  static const orvane::imaging::Bitmap picture = [] {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ORVANE_SAMPLE_DIR);
    orvane::imaging::TJpegToBmp converter;
    orvane::composition::Outcome outcome = orvane::composition::CreateUniform(
        {"FA Drennic", "Fleet Dress", "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]",
         true},
        converter, "data.ini");
    std::filesystem::current_path(previous);
    return std::move(outcome.picture).value_or(orvane::imaging::Bitmap());
  }();
  return picture;
}

void Encode(benchmark::State& state, orvane::serve::PngCompression compression) {
  std::size_t size = 0;
  for (auto _ : state) size = orvane::serve::EncodePng(SampleUniform(), compression).size();
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK_CAPTURE(Encode, level0_none, {0, 0x08, Z_DEFAULT_STRATEGY})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, huffman_up, {1, 0x20, Z_HUFFMAN_ONLY})->Unit(benchmark::kMicrosecond);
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
