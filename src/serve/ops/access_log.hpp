// The access log: a line per request on standard output, in the combined log format (nginx's
// default, read by log analysers and fail2ban) with the time the request took added as nginx's
// $request_time, its texts escaped so that a client cannot forge or break lines.
#pragma once

#include <ctime>
#include <string>

#include "serve/http/exchange_record.hpp"

namespace orvane::serve {

// The line of `record`, ended at `when`, without its newline.
std::string AccessLogLine(const ExchangeRecord& record, std::time_t when);

class AccessLog : public ExchangeObserver {
 public:
  void Done(const ExchangeRecord& record) override;
};

}  // namespace orvane::serve
