// /metrics in Prometheus' text format, served on an address of its own: what the server does
// (requests, their time, composing and encoding), what it holds (both caches, the memory budget)
// and how loaded it is (work waiting, connections, merged requests), when it read its data
// file, whether it took it, and whether it is ready.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "serve/http/answer.hpp"
#include "serve/http/http_server.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/ops/request_metrics.hpp"
#include "serve/site/listen_hosts.hpp"
#include "serve/site/renderer.hpp"

namespace orvane::serve {

class MetricsPage : public Handler {
 public:
  // All must outlive the page, which answers only requests that name one of `hosts`.
  MetricsPage(const RequestMetrics& requests, const Renderer& renderer, const MemoryBudget& budget,
              const HttpServer& server, ListenHosts hosts)
      : requests_(requests),
        renderer_(renderer),
        budget_(budget),
        server_(server),
        hosts_(std::move(hosts)) {}

  // GET or HEAD of /metrics; 404 for other paths, 405 for other methods and 421 for a Host not
  // among its own.
  Answer Handle(const Request& request) const override;

  std::string Text() const;

 private:
  const RequestMetrics& requests_;
  const Renderer& renderer_;
  const MemoryBudget& budget_;
  const HttpServer& server_;
  // The problems the checker finds in the file on disk, counted once for each version read.
  std::size_t ProblemsOf(const std::shared_ptr<const datafile::IniFile>& onDisk) const;
  mutable std::mutex checkedMutex_;
  mutable std::weak_ptr<const datafile::IniFile> checked_;
  mutable std::size_t problems_ = 0;
  const ListenHosts hosts_;
};

}  // namespace orvane::serve
