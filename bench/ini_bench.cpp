// The data-file reader: parsing a 10 MB file of junk (as the junk test reads it) and a large
// real-looking file, and looking values up in it. Run from the build folder: bin/ini_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/ini_file.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps each newline a single byte on every platform, and trunc replaces the file of
// an earlier run. The stream is a temporary, closed at the end of its statement, so the text is
// written out before the path is returned.
fs::path Write(const std::string& name, const std::string& text) {
  const fs::path path = fs::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

std::string Junk() {
  std::string junk;
  // A fixed seed gives the same junk in every run, so timings can be compared.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 10 * 1024 * 1024; ++i) {
    // A linear congruential generator; the unsigned product wraps modulo 2^32, as it is meant to.
    seed = seed * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    const char c = static_cast<char>(seed >> 24);
    // The tests are tried in order, so a newline wins over '=' and '=' over '[': position 8633,
    // which is 89 times 97, gets a newline. No line is longer than 96 bytes, and the random bytes
    // can add breaks of their own.
    junk += (i % 97 == 0) ? '\n' : (i % 89 == 0 ? '=' : (i % 1013 == 0 ? '[' : c));
  }
  // The one entry asked for stands at the very end, behind all the junk, and the leading newline
  // makes its section start on a line of its own.
  return junk + "\n[Tail]\nkey=found\n";
}

// 500 divisions of 40 keys each and 2,000 medals: some 22,000 entries.
std::string LargeDataFile() {
  std::string text = "[UniformTypes]\n";
  for (int d = 0; d < 500; ++d)
    text += "Uniform " + std::to_string(d) + "=div" + std::to_string(d) + "\n";
  for (int d = 0; d < 500; ++d) {
    text += "[div" + std::to_string(d) + "]\nranks=r0,r1,r2,r3,r4,r5,r6,r7,r8,r9\ndir=div\n";
    // Four keys for each rank; r7 gets r7.uniform=r7.jpg, r7.rip=r7.jpg, r7.riptop=100 and
    // r7.ripleft=236.
    for (int r = 0; r < 10; ++r) {
      const std::string rank = "r" + std::to_string(r);
      text += rank + ".uniform=" + rank + ".jpg\n" + rank + ".rip=" + rank + ".jpg\n" + rank +
              ".riptop=100\n" + rank + ".ripleft=236\n";
    }
  }
  text += "[Medals]\n";
  for (int m = 0; m < 2000; ++m) text += "medal" + std::to_string(m) + "=m.jpg\n";
  return text;
}

void BM_ParseJunk10MB(benchmark::State& state) {
  const fs::path path = Write("orvane-ini-bench-junk.ini", Junk());
  for (auto _ : state) {
    // Built anew in each iteration, so opening, reading and parsing are all timed; the single
    // lookup gives the result a use.
    const orvane::datafile::IniFile ini(path.string());
    benchmark::DoNotOptimize(ini.ReadString("tail", "key", ""));
  }
}

void BM_ParseLargeDataFile(benchmark::State& state) {
  const fs::path path = Write("orvane-ini-bench-large.ini", LargeDataFile());
  for (auto _ : state) {
    const orvane::datafile::IniFile ini(path.string());
    // The last key of the last section.
    benchmark::DoNotOptimize(ini.ReadString("Medals", "medal1999", ""));
  }
}

// The reads of one Create Uniform with ten medals, on a file already parsed.
void BM_LookupsOfOneUniform(benchmark::State& state) {
  const fs::path path = Write("orvane-ini-bench-large.ini", LargeDataFile());
  const orvane::datafile::IniFile ini(path.string());
  // LargeDataFile writes no medals.left or medals.top, so these two lookups miss and give the
  // default, while the other six find a value.
  const char* keys[] = {"ranks",     "dir",        "r7.uniform",  "r7.rip",
                        "r7.riptop", "r7.ripleft", "medals.left", "medals.top"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ini.ReadString("UniformTypes", "Uniform 321", "ERROR"));
    for (const char* key : keys) benchmark::DoNotOptimize(ini.ReadString("div321", key, "ERROR"));
    for (int m = 0; m < 10; ++m) {
      // The steps of 97 spread the ten lookups from medal0 to medal873, all of them among the
      // 2,000 that exist.
      benchmark::DoNotOptimize(ini.ReadString("Medals", "medal" + std::to_string(m * 97), "x"));
    }
  }
}

BENCHMARK(BM_ParseJunk10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLargeDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupsOfOneUniform)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
