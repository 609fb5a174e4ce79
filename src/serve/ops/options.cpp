/*
 * Turns the command line into a ServeOptions, and the same table of options into the usage text,
 * so that what is parsed and what is documented cannot drift apart. Each table entry carries a
 * setter that checks one value and stores it in the ServeOptions the table was built for. Rules
 * that involve several options wait until all arguments are taken: the two log options exclude
 * each other, the keeper's options depend on the host, and the memory budget must hold what the
 * caches and connections need. The first rule broken is told on standard error and no options are
 * returned.
 */
#include "serve/ops/options.hpp"

#include <cstdio>
#include <span>

#include "datafile/input_options.hpp"
#include "serve/site/keeper_gate.hpp"
#include "serve/site/routes.hpp"
#include "text/option_table.hpp"

namespace orvane::serve {

namespace {

// Read only for the defaults quoted in the help texts, so these follow the initialisers of
// ServeOptions.
const ServeOptions kDefaults;

// Takes decimal digits alone: a sign, a space or a unit such as "64M" is refused. The bounds are
// inclusive. `value` may have been written even when the result is false, so callers use it only
// on true.
bool Whole(std::string_view text, unsigned long long low, unsigned long long high,
           unsigned long long& value) {
  // Twelve digits stay below 10^12, so the multiplication below cannot overflow and the range
  // check sees the true number.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= low && value <= high;
}

// Leaves `into` as it was when the text is refused. `high` must fit in Number, because the cast
// does not check it.
template <typename Number>
bool SetWhole(Number& into, std::string_view text, unsigned long long low,
              unsigned long long high) {
  unsigned long long value = 0;
  if (!Whole(text, low, high, value)) return false;
  into = static_cast<Number>(value);
  return true;
}

// HOST:PORT, with IPv6 hosts in brackets: [::1]:8080
bool SetAddress(std::string& hostInto, std::string& portInto, std::string_view value) {
  // The last colon parts host from port, since an IPv6 host has colons of its own: [::1]:8080
  // splits into [::1] and 8080.
  const std::size_t colon = value.rfind(':');
  unsigned long long port = 0;
  if (colon == std::string_view::npos || colon == 0 ||
      !Whole(value.substr(colon + 1), 0, 65535, port)) {
    return false;
  }
  std::string_view host = value.substr(0, colon);
  // The brackets belong to the written form only, so ::1 is what is stored, and what KeeperRefusal
  // later tests for loopback.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  hostInto = host;
  // Written anew from the number, so that leading zeros go: 0080 is kept as 80.
  portInto = std::to_string(port);
  return true;
}

std::string Seconds(std::chrono::seconds time) {
  return std::to_string(time.count()) + text::kNoBreak + "s";
}

// Each option, once: how it is written, its help, and how its value is taken into `o`.
text::OptionTable Options(ServeOptions& o) {
  // The setters hold references into `o`, so `o` must outlive the table and stay where it is while
  // arguments are taken.
  text::OptionTable options = {
      {"--listen", "HOST:PORT",
       "where to listen (default " + kDefaults.host + ":" + kDefaults.port +
           "; port 0 picks a free one; IPv6 hosts in brackets, as in [::1]:8080)",
       [&o](std::string_view v) { return SetAddress(o.host, o.port, v); }},
  };
  // Added between --listen and the rest because the table's order is also the order of the usage
  // text.
  const text::OptionTable inputs = datafile::InputOptions(o.dataFile, o.root);
  options.insert(options.end(), inputs.begin(), inputs.end());
  // Where 0 has a meaning of its own as a default, as for --threads and --max-per-address, the
  // range starts at 1: that default is had by leaving the option out, not by typing 0.
  options.insert(
      options.end(),
      {
          {"--threads", "N",
           "threads that move bytes, and as many that compose (default: one of each per "
           "processor; 1 to 256)",
           [&o](std::string_view v) { return SetWhole(o.threads, v, 1, 256); }},
          {"--cache-mb", "N",
           "decoded pictures kept, in MiB, and as much again for finished responses (default " +
               std::to_string(kDefaults.cacheMb) + "); least recently used out first",
           [&o](std::string_view v) { return SetWhole(o.cacheMb, v, 0, 1u << 20); }},
          {"--memory-mb", "N",
           "memory for both caches, pictures being made and replies being sent, in MiB "
           "(default " +
               std::to_string(kDefaults.memoryMb) +
               ", which fits MemoryMax=512M); requests beyond it get 503 with Retry-After",
           [&o](std::string_view v) { return SetWhole(o.memoryMb, v, 16, 1u << 22); }},
          {"--max-connections", "N",
           "connections at once (default " + std::to_string(kDefaults.maxConnections) +
               "); idle ones close after " + Seconds(ServeLimits::kIdleTime) +
               ", and those that have not sent a whole request after " +
               Seconds(ServeLimits::kHeadTime),
           [&o](std::string_view v) { return SetWhole(o.maxConnections, v, 1, 1u << 20); }},
          {"--max-per-address", "N",
           "connections at once from one client address (default: no limit); through a "
           "--trusted-proxy, requests in flight from the client it names",
           [&o](std::string_view v) { return SetWhole(o.maxPerAddress, v, 1, 1u << 20); }},
          {"--trusted-proxy", "ADDRESS[/BITS]",
           "a proxy in front, or a range of them (IPv4 or IPv6; may be given again): its "
           "requests are logged and counted as from the right-most address of X-Forwarded-For "
           "that is no trusted proxy's",
           [&o](std::string_view v) { return o.trustedProxies.Add(v); }},
          {"--max-age", "SECONDS",
           "how long caches in front and browsers may keep pictures, /uniforms, /medals and "
           "/medal.png without asking again (default 0: they ask each time, and get 304 while "
           "nothing changed); an update then shows within that time; the pages are asked for "
           "each time",
           [&o](std::string_view v) { return SetWhole(o.maxAge, v, 0, 31536000); }},
          {"--metrics-listen", "HOST:PORT",
           "where to serve /metrics, in Prometheus' text format (default: not served); an "
           "address apart from the clients', which only the monitoring reaches",
           [&o](std::string_view v) { return SetAddress(o.metricsHost, o.metricsPort, v); }},
          {"--metrics-host-name", "NAME",
           "a name /metrics also answers at, with any port (may be given again); it answers "
           "only requests whose Host is the address it listens on or such a name (421 otherwise)",
           [&o](std::string_view v) {
             if (v.empty()) return false;
             o.metricsHostNames.emplace_back(v);
             return true;
           }},
          {"--log", "",
           "one access log line per request on standard output, in the combined log format "
           "with the seconds it took added, as nginx's $request_time",
           text::TurnOn(o.log)},
          {"--log-file", "FILE",
           "the same lines appended to FILE instead, reopened on SIGHUP (after logrotate "
           "renamed it)",
           [&o](std::string_view v) { return !v.empty() && text::KeepValue(o.logFile)(v); }},
          {"--keeper", "",
           "serve the keeper's contact sheet at /keeper, live beside the editor (off by default; "
           "only on the keeper's own machine, never on a public server)",
           text::TurnOn(o.keeper)},
          {"--keeper-anywhere", "",
           "let --keeper listen on an address other than loopback, where others may reach the "
           "sheet (refused without it)",
           text::TurnOn(o.keeperAnywhere)},
          {"--keeper-writes", "",
           "with --keeper, on a loopback address only: the sheet may write the boxes moved on it "
           "into the data file, after the keeper confirms the lines",
           text::TurnOn(o.keeperWrites)},
          {"--check", "",
           "report every problem of the data file and its pictures as orvane-compose --check "
           "does, with its exit status, and exit without serving",
           text::TurnOn(o.check)},
          {"--version", "", "print the version and exit (also -V)", text::TurnOn(o.version), "-V"},
          text::HelpOption(o.help),
      });
  return options;
}

// The keeper's sheet shows every file name of the club and may write its data file: it is served
// to the keeper's own machine unless the operator says otherwise, and written from it alone.
std::string KeeperRefusal(const ServeOptions& o) {
  // These two do nothing without --keeper, so giving one alone is refused instead of passed over
  // in silence. When both are given, the message names --keeper-writes.
  if ((o.keeperAnywhere || o.keeperWrites) && !o.keeper) {
    return std::string(o.keeperWrites ? "--keeper-writes" : "--keeper-anywhere") +
           " goes with --keeper";
  }
  // On a loopback host no further condition applies, whether or not the sheet may write.
  if (!o.keeper || IsLoopbackHost(o.host)) return "";
  // Tested before --keeper-anywhere, so that option widens who may see the sheet but never lets it
  // write from another address.
  if (o.keeperWrites) {
    return "--keeper-writes listens only on a loopback address (127.0.0.1, [::1] or localhost), "
           "not on " +
           o.host;
  }
  if (!o.keeperAnywhere) {
    return "--keeper shows the club's files to whoever reaches " + o.host +
           ": listen on 127.0.0.1, or say --keeper-anywhere";
  }
  return "";
}

}  // namespace

std::string ServeUsage(const std::vector<PathHelp>& paths, const std::vector<PathHelp>& writes) {
  // The table needs an object for its setters to point at; none of them is run here.
  ServeOptions unused;
  const text::OptionTable options = Options(unused);
  std::vector<std::string> synopsis;
  for (const text::Option& o : options) {
    // --help is left out of the synopsis but still appears in the option list at the end.
    if (o.name != "--help") synopsis.push_back("[" + o.name + "]");
  }
  std::string usage = text::Synopsis("orvane-serve", {synopsis}, options);
  usage += "\nServes uniforms over HTTP, and a page for members. It answers GET and HEAD at:\n\n";
  for (const PathHelp& p : paths) usage += text::ListEntry(p.path, p.help);
  usage += "\nWith --keeper-writes, it also answers POST from the keeper's sheet at:\n\n";
  for (const PathHelp& p : writes) usage += text::ListEntry(p.path, p.help);
  usage += "\n";
  // The figures come from the constants the server keeps, shifted from bytes to the unit named: 80
  // * 1024 >> 10 prints 80 KiB, and 1 << 20 >> 20 prints 1 MiB.
  usage += text::Paragraph(
      "Limits: a request line and headers of at most " +
      std::to_string(ServeLimits::kConnectionMemory >> 10) +
      " KiB (431 beyond), a target of at most " + std::to_string(Routes::kMaxTargetSize >> 10) +
      " KiB (414 beyond), a keeper's write of at most " +
      std::to_string(ServeLimits::kMaxBody >> 20) + " MiB (413 beyond); at most " +
      std::to_string(ServeLimits::kMaxWaiting) +
      " requests waiting to be composed, none for more than " + Seconds(ServeLimits::kMaxWait) +
      " (503 beyond). SIGTERM or SIGINT stops the server: " + "the requests in flight get " +
      Seconds(ServeLimits::kStopGrace) +
      " to finish. SIGHUP reads the data file again at once and reopens the --log-file; SIGUSR1 "
      "and SIGUSR2 are ignored. Standard error tells where the server listens, what it does "
      "with signals and what goes wrong; the access log alone goes to standard output or the "
      "--log-file.");
  usage += "\n";
  return usage + text::OptionList(options);
}

// 8 MiB for the process and 16 KiB for each connection: the default 2,048 connections make 32 MiB,
// 40 MiB in all.
std::size_t ProcessMemory(const ServeOptions& options) {
  return (std::size_t{8} << 20) + std::size_t{options.maxConnections} * (16 << 10);
}

// The cache size counts twice because --cache-mb is given to the pictures and again to the
// finished responses. With the defaults this is 40 MiB for the process, 128 for the caches, 8 for
// a picture and 160 for request heads: 336 MiB, which fits the default budget of 384.
std::size_t MemoryNeeded(const ServeOptions& options) {
  // Room for one picture of the sample's size being made, beyond the rest.
  return ProcessMemory(options) + 2 * (options.cacheMb << 20) + (8 << 20) +
         std::size_t{options.maxConnections} * ServeLimits::kConnectionMemory;
}

std::string VersionLine() {
  return "orvane-serve " + std::string(Version());
}

std::string_view Version() {
  return ORVANE_VERSION;
}

std::optional<ServeOptions> ParseServeOptions(int argc, char** argv) {
  ServeOptions o;
  // Skips the program's name; with an argc of 0 the offset is 0 too, as stepping past the end of
  // an empty span is undefined.
  const std::string problem =
      text::TakeArguments(Options(o), std::span<char* const>(argv, argc).subspan(argc > 0));
  if (!problem.empty()) {
    std::fprintf(stderr, "orvane-serve: %s\n", problem.c_str());
    return std::nullopt;
  }
  // An empty logFile means the option was not given, since its setter refuses an empty value.
  if (o.log && !o.logFile.empty()) {
    std::fprintf(stderr, "orvane-serve: --log and --log-file: give one\n");
    return std::nullopt;
  }
  // Checked once everything is parsed, so the order in which --listen and the keeper's options are
  // given does not matter.
  if (const std::string why = KeeperRefusal(o); !why.empty()) {
    std::fprintf(stderr, "orvane-serve: %s\n", why.c_str());
    return std::nullopt;
  }
  // Compared in bytes, but told in MiB rounded up, so that the number in the message is enough
  // when typed back: --cache-mb 0 with --max-connections 1 needs 16 MiB and 96 KiB, and the
  // message says 17.
  if (o.memoryMb << 20 < MemoryNeeded(o)) {
    std::fprintf(stderr,
                 "orvane-serve: --memory-mb %zu is too little for --cache-mb %zu and "
                 "--max-connections %u: at least %zu\n",
                 o.memoryMb, o.cacheMb, o.maxConnections, (MemoryNeeded(o) + (1 << 20) - 1) >> 20);
    return std::nullopt;
  }
  return o;
}

}  // namespace orvane::serve
