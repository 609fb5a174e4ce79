// Whether the server can compose now, for /readyz and the metrics: a data file taken and the file
// on disk the one served, and room left in the memory budget. /healthz says only that the process
// lives.
#pragma once

#include <memory>
#include <string>

#include "datafile/data_file_cache.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/http/reply.hpp"

namespace orvane::serve {

struct Readiness {
  bool ready = false;
  std::string reason;  // why not; empty when ready
};

Readiness ReadinessOf(const datafile::DataFileCache::Status& data, const MemoryBudget& budget);

// 200 {"ready":true}, or 503 {"ready":false,"reason":"..."}; kept by no cache.
std::shared_ptr<const Reply> ReadinessReply(const Readiness& readiness);

}  // namespace orvane::serve
