// orvane-make-photo W H OUT.jpg [SEED]: a photograph-like colour JPEG for the benchmarks; each
// seed gives a picture of its own.
#include <cstdio>
#include <string>

#include "jpeg_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: orvane-make-photo W H OUT.jpg [SEED]\n");
    return 64;
  }
  const int w = std::stoi(argv[1]), h = std::stoi(argv[2]);
  const auto seed = static_cast<std::uint32_t>(argc == 5 ? std::stoul(argv[4]) : 1);
  orvane::tools::WriteJpeg(argv[3], orvane::tools::PhotoLikeImage(w, h, seed), {.quality = 90});
  return 0;
}
