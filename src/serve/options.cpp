/*
 * Reads the server's command line into a ServeOptions and checks that the memory budget covers
 * what the other options ask for. Arguments are taken from left to right over the defaults, so the
 * last value of a repeated option wins. The first mistake ends the parse with a message and no
 * options. The budget is checked only after the loop, because the options it depends on may come
 * in any order.
 */
#include "serve/options.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane::serve {

// The defaults named here are written by hand: a change to those in ServeOptions must be made here
// as well.
const char* const kServeUsage =
    "usage: orvane-serve [--listen HOST:PORT] [--data FILE] [--root DIR] [--threads N]\n"
    "                    [--cache-mb N] [--memory-mb N] [--max-connections N]\n"
    "                    [--max-per-address N] [--log]\n"
    "\n"
    "Serves uniforms over HTTP: GET /uniform.bmp or /uniform.png?id=..&uniform=..&medals=..&all=1\n"
    "(&scale=1 to 4), /uniforms, /healthz, and a page for members at /.\n"
    "\n"
    "  --listen HOST:PORT   where to listen (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --data FILE          the data file (default: the data.ini beside this program)\n"
    "  --root DIR           the folder the pictures are found in (default: the current one)\n"
    "  --threads N          threads that answer requests (default: one per processor)\n"
    "  --cache-mb N         decoded pictures kept, in MiB, and as much for finished responses\n"
    "                       (default 64)\n"
    "  --memory-mb N        memory for both caches, pictures being made and replies being\n"
    "                       sent, in MiB (default 384); requests beyond it get 503\n"
    "  --max-connections N  connections at once (default 2048); idle ones close after 5 s, and\n"
    "                       those that have not sent a whole request after 10 s\n"
    "  --max-per-address N  connections at once from one client address (default: no limit;\n"
    "                       behind a proxy, every client has the proxy's address)\n"
    "  --log                one access log line per request on standard output\n"
    "  --help               show this text\n";

namespace {

// Takes digits only, with no sign or blank. The limit of 12 characters, leading zeros included,
// keeps the sum far from overflow. The value may be written even when the result is false, so look
// at the result before relying on it.
bool Whole(std::string_view text, unsigned long long low, unsigned long long high,
           unsigned long long& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= low && value <= high;
}

}  // namespace

std::size_t ProcessMemory(const ServeOptions& options) {
  // 8 MiB, and 16 KiB for each connection: the default 2048 connections take 32 MiB, which makes
  // 40 MiB.
  return (std::size_t{8} << 20) + std::size_t{options.maxConnections} * (16 << 10);
}

// The cache size counts twice, for decoded pictures and for finished responses. With the defaults
// this is 40 + 2 * 64 + 8 = 176 MiB.
std::size_t MemoryNeeded(const ServeOptions& options) {
  // Room for one picture of the sample's size being made, beyond the rest.
  return ProcessMemory(options) + 2 * (options.cacheMb << 20) + (8 << 20);
}

std::optional<ServeOptions> ParseServeOptions(int argc, char** argv) {
  ServeOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Only sets a flag: the arguments after it are still read and can still be refused.
      o.help = true;
      continue;
    }
    if (arg == "--log") {
      o.log = true;
      continue;
    }
    // The last branch below takes whatever no other branch took, so an option added to this list
    // needs its own branch before it, or its value would set maxConnections.
    constexpr std::string_view kValued[] = {"--listen",          "--data",           "--root",
                                            "--threads",         "--cache-mb",       "--memory-mb",
                                            "--max-connections", "--max-per-address"};
    if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued)) {
      std::fprintf(stderr, "orvane-serve: unknown argument '%s'\n", std::string(arg).c_str());
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "orvane-serve: %s needs a value\n", std::string(arg).c_str());
      return std::nullopt;
    }
    // The next argument is the value whatever it looks like: "--data --log" names a file "--log".
    const std::string value = argv[++i];
    unsigned long long number = 0;
    bool ok = true;
    if (arg == "--listen") {
      // HOST:PORT, with IPv6 hosts in brackets: [::1]:8080
      const std::size_t colon = value.rfind(':');
      // The last colon divides, so the colons inside an IPv6 host do no harm: "[::1]:8080" gives
      // the host "::1", once its brackets are off, and port 8080. A value that starts with its
      // only colon, such as ":8080", has no host and is refused.
      ok = colon != std::string::npos && colon > 0 &&
           Whole(value.substr(colon + 1), 0, 65535, number);
      if (ok) {
        o.host = value.substr(0, colon);
        if (o.host.size() >= 2 && o.host.front() == '[' && o.host.back() == ']') {
          o.host = o.host.substr(1, o.host.size() - 2);
        }
        // Written anew from the number, which drops leading zeros: "0080" becomes "80".
        o.port = std::to_string(number);
      }
    } else if (arg == "--data") {
      o.dataFile = value;
    } else if (arg == "--root") {
      o.root = value;
    } else if (arg == "--threads") {
      // Here and below the number is stored before ok is looked at. A refused one goes no further,
      // since the whole result is dropped after the branches.
      ok = Whole(value, 1, 256, number);
      o.threads = static_cast<unsigned>(number);
    } else if (arg == "--cache-mb") {
      ok = Whole(value, 0, 1u << 20, number);
      o.cacheMb = static_cast<std::size_t>(number);
    } else if (arg == "--memory-mb") {
      ok = Whole(value, 16, 1u << 22, number);
      o.memoryMb = static_cast<std::size_t>(number);
    } else if (arg == "--max-per-address") {
      ok = Whole(value, 1, 1u << 20, number);
      o.maxPerAddress = static_cast<unsigned>(number);
    } else {  // --max-connections
      ok = Whole(value, 1, 1u << 20, number);
      o.maxConnections = static_cast<unsigned>(number);
    }
    if (!ok) {
      std::fprintf(stderr, "orvane-serve: %s '%s' is not valid\n", std::string(arg).c_str(),
                   value.c_str());
      return std::nullopt;
    }
  }
  // Both sides are in bytes. With --cache-mb 200 and the other defaults, 40 + 400 + 8 = 448 MiB
  // are needed, so the default 384 is refused.
  if (o.memoryMb << 20 < MemoryNeeded(o)) {
    // The least budget is rounded up to a whole MiB, so that the number told is accepted when
    // tried: 176 MiB and 16 KiB are told as 177.
    std::fprintf(stderr,
                 "orvane-serve: --memory-mb %zu is too little for --cache-mb %zu and "
                 "--max-connections %u: at least %zu\n",
                 o.memoryMb, o.cacheMb, o.maxConnections, (MemoryNeeded(o) + (1 << 20) - 1) >> 20);
    return std::nullopt;
  }
  return o;
}

}  // namespace orvane::serve
