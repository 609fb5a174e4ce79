/*
 * Reads a command line against an option table and lays out the usage text. TakeArguments and
 * Synopsis both look options up with Find, the one to hand over values, the other to add
 * placeholders. For the option list, ListEntry has Column place the term and Wrapped flow the help
 * after it. Throughout, an empty placeholder is what marks an option as a switch.
 */
#include "text/option_table.hpp"

#include <algorithm>

namespace orvane::text {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 22;

// `text` in lines of at most kWidth, the first after `first`, the others after `indent` spaces.
std::string Wrapped(std::string_view first, std::size_t indent, std::string_view text) {
  std::string out(first);
  // Without a newline rfind gives npos, and npos + 1 wraps to 0, so all of `first` counts. When
  // Column has put the term on its own line, only the spaces after the newline count.
  std::size_t column = first.size() - (first.rfind('\n') + 1);
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    // The 1 is the space before the word: at column 74 a word of 5 just fits in 80, and one of 6
    // wraps. A line with no word yet never wraps, so a word too long for any line overflows
    // instead of leaving an empty line.
    if (column > indent && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    std::string shown(word);
    // Done only after the split at spaces, so words joined by kNoBreak are measured and wrapped as
    // one.
    std::replace(shown.begin(), shown.end(), kNoBreak, ' ');
    out += shown;
    column += word.size();
  }
  return out + "\n";
}

// `left` padded to the column of the help, or on a line of its own when it reaches that column.
std::string Column(std::string_view left) {
  std::string out(left);
  // At least one blank must separate term and help: 21 characters stay beside the help, 22 put it
  // on the next line.
  if (out.size() + 1 > kHelpColumn) return out + "\n" + std::string(kHelpColumn, ' ');
  out.resize(kHelpColumn, ' ');
  return out;
}

// The pointer leads into `options` and holds only while the table is unchanged. Without the test
// for an empty alias, an empty argument would match the first option that has none.
const Option* Find(const OptionTable& options, std::string_view written) {
  const auto found = std::find_if(options.begin(), options.end(), [&](const Option& o) {
    return written == o.name || (!o.alias.empty() && written == o.alias);
  });
  return found == options.end() ? nullptr : &*found;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// `item` with the placeholder of each option's value after its name.
std::string WithPlaceholders(std::string_view item, const OptionTable& options) {
  std::string out;
  for (std::size_t at = 0; at < item.size();) {
    const std::size_t start = item.find("--", at);
    if (start == std::string_view::npos) {
      out += item.substr(at);
      break;
    }
    std::size_t end = start + 2;
    while (end < item.size() && IsNameCharacter(item[end])) ++end;
    const std::string_view name = item.substr(start, end - start);
    // Copies up to and including the name, so the placeholder lands before any bracket:
    // "[--listen]" becomes "[--listen HOST:PORT]".
    out += item.substr(at, end - at);
    const Option* option = Find(options, name);
    if (option && !option->value.empty()) out += " " + option->value;
    at = end;
  }
  return out;
}

}  // namespace

// The function keeps a reference, so `into` must outlive every option that holds it. When the
// option is given twice, the last value stays.
std::function<bool(std::string_view)> KeepValue(std::string& into) {
  return [&into](std::string_view value) {
    into = value;
    return true;
  };
}

std::function<bool(std::string_view)> TurnOn(bool& into) {
  // The assignment yields true, which also reports the switch as valid.
  return [&into](std::string_view) { return into = true; };
}

Option HelpOption(bool& help) {
  return {"--help", "", "show this text (also -h)", TurnOn(help), "-h"};
}

// Each option acts as soon as it is read, so those before a wrong argument have already taken
// effect when the message is returned.
std::string TakeArguments(const OptionTable& options, std::span<char* const> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string written = arguments[i];
    const Option* option = Find(options, written);
    if (!option) return "unknown argument '" + written + "'";
    const bool takesValue = !option->value.empty();
    if (takesValue && i + 1 >= arguments.size()) return written + " needs a value";
    // The next argument is the value whatever it looks like: after "--listen", "--help" is taken
    // as the value and not as an option.
    const std::string value = takesValue ? arguments[++i] : "";
    if (!option->take(value)) return written + " '" + value + "' is not valid";
  }
  return "";
}

std::string Synopsis(std::string_view program, const std::vector<std::vector<std::string>>& forms,
                     const OptionTable& options) {
  std::string out;
  for (const std::vector<std::string>& form : forms) {
    // Both beginnings are seven characters wide, so the program names of all forms line up.
    const std::string start = (out.empty() ? "usage: " : "       ") + std::string(program);
    out += start;
    std::size_t column = start.size();
    for (const std::string& written : form) {
      const std::string item = WithPlaceholders(written, options);
      if (column + 1 + item.size() > kWidth) {
        // Continuation lines are indented by the width of `start`, which puts their items under
        // the first item.
        out += "\n" + std::string(start.size(), ' ');
        column = start.size();
      }
      out += " " + item;
      column += 1 + item.size();
    }
    out += "\n";
  }
  return out;
}

std::string Paragraph(std::string_view text) {
  return Wrapped("", 0, text);
}

std::string ListEntry(std::string_view term, std::string_view help) {
  return Wrapped(Column("  " + std::string(term)), kHelpColumn, help);
}

std::string OptionList(const OptionTable& options) {
  std::string out;
  for (const Option& o : options)
    out += ListEntry(o.value.empty() ? o.name : o.name + " " + o.value, o.help);
  return out;
}

}  // namespace orvane::text
