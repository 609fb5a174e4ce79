#include "serve/ops/access_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/text_for_web.hpp"

namespace orvane::serve {

namespace {

// A quoted field: "-" when there is nothing.
std::string Quoted(const std::string& text) {
  return "\"" + (text.empty() ? std::string("-") : text::LogText(text)) + "\"";
}

// Lines are only ever added at the end, whoever else writes to the file; readable by the group, as
// nginx's logs are by adm.
files::PosixFile OpenForAppending(const std::string& path) {
  files::PosixFile file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640));
  if (!file.IsOpen()) {
    throw files::FileError("cannot open the log file " + path + ": " + std::strerror(errno));
  }
  return file;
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

AccessLog::AccessLog() : file_(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)) {}

AccessLog::AccessLog(std::string path) : path_(std::move(path)), file_(OpenForAppending(path_)) {}

std::string AccessLog::Reopen() {
  if (path_.empty()) return "";
  try {
    files::PosixFile reopened = OpenForAppending(path_);
    const std::lock_guard lock(mutex_);
    file_ = std::move(reopened);
  } catch (const files::FileError& e) {
    return std::string(e.what()) + "; the lines go on to the file open";
  }
  return "reopened the log file " + path_;
}

void AccessLog::Done(const ExchangeRecord& record) {
  const std::string line = AccessLogLine(record, std::time(nullptr)) + "\n";
  // One line at a time, whole, so that the threads' lines do not mix and a reopen never comes
  // between the pieces of a short write.
  const std::lock_guard lock(mutex_);
  file_.WriteAll(line.data(), line.size());
}

}  // namespace orvane::serve
