// Whether the server can compose now, for /readyz and the metrics: a good data file served and room
// left in the memory budget. A bad save on disk leaves it ready, serving the last good version, and
// says so beside: every instance reads the same file, and pulling them all for it would turn a
// keeper's slip into an outage. /healthz says only that the process lives.
#pragma once

#include <memory>
#include <string>

#include "datafile/data_file_cache.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/http/reply.hpp"

namespace orvane::serve {

struct Readiness {
  bool ready = false;
  std::string reason;    // why not; empty when ready
  std::string dataFile;  // while ready: why the data file on disk is not the one served, if so
};

Readiness ReadinessOf(const datafile::DataFileCache::Status& data, const MemoryBudget& budget);

// 200 {"ready":true} (with "dataFile" when the file on disk is not taken), or 503
// {"ready":false,"reason":"..."}; kept by no cache.
std::shared_ptr<const Reply> ReadinessReply(const Readiness& readiness);

}  // namespace orvane::serve
