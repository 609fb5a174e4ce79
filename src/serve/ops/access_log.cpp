#include "serve/ops/access_log.hpp"

#include <cstdio>

#include "text/text_for_web.hpp"

namespace orvane::serve {

namespace {

// A quoted field: "-" when there is nothing.
std::string Quoted(const std::string& text) {
  return "\"" + (text.empty() ? std::string("-") : text::LogText(text)) + "\"";
}

}  // namespace

std::string AccessLogLine(const ExchangeRecord& record, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char time[64];
  std::strftime(time, sizeof time, "%d/%b/%Y:%H:%M:%S %z", &local);
  std::string request = (record.method.empty() ? "-" : text::LogText(record.method)) + " " +
                        text::LogText(record.target);
  if (!record.version.empty()) request += " " + text::LogText(record.version);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %d %zu ", record.status, record.bytes);
  // Seconds with milliseconds, as nginx writes $request_time.
  const double seconds = std::chrono::duration<double>(record.took).count();
  char took[32];
  std::snprintf(took, sizeof took, " %.3f", seconds);
  return record.client + " - - [" + time + "] \"" + request + "\"" + numbers +
         Quoted(record.referer) + " " + Quoted(record.userAgent) + took;
}

void AccessLog::Done(const ExchangeRecord& record) {
  const std::string line = AccessLogLine(record, std::time(nullptr)) + "\n";
  // One write per line, so that the lines of the threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace orvane::serve
