// The command line of orvane-serve and the limits it keeps, each declared once, here, with its
// default and its help: the usage text is made from these, and a test holds docs/operators.md's
// and the manual's lists to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/http/forwarded_client.hpp"

namespace orvane::serve {

// The defaults are the options' own.
struct ServeOptions {
  std::string host = "127.0.0.1";
  std::string port = "8080";
  std::string dataFile;  // empty: the data.ini beside the executable
  std::string root;      // empty: the current folder
  unsigned threads = 0;  // network threads, and as many workers; 0: one of each per processor
  std::size_t cacheMb = 64;
  // Everything clients can make the server hold: both caches, compositions and replies.
  std::size_t memoryMb = 384;
  unsigned maxConnections = 2048;
  unsigned maxPerAddress = 0;  // 0: no limit
  // The proxies in front, whose X-Forwarded-For names the client that is logged and counted.
  TrustedProxies trustedProxies;
  // How long caches in front and browsers may keep what has an ETag without asking again; 0: they
  // ask each time.
  unsigned maxAge = 0;
  // Where /metrics is served, apart from the clients; empty: not served.
  std::string metricsHost, metricsPort;
  bool log = false;     // the access log on standard output
  std::string logFile;  // the access log appended to this file instead; empty: none
  // Further names /metrics answers at, beside the address it listens on.
  std::vector<std::string> metricsHostNames;
  bool keeper = false;          // the keeper's contact sheet at /keeper: never on a public server
  bool keeperAnywhere = false;  // --keeper on an address other than loopback, said outright
  bool keeperWrites = false;    // the sheet may write the data file
  bool check = false;           // check the data file and its pictures, then exit
  bool version = false;
  bool help = false;
};

// The limits that are no options.
struct ServeLimits {
  // Idle connections are closed after this; a reply counts as idle while the client takes none.
  static constexpr std::chrono::seconds kIdleTime{5};
  // A connection whose request line and headers are not all there this long after it began.
  static constexpr std::chrono::seconds kHeadTime{10};
  // Work that waits for a worker: beyond this many, requests are refused with 503, and so is work
  // that waited this long.
  static constexpr std::size_t kMaxWaiting = 64;
  static constexpr std::chrono::seconds kMaxWait{3};
  // Per connection, for the request line and headers: a query of Routes::kMaxTargetSize must fit.
  static constexpr std::size_t kConnectionMemory = 80 * 1024;
  // The body of a keeper's write (413 beyond); no other request has one read.
  static constexpr std::size_t kMaxBody = 1 << 20;
  // Requests in flight when a stop is asked for get this long to finish.
  static constexpr std::chrono::seconds kStopGrace{10};
};

struct PathHelp;

// The usage text: the options, the paths (and those of the keeper's writes) and the limits.
std::string ServeUsage(const std::vector<PathHelp>& paths, const std::vector<PathHelp>& writes);

// What the process holds whatever its clients ask (its code, threads and the buffers of each
// connection), counted in the memory budget; and the least budget that also holds both caches
// and every connection's request head (counted while the connection is open).
std::size_t ProcessMemory(const ServeOptions& options);
std::size_t MemoryNeeded(const ServeOptions& options);

// "orvane-serve VERSION", as --version prints it; and the version alone.
std::string VersionLine();
std::string_view Version();

// The options, or nothing after saying on standard error what is wrong.
std::optional<ServeOptions> ParseServeOptions(int argc, char** argv);

}  // namespace orvane::serve
