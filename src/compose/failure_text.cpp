#include "compose/failure_text.hpp"

#include "compose/outcome.hpp"

namespace orvane::compose {

std::string FailureText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string FailureMessage(std::exception_ptr failure) {
  // The top-level handlers' way from whatever escaped to its text.
  return Attempt([&] { std::rethrow_exception(failure); })->message;
}

std::string FailureText(std::exception_ptr failure) {
  return FailureText(FailureMessage(failure));
}

}  // namespace orvane::compose
