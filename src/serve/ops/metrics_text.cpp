/*
 * Builds a metrics page by appending to one string: a family's heading first, then its sample
 * lines, with each call returning the object so that calls chain.
 */
#include "serve/ops/metrics_text.hpp"

#include <charconv>
#include <cmath>

namespace orvane::serve {

std::string MetricsNumber(double value) {
  // Handled first because std::to_chars would write inf and nan, not the format's spellings.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  // The shortest text that reads back as the same double: 0.0025, 10, 1797519926.0521314.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

MetricsText& MetricsText::Family(std::string_view name, std::string_view type,
                                 std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // Help texts are the program's own: one line, without backslashes.
  text_ += help;
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
  return *this;
}

MetricsText& MetricsText::Sample(std::string_view name, Labels labels, double value) {
  text_ += name;
  if (labels.size() != 0) {
    // The first label opens the brace and later ones follow a comma; without labels no braces are
    // written.
    char separator = '{';
    for (const auto& [label, said] : labels) {
      text_ += separator;
      text_ += label;
      text_ += "=\"";
      for (const char c : said) {
        // The escaped character itself is still appended below, so a"b becomes a\"b, while a
        // newline is replaced whole.
        if (c == '\\' || c == '"') text_ += '\\';
        if (c == '\n') {
          text_ += "\\n";
          continue;
        }
        text_ += c;
      }
      text_ += '"';
      separator = ',';
    }
    text_ += '}';
  }
  text_ += ' ';
  text_ += MetricsNumber(value);
  text_ += '\n';
  return *this;
}

}  // namespace orvane::serve
