#include "composition/failure_text.hpp"

#include <new>
#include <stdexcept>

#include "text/text.hpp"

namespace orvane::composition {

std::string FailureText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string FailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return FailureText(std::string("Out of memory"));
  } catch (const text::ConversionError& e) {
    return FailureText(e.Message());  // the typed text may hold a NUL
  } catch (const std::exception& e) {
    return FailureText(std::string(e.what()));
  } catch (...) {
    return FailureText(std::string("Unknown failure"));
  }
}

}  // namespace orvane::composition
