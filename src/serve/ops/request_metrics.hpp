// The requests of a server as its metrics count them: by route and status, and how long they
// took, as a histogram.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "serve/http/exchange_record.hpp"
#include "serve/ops/metrics_text.hpp"

namespace orvane::serve {

class RequestMetrics : public ExchangeObserver {
 public:
  void Done(const ExchangeRecord& record) override;

  // orvane_requests_total and orvane_request_duration_seconds.
  void Write(MetricsText& out) const;

  // The upper bounds of the histogram's buckets, in seconds: from a kept picture to a large
  // composition that waited.
  static constexpr std::array<double, 12> kBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                     0.1,   0.25,   0.5,   1,    2.5,   10};

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;  // by route and status
  std::array<std::uint64_t, kBounds.size() + 1> buckets_{};        // each alone, the last +Inf
  double seconds_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace orvane::serve
