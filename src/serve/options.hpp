// The command line of orvane-serve.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvane::serve {

struct ServeOptions {
  std::string host = "127.0.0.1";
  std::string port = "8080";
  std::string dataFile;  // empty: the data.ini beside the executable
  std::string root;      // empty: the current folder
  unsigned threads = 0;  // 0: one for each processor
  std::size_t cacheMb = 64;
  // Everything clients can make the server hold: both caches, compositions and replies.
  std::size_t memoryMb = 384;
  unsigned maxConnections = 2048;
  unsigned maxPerAddress = 0;  // 0: no limit
  bool log = false;
  bool help = false;
};

extern const char* const kServeUsage;

// What the process holds whatever its clients ask (its code, threads and the buffers of each
// connection), counted in the memory budget; and the least budget that also holds both caches.
std::size_t ProcessMemory(const ServeOptions& options);
std::size_t MemoryNeeded(const ServeOptions& options);

// The options, or nothing after saying on standard error what is wrong.
std::optional<ServeOptions> ParseServeOptions(int argc, char** argv);

}  // namespace orvane::serve
