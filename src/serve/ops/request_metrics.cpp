/*
 * Tallies finished exchanges and writes the tallies as metrics text. Done adds one exchange to the
 * counters and Write reads them, both under the same mutex, so the buckets, sum and count written
 * together belong to the same set of requests.
 */
#include "serve/ops/request_metrics.hpp"

#include <algorithm>

#include "serve/site/routes.hpp"

namespace orvane::serve {

void RequestMetrics::Done(const ExchangeRecord& record) {
  const std::string_view route = Routes::RouteOf(record.target);
  const double seconds = std::chrono::duration<double>(record.took).count();
  // The first bound not below the time, since "le" includes its bound: 0.005 s and 0.003 s both go
  // to index 2, and 12 s to index 12, the extra bucket.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin());
  const std::lock_guard lock(mutex_);
  ++requests_[{std::string(route.empty() ? "other" : route), record.status}];
  ++buckets_[bucket];
  seconds_ += seconds;
  ++count_;
}

void RequestMetrics::Write(MetricsText& out) const {
  const std::lock_guard lock(mutex_);
  out.Family("orvane_requests_total", "counter",
             "Requests by route (other: no route) and the status sent, or 499 for a client that "
             "went away and 408 for one too slow");
  for (const auto& [key, count] : requests_) {
    const std::string status = std::to_string(key.second);
    out.Sample("orvane_requests_total", {{"route", key.first}, {"status", status}},
               static_cast<double>(count));
  }
  out.Family("orvane_request_duration_seconds", "histogram",
             "Time from a request's arrival to the last byte of its reply");
  std::uint64_t below = 0;
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    // The format wants each bucket to include the smaller ones: counts of 3, 2 and 1 are written
    // as 3, 5 and 6.
    below += buckets_[i];
    out.Sample("orvane_request_duration_seconds_bucket", {{"le", MetricsNumber(kBounds[i])}},
               static_cast<double>(below));
  }
  out.Sample("orvane_request_duration_seconds_bucket", {{"le", "+Inf"}},
             static_cast<double>(count_));
  out.Sample("orvane_request_duration_seconds_sum", seconds_);
  out.Sample("orvane_request_duration_seconds_count", static_cast<double>(count_));
}

}  // namespace orvane::serve
