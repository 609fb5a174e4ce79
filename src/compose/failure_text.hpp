#pragma once

#include <exception>
#include <string>

namespace orvane::compose {

// A failure's message as the failure box shows it: with a final "." added when the message is not
// empty and its last character comes after "." in the character table.
std::string FailureText(std::string message);

// The message of whatever `failure` holds ("Out of memory" for std::bad_alloc).
std::string FailureMessage(std::exception_ptr failure);

// The failure box's text for whatever `failure` holds.
std::string FailureText(std::exception_ptr failure);

}  // namespace orvane::compose
