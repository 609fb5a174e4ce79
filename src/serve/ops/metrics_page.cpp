/*
 * Answers a scrape by reading the server's tallies at that moment and writing them as one text. A
 * request passes the Host, method and path checks in turn before the text is built. The text grows
 * in a local MetricsText, so requests answered at the same time share no output. What they do
 * share is the remembered result of the data file check, which a mutex guards because checking is
 * the one costly step and is repeated only when another file object is on disk.
 */
#include "serve/ops/metrics_page.hpp"

#include <chrono>
#include <stdexcept>

#include "check/data_check.hpp"

#include "serve/http/replies.hpp"
#include "serve/ops/metrics_text.hpp"
#include "serve/ops/options.hpp"
#include "serve/ops/process_metrics.hpp"
#include "serve/site/readiness.hpp"

namespace orvane::serve {

namespace {

// A summary without quantiles: the sum and the count are enough to work out a mean over any span,
// as the growth of the one divided by the growth of the other.
void WriteTime(MetricsText& out, const char* name, const char* help, const TimeTally& tally) {
  const std::string sum = std::string(name) + "_sum", count = std::string(name) + "_count";
  out.Family(name, "summary", help)
      .Sample(sum, tally.Seconds())
      .Sample(count, static_cast<double>(tally.Count()));
}

void WriteCaches(MetricsText& out, const compose::CacheTally& pictures,
                 const compose::CacheTally& replies) {
  // Both caches are samples of one family, told apart by their label, so the family's help and
  // type are written once. `value` picks the field of a tally, and the cast lets fields of
  // different types share this code.
  const auto each = [&](const char* name, const char* type, const char* help, auto value) {
    out.Family(name, type, help)
        .Sample(name, {{"cache", "pictures"}}, static_cast<double>(value(pictures)))
        .Sample(name, {{"cache", "replies"}}, static_cast<double>(value(replies)));
  };
  const char* which = " (pictures: decoded pictures; replies: finished responses)";
  // The joined help text is a temporary that lives until the call ends, which is long enough
  // because Family copies it into the page's text.
  each("orvane_cache_hits_total", "counter",
       (std::string("Lookups answered from the cache") + which).c_str(),
       [](const compose::CacheTally& t) { return t.hits; });
  each("orvane_cache_misses_total", "counter",
       (std::string("Lookups the cache could not answer") + which).c_str(),
       [](const compose::CacheTally& t) { return t.misses; });
  each("orvane_cache_bytes", "gauge", (std::string("Bytes the cache holds") + which).c_str(),
       [](const compose::CacheTally& t) { return t.bytes; });
}

}  // namespace

Answer MetricsPage::Handle(const Request& request) const {
  // A page of another site, or one whose name was rebound to this address, reads no metrics.
  if (!hosts_.Holds(request.Header("Host").value_or(""))) {
    // Not const like the other replies, because a header is still added to it before it is
    // returned.
    auto reply = std::make_shared<Reply>(
        TextReply(421, "text/plain; charset=utf-8",
                  "/metrics answers only at the address it listens on (" + hosts_.Address() +
                      ") or a name of --metrics-host-name, not at the Host this request names\n"));
    // Whether this refusal applies depends on the Host sent, so no cache may keep it and hand it
    // to a later request.
    reply->headers.emplace_back("Cache-Control", "no-store");
    return reply;
  }
  // The method is looked at before the path, so a POST to an unknown path gets 405 and not 404.
  if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowedReply();
  if (request.path != "/metrics") {
    return std::make_shared<const Reply>(
        TextReply(404, "text/plain; charset=utf-8", "Not found\n"));
  }
  return std::make_shared<const Reply>(
      TextReply(200, "text/plain; version=0.0.4; charset=utf-8", Text()));
}

// The result is remembered by the identity of the file object, not by its contents: the same
// object gives the same count without another check. The lock is held during the check too, so
// scrapes that come together wait for one check instead of each running their own.
std::size_t MetricsPage::ProblemsOf(const std::shared_ptr<const datafile::IniFile>& onDisk) const {
  // Must come before the comparison below: an expired or unset `checked_` locks to null, and would
  // equal a null `onDisk`.
  if (!onDisk) return 0;
  const std::lock_guard lock(checkedMutex_);
  if (checked_.lock() == onDisk) return problems_;
  try {
    problems_ = check::CheckDataFile(*onDisk, renderer_.Files().root).problems.size();
  } catch (const std::runtime_error&) {
    problems_ = 1;  // the pictures' folder cannot be opened: the check's own one problem
  }
  // Set only after the count is known, so an exception other than the one caught leaves the file
  // unchecked and the next scrape tries again. The pointer is weak so that the page does not keep
  // an old data file in memory.
  checked_ = onDisk;
  return problems_;
}

std::string MetricsPage::Text() const {
  MetricsText out;
  requests_.Write(out);
  WriteTime(out, "orvane_composition_seconds", "Time spent composing uniforms",
            renderer_.CompositionTime());
  WriteTime(out, "orvane_encoding_seconds", "Time spent encoding the pictures of uniforms",
            renderer_.EncodingTime());
  WriteCaches(out, renderer_.Files().pictures.Tally(), renderer_.Replies());

  out.Family("orvane_memory_limit_bytes", "gauge",
             "The memory budget: what clients can make the server hold (--memory-mb)")
      .Sample("orvane_memory_limit_bytes", static_cast<double>(budget_.Limit()));
  out.Family("orvane_memory_used_bytes", "gauge",
             "Memory of the budget in use: the process, both caches, work and replies being sent")
      .Sample("orvane_memory_used_bytes", static_cast<double>(budget_.Used()));
  out.Family("orvane_memory_refusals_total", "counter",
             "Work refused because the memory budget could not hold it (answered 503)")
      .Sample("orvane_memory_refusals_total", static_cast<double>(budget_.Refusals()));

  // Taken once, so that the three figures below come from the same call.
  const HttpServer::Load load = server_.Now();
  out.Family("orvane_work_waiting", "gauge", "Work waiting for a worker thread")
      .Sample("orvane_work_waiting", static_cast<double>(load.waiting));
  out.Family("orvane_connections_open", "gauge", "Client connections open")
      .Sample("orvane_connections_open", static_cast<double>(load.connections));
  out.Family("orvane_merged_requests_total", "counter",
             "Requests that waited for the same work in flight instead of doing it again")
      .Sample("orvane_merged_requests_total", static_cast<double>(load.merged));

  const datafile::DataFileCache& data = renderer_.Files().data;
  // Counting in double keeps the fraction of a second: 1,500 ms after the epoch is written as 1.5.
  // A time point at the epoch itself gives the 0 that the help text speaks of.
  const double lastRead = std::chrono::duration<double>(data.LastRead().time_since_epoch()).count();
  out.Family("orvane_data_file_last_read_timestamp_seconds", "gauge",
             "When the data file was last read anew, as it changed (0: not yet read)")
      .Sample("orvane_data_file_last_read_timestamp_seconds", lastRead);
  out.Family("orvane_data_file_reads_total", "counter", "Times the data file was read anew")
      .Sample("orvane_data_file_reads_total", static_cast<double>(data.Reads()));

  // As the last request found them: the page itself reads no file but for the check.
  const datafile::DataFileCache::Status state = data.State();
  const double lastGood = std::chrono::duration<double>(state.lastGood.time_since_epoch()).count();
  out.Family("orvane_data_file_taken", "gauge",
             "1 when the data file on disk is the one served; 0 when the last good one is kept")
      .Sample("orvane_data_file_taken", state.taken ? 1 : 0);
  out.Family("orvane_data_file_last_good_timestamp_seconds", "gauge",
             "When the data file served was read (0: no good one yet)")
      .Sample("orvane_data_file_last_good_timestamp_seconds", lastGood);
  out.Family("orvane_data_file_problems", "gauge",
             "Problems orvane-compose --check finds in the data file on disk")
      .Sample("orvane_data_file_problems", static_cast<double>(ProblemsOf(state.onDisk.file)));
  out.Family("orvane_ready", "gauge", "1 when the server can compose, as /readyz says")
      .Sample("orvane_ready", ReadinessOf(state, budget_).ready ? 1 : 0);
  out.Family("orvane_too_large_total", "counter",
             "Pictures refused for good: their work is more than the whole memory budget holds")
      .Sample("orvane_too_large_total", static_cast<double>(renderer_.TooLarge()));
  out.Family("orvane_build_info", "gauge", "The version of orvane-serve that runs, in its label")
      .Sample("orvane_build_info", {{"version", Version()}}, 1);
  // Without a sample of the process its families are left out, since zeros would read as real
  // measurements.
  if (const std::optional<ProcessSample> process = ReadProcess()) {
    WriteProcessMetrics(out, *process);
  }
  return out.Text();
}

}  // namespace orvane::serve
