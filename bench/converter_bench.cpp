// TJpegToBmp::Convert against libjpeg's bare decode of the same file, for a small and a large
// colour picture. Run from the build folder: bin/converter_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bare_decode.hpp"
#include "imaging/JpgToBmp.hpp"
#include "jpeg_writer.hpp"

namespace {

// Writes the test picture anew on each call and returns its path. Only the width goes into the
// name, so two sizes of equal width would share one file; the widths registered below, 400 and
// 4000, do not clash.
std::string MakeJpeg(int w, int h) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(w) + ".jpg"))
          .string();
  orvane::tools::WriteJpeg(path, orvane::tools::PhotoLikeImage(w, h), {.quality = 90});
  return path;
}

void BM_Convert(benchmark::State& state) {
  const std::string jpeg =
      MakeJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  orvane::imaging::TJpegToBmp converter;
  // Both paths are set once, before the loop, so only Convert itself is timed.
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile((std::filesystem::temp_directory_path() / "orvane-bench-out.bmp").string());
  for (auto _ : state) converter.Convert();
  // An item is a pixel: 400 by 300 counts 120,000 per iteration, which makes the rates of the two
  // sizes comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_BareDecode(benchmark::State& state) {
  const std::string jpeg =
      MakeJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Kept across iterations, so only the first decode has to allocate it.
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    if (!orvane::bench::BareDecode(jpeg.c_str(), pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// Each pair is width, then height, read back as range(0) and range(1). The large picture has 100
// times the pixels of the small one.
BENCHMARK(BM_Convert)->Args({400, 300})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecode)->Args({400, 300})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
