/*
 * Turns one finished exchange into a single access log line, close to the common log format with
 * the duration added, and writes it to standard output.
 */
#include "serve/access_log.hpp"

#include <cstdio>

#include "serve/text_for_web.hpp"

namespace orvane::serve {

std::string AccessLogLine(const ExchangeRecord& record, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char time[64];
  std::strftime(time, sizeof time, "%d/%b/%Y:%H:%M:%S %z", &local);
  const double ms = std::chrono::duration<double, std::milli>(record.took).count();
  char tail[96];
  std::snprintf(tail, sizeof tail, " %d %zu %.3fms", record.status, record.bytes, ms);
  // Method and target both go through LogText before they stand between the quotes; an empty
  // method is shown as a dash.
  return record.client + " - - [" + time + "] \"" +
         (record.method.empty() ? "-" : LogText(record.method)) + " " + LogText(record.target) +
         "\"" + tail;
}

void AccessLog::Done(const ExchangeRecord& record) {
  const std::string line = AccessLogLine(record, std::time(nullptr)) + "\n";
  // One write per line, so that the lines of the threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Standard output to a pipe or file is buffered in blocks, so without this a line could wait
  // there unseen.
  std::fflush(stdout);
}

}  // namespace orvane::serve
