// A program's command line declared once, as a table of its options with their help: the arguments
// are taken by the same table the usage text is made from, so the two cannot drift apart.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

// Joins two words of a help text that the usage text keeps on one line, as in "5" kNoBreak "s".
inline constexpr char kNoBreak = '\x1f';

struct Option {
  std::string name;   // "--listen"
  std::string value;  // the placeholder of its value, "HOST:PORT"; empty for a switch
  std::string help;
  // Given the value (empty for a switch); false when the value is not valid.
  std::function<bool(std::string_view value)> take;
  std::string alias = {};  // another way to write it, such as "-h"; not shown in the usage
};

using OptionTable = std::vector<Option>;

// What `take` does for the usual options: keep the value as it is, or turn a switch on.
std::function<bool(std::string_view)> KeepValue(std::string& into);
std::function<bool(std::string_view)> TurnOn(bool& into);

// --help, also written -h.
Option HelpOption(bool& help);

// Takes the arguments that follow the program's name. Empty when each one was an option of the
// table, with its value; else what is wrong, the arguments after it left untaken:
// "unknown argument '-x'", "--listen needs a value", "--threads '0' is not valid".
std::string TakeArguments(const OptionTable& options, std::span<char* const> arguments);

// The parts of a usage text, each in lines of at most 80 characters.

// "usage: PROGRAM" and the items of the first form of the command line, then each other form under
// it; a form wraps between its items, never inside one. In an item such as "[--sheet [--medals]]"
// each option of the table is followed by its value's placeholder.
std::string Synopsis(std::string_view program, const std::vector<std::vector<std::string>>& forms,
                     const OptionTable& options);

// Prose from the first column.
std::string Paragraph(std::string_view text);

// "  TERM" and its help in a second column; a term too wide for the first has its help below.
std::string ListEntry(std::string_view term, std::string_view help);

// A ListEntry of each option, "--name VALUE" as its term.
std::string OptionList(const OptionTable& options);

}  // namespace orvane::text
