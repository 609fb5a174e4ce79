// orvane-serve: uniforms over HTTP for a club's website, and a page for members.
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "check/check_run.hpp"
#include "datafile/data_file_cache.hpp"
#include "datafile/data_file_path.hpp"
#include "serve/http/http_server.hpp"
#include "serve/http/listen_socket.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/ops/access_log.hpp"
#include "serve/ops/descriptor_limit.hpp"
#include "serve/ops/metrics_page.hpp"
#include "serve/ops/options.hpp"
#include "serve/ops/request_metrics.hpp"
#include "serve/site/keeper_edits.hpp"
#include "serve/site/keeper_follow.hpp"
#include "serve/site/keeper_gate.hpp"
#include "serve/site/keeper_sheet.hpp"
#include "serve/site/listen_hosts.hpp"
#include "serve/site/page.hpp"
#include "serve/site/renderer.hpp"
#include "serve/site/routes.hpp"

namespace {

using namespace orvane::serve;

// The signals the main thread waits for, blocked in every thread (those the server starts inherit
// the mask) so that only sigwait takes them. SIGUSR1 and SIGUSR2, which other daemons take to
// reopen logs or dump state, would otherwise end the process on the spot.
sigset_t SetUpProcess() {
  sigset_t waited;
  sigemptyset(&waited);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&waited, signal);
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);
  for (const int signal : {SIGPIPE, SIGUSR1, SIGUSR2}) std::signal(signal, SIG_IGN);
  return waited;
}

// What reading the data file again did, for the operator: read whatever its stamp says, since a
// save can keep the size and the time to the second.
std::string ReloadData(Renderer& renderer) {
  return renderer.Files().data.Reload();
}

// Takes the signals until one asks to stop; its name. SIGHUP, as logrotate and `systemctl
// reload` send it, makes an edit of the data file live at once and starts a new log file.
const char* WaitForStop(const sigset_t& waited, Renderer& renderer, AccessLog* log) {
  while (true) {
    int signal = 0;
    if (sigwait(&waited, &signal) != 0) continue;
    if (signal != SIGHUP) return signal == SIGTERM ? "SIGTERM" : "SIGINT";
    std::fprintf(stderr, "orvane-serve: SIGHUP: %s\n", ReloadData(renderer).c_str());
    if (const std::string reopened = log ? log->Reopen() : ""; !reopened.empty()) {
      std::fprintf(stderr, "orvane-serve: SIGHUP: %s\n", reopened.c_str());
    }
  }
}

// The heap for `workers` that each make one picture at a time. A picture of the usual size and
// its PNG come from the heap and go back to it, to be used again by the next request without a
// page fault; a fresh mapping for each (given back to the system when freed) cost a fault a page
// and a shootdown of every core's TLB, 20 times the work of the picture. What the heap keeps is
// bounded instead: a heap for each thread rather than eight a core, and blocks past the size of a
// large enlargement's picture mapped as their own.
//
// Under a cap on the address space (ulimit -v, prlimit --as), what is only reserved counts as much
// as what is used: each thread's stack (8 MiB by default) and each heap beyond the first (64 MiB,
// reserved whole as it is made). On 8 processors those held 470 of 512 MiB before the first
// request; a thread whose heap could not grow then mapped each block it asked for on its own, 40
// to 100 times slower. So under a cap the heaps beyond the first reserve at most an eighth of it,
// and the threads' stacks together a sixteenth.
void SetUpHeap(unsigned workers) {
  // The workers, as many network threads, and the main thread.
  const unsigned threads = 2 * workers + 1;
  unsigned heaps = threads;
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    constexpr rlim_t kHeapReserve = rlim_t{64} << 20;
    heaps = static_cast<unsigned>(std::min<rlim_t>(threads, 1 + space.rlim_cur / 8 / kHeapReserve));
    // The few threads started beside those (the metrics' server, the folder watch) are counted.
    const rlim_t stack = std::max<rlim_t>(rlim_t{1} << 20, space.rlim_cur / 16 / (threads + 3));
    pthread_attr_t defaults;
    std::size_t now = 0;
    if (pthread_getattr_default_np(&defaults) == 0) {
      if (pthread_attr_getstacksize(&defaults, &now) == 0 && now > stack) {
        pthread_attr_setstacksize(&defaults, stack & ~rlim_t{0xFFFF});
        pthread_setattr_default_np(&defaults);
      }
      pthread_attr_destroy(&defaults);
    }
  }
  mallopt(M_ARENA_MAX, static_cast<int>(heaps));
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Fixing the threshold fixes the trim threshold too, at 128 KiB, which would give back and fault
  // in again the top of a heap on every request.
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

HttpServer::Settings SettingsFor(const ServeOptions& options, MemoryBudget& budget) {
  HttpServer::Settings settings;
  settings.threads =
      options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t openFiles = RaiseDescriptorLimit();
  if (const std::string shortage =
          DescriptorShortage(options.maxConnections, settings.threads, openFiles);
      !shortage.empty()) {
    throw std::runtime_error(shortage);
  }
  settings.maxConnections = ConnectionsThatFit(options.maxConnections, settings.threads, openFiles);
  if (settings.maxConnections < options.maxConnections) {
    std::fprintf(stderr,
                 "orvane-serve: --max-connections %u does not fit in the limit on open files; "
                 "at most %u connections (raise LimitNOFILE or ulimit -n)\n",
                 options.maxConnections, settings.maxConnections);
  }
  settings.maxPerAddress = options.maxPerAddress;
  settings.trustedProxies = options.trustedProxies;
  settings.idleTime = ServeLimits::kIdleTime;
  settings.headTime = ServeLimits::kHeadTime;
  settings.maxWaiting = ServeLimits::kMaxWaiting;
  settings.maxWait = ServeLimits::kMaxWait;
  settings.connectionMemory = ServeLimits::kConnectionMemory;
  settings.budget = &budget;
  settings.maxAge = std::chrono::seconds(options.maxAge);
  settings.maxBody = options.keeperWrites ? ServeLimits::kMaxBody : 0;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<ServeOptions> options = ParseServeOptions(argc, argv);
  if (!options || options->help) {  // a usage error, or --help
    std::fputs(ServeUsage(Routes::Paths(), Routes::WritePaths()).c_str(),
               options ? stdout : stderr);
    return options ? 0 : 64;
  }
  if (options->version) {
    std::puts(VersionLine().c_str());
    return 0;
  }
  const std::string dataFile = orvane::datafile::DataFileToRead(options->dataFile, "orvane-serve");
  // As nginx -t: the configuration is checked by the program that will serve it, then it exits.
  if (options->check) return orvane::check::RunCheck(dataFile, options->root);
  const sigset_t waited = SetUpProcess();

  try {
    ListenSocket socket(options->host, options->port);
    MemoryBudget budget(options->memoryMb << 20);
    const MemoryBudget::Grant process = budget.Take(ProcessMemory(*options));
    Renderer renderer(dataFile, options->root, options->cacheMb << 20, budget);
    const ClubLists lists(renderer.Files());
    const HttpServer::Settings settings = SettingsFor(*options, budget);
    SetUpHeap(settings.threads);
    const std::string address = socket.Address();
    // The token of this start, which the page holds: only with writes.
    const std::string token = options->keeperWrites ? NewKeeperToken() : "";
    const KeeperGate gate = KeeperGate::ForListen(address, token);
    std::optional<KeeperSheet> keeper;
    std::optional<KeeperEdits> edits;
    if (options->keeper) keeper.emplace(renderer.Files(), budget, "keeper.json", token);
    if (options->keeperWrites) edits.emplace(renderer.Files(), *keeper);
    std::optional<KeeperFollow> follow;
    if (keeper) follow.emplace(*keeper);
    const Routes routes(renderer, lists, kPageHtml, keeper ? &*keeper : nullptr, &gate,
                        edits ? &*edits : nullptr);
    std::optional<AccessLog> log;
    if (!options->logFile.empty()) {
      log.emplace(options->logFile);
    } else if (options->log) {
      log.emplace();
    }
    RequestMetrics requests;
    const bool metrics = !options->metricsHost.empty();
    std::vector<ExchangeObserver*> observers;
    if (log) observers.push_back(&*log);
    if (metrics) observers.push_back(&requests);
    // Bound before either server starts, so that an address in use stops the program at once.
    std::optional<ListenSocket> metricsSocket;
    if (metrics) metricsSocket.emplace(options->metricsHost, options->metricsPort);
    HttpServer server(socket.Release(), settings, routes, std::move(observers));
    // On standard error, as every word of the server's own: the log stream holds only requests.
    std::fprintf(stderr, "Listening on http://%s/\n", address.c_str());

    // The metrics are a page of their own on their own address, answered by one thread.
    const MetricsPage page(
        requests, renderer, budget, server,
        ListenHosts::For(metrics ? metricsSocket->Address() : address, options->metricsHostNames));
    std::optional<HttpServer> metricsServer;
    if (metrics) {
      HttpServer::Settings small = settings;
      small.threads = 1;
      small.maxConnections = 16;
      metricsServer.emplace(metricsSocket->Release(), small, page,
                            std::vector<ExchangeObserver*>{});
      std::fprintf(stderr, "Metrics on http://%s/metrics\n", metricsSocket->Address().c_str());
    }

    const char* stop = WaitForStop(waited, renderer, log ? &*log : nullptr);
    std::fprintf(stderr, "orvane-serve: stopping (%s)\n", stop);
    if (metricsServer) metricsServer->Drain(std::chrono::seconds(0));
    server.Drain(ServeLimits::kStopGrace);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-serve: %s\n", e.what());
    return 2;
  }
  return 0;
}
