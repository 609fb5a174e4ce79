#include "serve/ops/options.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "serve/site/routes.hpp"

namespace orvane::serve {

namespace {

const ServeOptions kDefaults;

bool Whole(std::string_view text, unsigned long long low, unsigned long long high,
           unsigned long long& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= low && value <= high;
}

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
  const std::size_t colon = value.rfind(':');
  unsigned long long port = 0;
  if (colon == std::string_view::npos || colon == 0 ||
      !Whole(value.substr(colon + 1), 0, 65535, port)) {
    return false;
  }
  std::string_view host = value.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  hostInto = host;
  portInto = std::to_string(port);
  return true;
}

// Joins the words of a help text that the usage text keeps on one line.
constexpr char kNoBreak = '\x1f';

std::string Seconds(std::chrono::seconds time) {
  return std::to_string(time.count()) + kNoBreak + "s";
}

// Each option, once: how it is written, its help, and how its value is taken.
struct Option {
  const char* name;
  const char* value;  // nullptr for a switch
  std::string (*help)();
  bool (*set)(ServeOptions& options, std::string_view value);
};

const Option kOptions[] = {
    {"--listen", "HOST:PORT",
     [] {
       return "where to listen (default " + kDefaults.host + ":" + kDefaults.port +
              "; port 0 picks a free one; IPv6 hosts in brackets, as in [::1]:8080)";
     },
     [](ServeOptions& o, std::string_view v) { return SetAddress(o.host, o.port, v); }},
    {"--data", "FILE",
     [] { return std::string("the data file (default: the data.ini beside this program)"); },
     [](ServeOptions& o, std::string_view v) { return o.dataFile = v, true; }},
    {"--root", "DIR",
     [] { return std::string("the folder the pictures are found in (default: the current one)"); },
     [](ServeOptions& o, std::string_view v) { return o.root = v, true; }},
    {"--threads", "N",
     [] {
       return std::string(
           "threads that move bytes, and as many that compose (default: one of each per "
           "processor; 1 to 256)");
     },
     [](ServeOptions& o, std::string_view v) { return SetWhole(o.threads, v, 1, 256); }},
    {"--cache-mb", "N",
     [] {
       return "decoded pictures kept, in MiB, and as much again for finished responses (default " +
              std::to_string(kDefaults.cacheMb) + "); least recently used out first";
     },
     [](ServeOptions& o, std::string_view v) { return SetWhole(o.cacheMb, v, 0, 1u << 20); }},
    {"--memory-mb", "N",
     [] {
       return "memory for both caches, pictures being made and replies being sent, in MiB "
              "(default " +
              std::to_string(kDefaults.memoryMb) +
              ", which fits MemoryMax=512M); requests beyond it get 503 with Retry-After";
     },
     [](ServeOptions& o, std::string_view v) { return SetWhole(o.memoryMb, v, 16, 1u << 22); }},
    {"--max-connections", "N",
     [] {
       return "connections at once (default " + std::to_string(kDefaults.maxConnections) +
              "); idle ones close after " + Seconds(ServeLimits::kIdleTime) +
              ", and those that have not sent a whole request after " +
              Seconds(ServeLimits::kHeadTime);
     },
     [](ServeOptions& o, std::string_view v) {
       return SetWhole(o.maxConnections, v, 1, 1u << 20);
     }},
    {"--max-per-address", "N",
     [] {
       return std::string(
           "connections at once from one client address (default: no limit; behind a proxy "
           "every client has the proxy's address)");
     },
     [](ServeOptions& o, std::string_view v) { return SetWhole(o.maxPerAddress, v, 1, 1u << 20); }},
    {"--max-age", "SECONDS",
     [] {
       return std::string(
           "how long caches in front and browsers may keep pictures, /uniforms, /medals and "
           "/medal.png without asking again (default 0: they ask each time, and get 304 while "
           "nothing changed); an update then shows within that time; the pages are asked for "
           "each time");
     },
     [](ServeOptions& o, std::string_view v) { return SetWhole(o.maxAge, v, 0, 31536000); }},
    {"--metrics-listen", "HOST:PORT",
     [] {
       return std::string(
           "where to serve /metrics, in Prometheus' text format (default: not served); an "
           "address apart from the clients', which only the monitoring reaches");
     },
     [](ServeOptions& o, std::string_view v) {
       return SetAddress(o.metricsHost, o.metricsPort, v);
     }},
    {"--log", nullptr,
     [] {
       return std::string(
           "one access log line per request on standard output, in the combined log format "
           "with the seconds it took added, as nginx's $request_time");
     },
     [](ServeOptions& o, std::string_view) { return o.log = true; }},
    {"--keeper", nullptr,
     [] {
       return std::string(
           "serve the keeper's contact sheet at /keeper, live beside the editor (off by default; "
           "only on the keeper's own machine, never on a public server)");
     },
     [](ServeOptions& o, std::string_view) { return o.keeper = true; }},
    {"--help", nullptr, [] { return std::string("show this text (also -h)"); },
     [](ServeOptions& o, std::string_view) { return o.help = true; }},
};

const Option* Find(std::string_view name) {
  if (name == "-h") name = "--help";
  const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                  [&](const Option& o) { return name == o.name; });
  return found == std::end(kOptions) ? nullptr : found;
}

constexpr std::size_t kWidth = 80;

// `text` in lines of at most kWidth, the first after `first`, the others after `indent` spaces.
std::string Wrapped(std::string_view first, std::size_t indent, std::string_view text) {
  std::string out(first), line;
  std::size_t column = first.size() - (first.rfind('\n') + 1);
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    if (column > indent && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    std::string shown(word);
    std::replace(shown.begin(), shown.end(), kNoBreak, ' ');
    out += shown;
    column += word.size();
  }
  return out + "\n";
}

// "  --name VALUE" padded to the column of the help; one too long for it has its help below.
constexpr std::size_t kHelpColumn = 22;

std::string Column(std::string_view left) {
  std::string out(left);
  if (out.size() + 1 > kHelpColumn) return out + "\n" + std::string(kHelpColumn, ' ');
  out.resize(kHelpColumn, ' ');
  return out;
}

}  // namespace

std::string ServeUsage(const std::vector<PathHelp>& paths) {
  std::string synopsis;
  for (const Option& o : kOptions) {
    if (std::string_view(o.name) == "--help") continue;
    synopsis += std::string(synopsis.empty() ? "" : " ") + "[" + o.name +
                (o.value ? std::string(" ") + o.value : "") + "]";
  }
  // The synopsis wraps between options, never inside one.
  std::string usage = "usage: orvane-serve", line = usage;
  for (std::size_t at = 0; at < synopsis.size();) {
    const std::size_t end = synopsis.find("] ", at);
    const std::string item = synopsis.substr(at, end == std::string::npos ? end : end + 1 - at);
    at = end == std::string::npos ? synopsis.size() : end + 2;
    if (line.size() + 1 + item.size() > kWidth) {
      usage += "\n" + std::string(19, ' ');
      line = std::string(19, ' ');
    }
    usage += " " + item;
    line += " " + item;
  }
  usage += "\n\nServes uniforms over HTTP, and a page for members. It answers GET and HEAD at:\n\n";
  for (const PathHelp& p : paths)
    usage += Wrapped(Column("  " + std::string(p.path)), kHelpColumn, p.help);
  usage += "\n";
  usage += Wrapped(
      "", 0,
      "Limits: a request line and headers of at most " +
          std::to_string(ServeLimits::kConnectionMemory >> 10) +
          " KiB (431 beyond), a target of at most " + std::to_string(Routes::kMaxTargetSize >> 10) +
          " KiB (414 beyond); at most " + std::to_string(ServeLimits::kMaxWaiting) +
          " requests waiting to be composed, none for more than " + Seconds(ServeLimits::kMaxWait) +
          " (503 beyond). SIGTERM or SIGINT stops the server: " + "the requests in flight get " +
          Seconds(ServeLimits::kStopGrace) + " to finish.");
  usage += "\n";
  for (const Option& o : kOptions) {
    const std::string left =
        std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
    usage += Wrapped(Column(left), kHelpColumn, o.help());
  }
  return usage;
}

std::size_t ProcessMemory(const ServeOptions& options) {
  return (std::size_t{8} << 20) + std::size_t{options.maxConnections} * (16 << 10);
}

std::size_t MemoryNeeded(const ServeOptions& options) {
  // Room for one picture of the sample's size being made, beyond the rest.
  return ProcessMemory(options) + 2 * (options.cacheMb << 20) + (8 << 20) +
         std::size_t{options.maxConnections} * ServeLimits::kConnectionMemory;
}

std::optional<ServeOptions> ParseServeOptions(int argc, char** argv) {
  ServeOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const Option* option = Find(arg);
    if (!option) {
      std::fprintf(stderr, "orvane-serve: unknown argument '%s'\n", arg.c_str());
      return std::nullopt;
    }
    if (option->value && i + 1 >= argc) {
      std::fprintf(stderr, "orvane-serve: %s needs a value\n", arg.c_str());
      return std::nullopt;
    }
    const std::string value = option->value ? argv[++i] : "";
    if (!option->set(o, value)) {
      std::fprintf(stderr, "orvane-serve: %s '%s' is not valid\n", arg.c_str(), value.c_str());
      return std::nullopt;
    }
  }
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
