#include "serve/http/same_work.hpp"

namespace orvane::serve {

void SameWork::Run(const std::string& sameAs, Work work, Done done) {
  if (!sameAs.empty()) {
    const std::lock_guard lock(mutex_);
    const auto [found, first] = waiting_.try_emplace(sameAs);
    found->second.push_back(std::move(done));
    if (!first) {  // the same work is in flight: its answer is this one's too
      ++merged_;
      return;
    }
    done = [this, sameAs](const Answer& made) { Answered(sameAs, made); };
  }
  const auto queued = std::chrono::steady_clock::now();
  const bool taken = workers_.TryPush([this, work = std::move(work), done, queued] {
    const bool stale = std::chrono::steady_clock::now() - queued > patience_;
    done(stale ? Answer::Busy() : Guarded(work));
  });
  if (!taken) done(Answer::Busy());
}

void SameWork::Answered(const std::string& sameAs, const Answer& made) {
  std::vector<Done> waiting;
  {
    const std::lock_guard lock(mutex_);
    const auto found = waiting_.find(sameAs);
    if (found == waiting_.end()) return;
    waiting = std::move(found->second);
    waiting_.erase(found);
  }
  // One reply for all, its memory counted once.
  for (const Done& done : waiting) done(made);
}

}  // namespace orvane::serve
