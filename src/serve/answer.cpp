#include "serve/answer.hpp"

namespace orvane::serve {

Answer Answer::Later(Work work, std::string sameAs, std::shared_ptr<const Reply> known) {
  Answer answer(Status::Later);
  answer.work = std::move(work);
  answer.sameAs = std::move(sameAs);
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
