// orvane-convert IN.jpg OUT.bmp: one TJpegToBmp conversion as a whole process, for comparing
// with djpeg side by side. Prints the peak memory of the process on standard error with -m.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "imaging/JpgToBmp.hpp"

int main(int argc, char** argv) {
  const bool memory = argc == 4 && std::strcmp(argv[1], "-m") == 0;
  if (argc != 3 && !memory) {
    std::fprintf(stderr, "usage: orvane-convert [-m] IN.jpg OUT.bmp\n");
    return 64;
  }
  try {
    orvane::imaging::TJpegToBmp converter;
    converter.SetJpegFile(argv[argc - 2]);
    converter.SetBmpFile(argv[argc - 1]);
    converter.Convert();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  if (memory) {
    // The peak of this process alone: ru_maxrss would carry over the peak of the process that
    // exec'd it.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) {
        std::fprintf(stderr, "peak %ld KiB\n", std::stol(line.substr(6)));
      }
    }
  }
  return 0;
}
