// The Create Uniform command with ten medals plus Save on the sample data, against libjpeg's bare
// decode of the same twelve pictures. Run from the build folder: bin/compose_bench
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bare_decode.hpp"
#include "compose/create_uniform.hpp"
#include "compose/save_uniform.hpp"

#ifndef ORVANE_SAMPLE_DIR
#error "ORVANE_SAMPLE_DIR must name the sample folder"
#endif

namespace {

// Ten codes, seven of them distinct: valor, svc and merit come twice. The list in
// BM_BareDecodeOfThePieces repeats their files at the same places, so a change here needs the same
// change there to keep the comparison fair.
constexpr const char* kMedals = "[valor][svc][campaign][merit][wound][lsc][mom][valor][svc][merit]";

const orvane::compose::UniformInputs kInputs{"FA Drennic", "Fleet Dress", kMedals, false};

// data.ini and the picture paths are relative, so each benchmark calls this first and still works
// when a filter runs it alone. Creating a temp folder that already exists is no error.
void InSample() {
  std::filesystem::current_path(ORVANE_SAMPLE_DIR);
  std::filesystem::create_directories("temp");
}

void BM_CreateAndSave(benchmark::State& state) {
  InSample();
  // Made outside the loop: its construction is not timed, and all iterations share one converter.
  orvane::imaging::TJpegToBmp converter;
  const std::string out = (std::filesystem::temp_directory_path() / "orvane-bench.bmp").string();
  for (auto _ : state) {
    const auto outcome = orvane::compose::CreateUniform(kInputs, converter, "data.ini");
    if (!outcome.picture) state.SkipWithError("the command stopped");
    orvane::compose::SaveUniform(*outcome.picture, out);
  }
}

// The same command without the save, so the gap between this and BM_CreateAndSave is roughly the
// cost of SaveUniform.
void BM_CreateOnly(benchmark::State& state) {
  InSample();
  orvane::imaging::TJpegToBmp converter;
  for (auto _ : state) {
    const auto outcome = orvane::compose::CreateUniform(kInputs, converter, "data.ini");
    if (outcome.ending != orvane::compose::Ending::Picture) {
      state.SkipWithError("the command stopped");
    }
  }
}

void BM_BareDecodeOfThePieces(benchmark::State& state) {
  InSample();
  const char* pieces[] = {"fleet/uniforms/fa.jpg", "fleet/rips/fa.jpg",      "medals/valor.jpg",
                          "medals/service.jpg",    "medals/campaign.jpg",    "medals/merit.jpg",
                          "medals/wound.jpg",      "medals/longservice.jpg", "medals/mom.jpg",
                          "medals/valor.jpg",      "medals/service.jpg",     "medals/merit.jpg"};
  // One buffer for all twelve pictures. resize keeps the capacity, so once the largest has been
  // decoded no further allocation is timed; at the end it holds the last picture only.
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    for (const char* piece : pieces) {
      // The error text is the path of the picture that failed.
      if (!orvane::bench::BareDecode(piece, pixels)) state.SkipWithError(piece);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_CreateAndSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDecodeOfThePieces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
