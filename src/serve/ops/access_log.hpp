// The access log: a line per request, in the combined log format (nginx's default, read by log
// analysers and fail2ban) with the time the request took added as nginx's $request_time, its texts
// escaped so that a client cannot forge or break lines. It goes to standard output or is appended
// to a file, which logrotate renames and the server then opens again.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

#include "files/posix_file.hpp"
#include "serve/http/exchange_record.hpp"

namespace orvane::serve {

// The line of `record`, ended at `when`, without its newline.
std::string AccessLogLine(const ExchangeRecord& record, std::time_t when);

class AccessLog : public ExchangeObserver {
 public:
  // On standard output.
  AccessLog();
  // Appended to `path`, created when missing; throws files::FileError when it cannot be opened.
  explicit AccessLog(std::string path);

  // Opens the file at its path again, so that lines go to a new file where the old one was
  // renamed; on standard output, nothing. What it did, in a line for the operator.
  std::string Reopen();

  void Done(const ExchangeRecord& record) override;

 private:
  const std::string path_;  // empty: standard output
  std::mutex mutex_;        // a line goes whole into one file: the old one or the new
  files::PosixFile file_;
};

}  // namespace orvane::serve
