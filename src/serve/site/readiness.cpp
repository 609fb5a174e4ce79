/*
 * Judges from the data file's status and the memory budget whether the server can compose, and
 * words the verdict as a 200 or 503 reply.
 */
#include "serve/site/readiness.hpp"

#include "text/json_writer.hpp"

namespace orvane::serve {

Readiness ReadinessOf(const datafile::DataFileCache::Status& data, const MemoryBudget& budget) {
  // Tested first: with nothing to serve, the budget does not matter. An empty reason is taken to
  // mean that no read has ended yet.
  if (!data.serving) {
    return {false,
            data.reason.empty() ? "the data file has not been read yet"
                                : "no data file taken: " + data.reason,
            {}};
  }
  // Not just equality, as some memory is counted whether or not there is room, which can carry
  // Used past Limit.
  if (budget.Used() >= budget.Limit()) return {false, "the memory budget is exhausted", {}};
  if (!data.taken) {
    return {true,
            {},
            "the data file on disk is not taken: " + data.reason + "; serving the last good one"};
  }
  return {true, {}, {}};
}

std::shared_ptr<const Reply> ReadinessReply(const Readiness& readiness) {
  text::JsonWriter json;
  json.Object().Key("ready").Bool(readiness.ready);
  if (!readiness.ready) json.Key("reason").String(readiness.reason);
  if (!readiness.dataFile.empty()) json.Key("dataFile").String(readiness.dataFile);
  auto reply = std::make_shared<Reply>(
      TextReply(readiness.ready ? 200 : 503, "application/json", json.End().Text() + "\n"));
  reply->headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

}  // namespace orvane::serve
