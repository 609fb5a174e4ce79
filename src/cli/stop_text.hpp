// How a terminal shows a Create Uniform run that did not end with a picture.
#pragma once

#include <string>

#include "compose/create_uniform.hpp"
#include "compose/failure_text.hpp"

namespace orvane::cli {

// The box's text with its lines joined by "\n"; a failure as the failure box words it.
inline std::string StopText(const compose::Outcome& outcome) {
  if (outcome.ending == compose::Ending::Failure) return compose::FailureText(outcome.message);
  std::string text = outcome.message;
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

}  // namespace orvane::cli
