// The process's own metrics under the names every Prometheus client library gives them (memory,
// processor time, descriptors, start), read from /proc, so that the usual dashboards and alerts
// work on this server as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "serve/ops/metrics_text.hpp"

namespace orvane::serve {

struct ProcessSample {
  double residentBytes = 0;
  double virtualBytes = 0;
  double cpuSeconds = 0;  // user and system
  double openFds = 0;
  double maxFds = 0;     // the soft limit; +Inf when unlimited
  double startTime = 0;  // seconds since the epoch
};

// The texts the sample is read from.
struct ProcessFiles {
  std::string stat;        // /proc/self/stat
  std::string limits;      // /proc/self/limits
  std::string systemStat;  // /proc/stat, for the boot time
};

// The sample the texts tell, with pages and clock ticks of the given size, and no descriptors
// counted; nothing when one of them lacks what it should have.
std::optional<ProcessSample> ParseProcess(const ProcessFiles& files, long pageSize,
                                          long ticksPerSecond);

// This process's sample now; nothing where /proc cannot be read.
std::optional<ProcessSample> ReadProcess();

void WriteProcessMetrics(MetricsText& out, const ProcessSample& sample);

}  // namespace orvane::serve
