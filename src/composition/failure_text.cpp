/*
 * Turns a caught exception into text by rethrowing it and sorting it by type, then ends that text
 * with a full stop where one is needed.
 */
#include "composition/failure_text.hpp"

#include <new>
#include <stdexcept>

#include "text/text.hpp"

namespace orvane::composition {

std::string FailureText(std::string message) {
  // The cast puts UTF-8 bytes above '.', so they gain a full stop as letters do; "!" and ")" sort
  // below.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string FailureMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const text::ConversionError& e) {
    return e.Message();  // the typed text may hold a NUL
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

std::string FailureText(std::exception_ptr failure) {
  return FailureText(FailureMessage(failure));
}

}  // namespace orvane::composition
