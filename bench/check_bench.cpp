// orvane-compose --check on a large data set: 50 uniforms, 500 ranks (each with its own uniform
// and rip picture) and 300 medals. Run from the build folder: bin/check_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "check/data_check.hpp"
#include "jpeg_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Builds the data set under the system's temp folder and returns its root. A run that finds
// data.ini there reuses what is on disk, so after a change to the generated contents the folder
// has to be deleted for the change to take effect.
fs::path MakeDataSet() {
  const fs::path root = fs::temp_directory_path() / "orvane-check-bench";
  if (fs::exists(root / "data.ini")) return root;
  fs::create_directories(root / "medals");
  // Three encodings serve all the pictures: the loops below write the same bytes under every name,
  // so set-up time goes into writing files, not into compressing them.
  const auto uniform = orvane::tools::EncodeJpeg(orvane::tools::PhotoLikeImage(400, 300));
  const auto rip = orvane::tools::EncodeJpeg(orvane::tools::PhotoLikeImage(64, 24));
  const auto medal = orvane::tools::EncodeJpeg(orvane::tools::PhotoLikeImage(28, 40));
  std::ofstream ini(root / "data.ini");
  ini << "[UniformTypes]\n";
  for (int u = 0; u < 50; ++u) ini << "Uniform " << u << "=div" << u << "\n";
  for (int u = 0; u < 50; ++u) {
    const std::string dir = "div" + std::to_string(u);
    fs::create_directories(root / dir / "uniforms");
    fs::create_directories(root / dir / "rips");
    // The section name and its folder are the same word, and ranks are bare file names: rank3 of
    // div7 has rank3.uniform=rank3.jpg, stored as div7/uniforms/rank3.jpg.
    ini << "[" << dir << "]\ndir=" << dir << "\nranks=";
    for (int r = 0; r < 10; ++r) ini << (r ? "," : "") << "rank" << r;
    ini << "\n";
    for (int r = 0; r < 10; ++r) {
      const std::string file = "rank" + std::to_string(r) + ".jpg";
      orvane::tools::WriteFile((root / dir / "uniforms" / file).string(), uniform);
      orvane::tools::WriteFile((root / dir / "rips" / file).string(), rip);
      ini << "rank" << r << ".uniform=" << file << "\nrank" << r << ".rip=" << file << "\n";
    }
  }
  ini << "[Medals]\n";
  for (int m = 0; m < 300; ++m) {
    ini << "m" << m << "=m" << m << ".jpg\n";
    orvane::tools::WriteFile((root / "medals" / ("m" + std::to_string(m) + ".jpg")).string(),
                             medal);
  }
  // No key written above names this picture; it lies beside the 300 listed ones.
  orvane::tools::WriteFile((root / "medals/mom.jpg").string(), medal);
  return root;
}

void BM_CheckLargeDataSet(benchmark::State& state) {
  const fs::path root = MakeDataSet();
  // The data file is opened by a relative name, so the working folder has to be the root first.
  fs::current_path(root);
  for (auto _ : state) {
    // The IniFile is built inside the loop, so each timing covers reading the data file as well as
    // checking it.
    const orvane::check::CheckReport report =
        orvane::check::CheckDataFile(orvane::datafile::IniFile("data.ini"));
    // A problem turns the result into an error that shows the first problem's text; warnings are
    // let through.
    if (!report.problems.empty()) state.SkipWithError(report.problems.front().text.c_str());
    benchmark::DoNotOptimize(report.warnings.size());
  }
}

BENCHMARK(BM_CheckLargeDataSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
