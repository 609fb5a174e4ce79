// The window's keyboard shortcuts. Its buttons take no keyboard focus, so these are how a member
// who works by keyboard creates, saves and exits: each presses its button, which runs the
// button's own handler and does nothing while the button is disabled.
#pragma once

namespace orvane::app {

class TForm1;

// The keys as the buttons' descriptions and the README name them.
inline constexpr const char* kCreateUniformKeys = "Ctrl+Enter";
inline constexpr const char* kSaveUniformKeys = "Ctrl+S";
inline constexpr const char* kExitKeys = "Ctrl+Q";

// Ctrl+Enter (either Enter key) for Create Uniform, Ctrl+S for Save Uniform, Ctrl+Q for Exit,
// anywhere in the window.
void AddShortcuts(TForm1& form);

}  // namespace orvane::app
