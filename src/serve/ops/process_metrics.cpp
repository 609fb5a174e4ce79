/*
 * Turns what the kernel tells of the running process into six numbers and writes them as metric
 * families. ReadProcess loads three texts and hands them to ParseProcess, which touches no file
 * and takes the page size and tick rate as arguments, so it gives the same sample for the same
 * input. The descriptor count comes from a directory listing instead and is filled in afterwards.
 * A value that is missing or malformed gives no sample at all, rather than one with a misleading
 * zero. WriteProcessMetrics takes a finished sample and reads nothing itself.
 */
#include "serve/ops/process_metrics.hpp"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

namespace orvane::serve {

namespace {

// The views point into the caller's text, which must outlive them. A run of blanks separates like
// a single one, and blank text gives an empty list.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    const std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) return words;
    text.remove_prefix(start);
    // The last word may have no blank after it: npos is brought down to the size, which
    // remove_prefix below must not exceed.
    const std::size_t end = std::min(text.find_first_of(" \t\n"), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

// The whole word must be digits: "12kB", "-1", an empty word and a number too large for the type
// all give nothing.
std::optional<double> Number(std::string_view word) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return static_cast<double>(value);
}

// The rest of the line that begins with `start`, or nothing.
std::optional<std::string_view> LineAfter(std::string_view text, std::string_view start) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(start)) return line.substr(start.size());
    // After a last line without a newline this is one past the size, which ends the loop too.
    at = end + 1;
  }
  return std::nullopt;
}

// The first word of `text` as a number; "unlimited" is +Inf.
std::optional<double> FirstNumber(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::vector<std::string_view> words = Words(*text);
  if (words.empty()) return std::nullopt;
  if (words[0] == "unlimited") return std::numeric_limits<double>::infinity();
  return Number(words[0]);
}

// Reads to the end of the stream because files in /proc report a size of zero. One that cannot be
// opened gives an empty string, which ParseProcess then refuses.
std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entries of /proc/self/fd, less the one its listing holds open.
std::optional<double> OpenDescriptors() {
  std::error_code error;
  std::size_t count = 0;
  // With the error code, a failed listing ends the loop instead of throwing, so the error is
  // looked at again before the count is used.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  if (error || count == 0) return std::nullopt;
  return static_cast<double>(count - 1);
}

}  // namespace

std::optional<ProcessSample> ParseProcess(const ProcessFiles& files, long pageSize,
                                          long ticksPerSecond) {
  // The command's name comes first, in parentheses, and may hold spaces and parentheses itself:
  // the fields are counted from the last ")".
  const std::size_t name = files.stat.rfind(')');
  if (name == std::string::npos) return std::nullopt;
  const std::vector<std::string_view> fields = Words(std::string_view(files.stat).substr(name + 1));
  // From the state, the third field: utime is the 14th, stime, starttime 22nd, vsize, rss.
  const auto field = [&](std::size_t number) {
    // The first word after the name is field 3, so field 14 is at index 11, and field 24 needs at
    // least 22 words.
    return fields.size() > number - 3 ? Number(fields[number - 3]) : std::nullopt;
  };
  const auto user = field(14), system = field(15), start = field(22), size = field(23),
             resident = field(24);
  const std::optional<double> booted = FirstNumber(LineAfter(files.systemStat, "btime "));
  // The soft limit stands before the hard one: "Max open files 1024 4096 files" gives 1024.
  const std::optional<double> maxFds = FirstNumber(LineAfter(files.limits, "Max open files"));
  if (!user || !system || !start || !size || !resident || !booted || !maxFds) return std::nullopt;

  const double ticks = static_cast<double>(ticksPerSecond);
  ProcessSample sample;
  // The resident size is told in pages, the virtual one already in bytes: 2560 pages of 4096 bytes
  // are 10485760.
  sample.residentBytes = *resident * static_cast<double>(pageSize);
  sample.virtualBytes = *size;
  sample.cpuSeconds = (*user + *system) / ticks;
  sample.maxFds = *maxFds;
  // The start is told in ticks since boot: 250000 ticks at 100 a second, after a boot at
  // 1700000000, give 1700002500.
  sample.startTime = *booted + *start / ticks;
  return sample;
}

std::optional<ProcessSample> ReadProcess() {
  const ProcessFiles files{ReadAll("/proc/self/stat"), ReadAll("/proc/self/limits"),
                           ReadAll("/proc/stat")};
  std::optional<ProcessSample> sample =
      ParseProcess(files, ::sysconf(_SC_PAGESIZE), ::sysconf(_SC_CLK_TCK));
  // The files read above are closed by now, so they do not add to the count.
  const std::optional<double> open = OpenDescriptors();
  if (!sample || !open) return std::nullopt;
  sample->openFds = *open;
  return sample;
}

void WriteProcessMetrics(MetricsText& out, const ProcessSample& sample) {
  const auto one = [&out](const char* name, const char* type, const char* help, double value) {
    out.Family(name, type, help).Sample(name, value);
  };
  one("process_cpu_seconds_total", "counter", "User and system processor time spent, in seconds",
      sample.cpuSeconds);
  one("process_open_fds", "gauge", "File descriptors open", sample.openFds);
  one("process_max_fds", "gauge", "The limit on open file descriptors", sample.maxFds);
  one("process_virtual_memory_bytes", "gauge", "Virtual memory size, in bytes",
      sample.virtualBytes);
  one("process_resident_memory_bytes", "gauge", "Resident memory size, in bytes",
      sample.residentBytes);
  one("process_start_time_seconds", "gauge",
      "When the process started, in seconds since the Unix epoch", sample.startTime);
}

}  // namespace orvane::serve
