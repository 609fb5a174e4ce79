// The application's top-level handler: every click handler runs inside it, so that a failure
// ends up in a failure box and the program goes on running.
#pragma once

#include <exception>

#include "app/messages.hpp"
#include "compose/outcome.hpp"

namespace orvane::app {

// Shows the failure held by `failure` in a failure box.
void ShowFailure(Messages& messages, std::exception_ptr failure) noexcept;

// Shows the failure that ended `outcome` in a failure box: Create Uniform has already caught and
// typed it, so it is not thrown again to be told apart once more.
void ShowFailure(Messages& messages, const compose::Outcome& outcome) noexcept;

// Runs `handler`; whatever it throws is shown in a failure box and goes no further.
template <class Handler>
void RunGuarded(Messages& messages, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ShowFailure(messages, std::current_exception());
  }
}

}  // namespace orvane::app
