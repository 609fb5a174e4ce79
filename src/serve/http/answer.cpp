/*
 * Finds request fields by scanning them in the order sent, builds deferred answers, and turns an
 * exception into a Fault.
 */
#include "serve/http/answer.hpp"

#include "text/text.hpp"

namespace orvane::serve {

// The value is copied, so it may outlive the request's views, which Header's result may not.
std::optional<std::string> Request::Argument(std::string_view name) const {
  for (const auto& [key, value] : arguments) {
    if (text::SameText(key, name)) return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string_view> Request::Header(std::string_view name) const {
  for (const HeaderField& field : headers) {
    if (text::SameText(field.name, name)) return field.value;
  }
  return std::nullopt;
}

Answer Answer::Later(Work work, std::string sameAs, std::shared_ptr<const Reply> known) {
  Answer answer(Status::Later);
  answer.work = std::move(work);
  answer.sameAs = std::move(sameAs);
  // The status stays Later even with a known reply, so a set reply alone does not mean Ready.
  answer.reply = std::move(known);
  return answer;
}

Answer Guarded(const std::function<Answer()>& make) noexcept {
  try {
    return make();
  } catch (...) {
    // Out of memory most likely; nothing a client asked for is wrong.
    return Answer::Fault();
  }
}

}  // namespace orvane::serve
