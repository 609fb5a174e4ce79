// orvane-make-photo W H OUT.jpg: a photograph-like colour JPEG for the benchmarks.
#include <cstdio>
#include <string>

#include "jpeg_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvane-make-photo W H OUT.jpg\n");
    return 64;
  }
  const int w = std::stoi(argv[1]), h = std::stoi(argv[2]);
  orvane::tools::WriteJpeg(argv[3], orvane::tools::PhotoLikeImage(w, h), {.quality = 90});
  return 0;
}
