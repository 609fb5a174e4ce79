#include "check/shown_text.hpp"

#include <cstdio>

#include "text/text.hpp"

namespace orvane::check {

namespace {

// UTF-8 characters that show as a blank or as nothing at all.
constexpr std::string_view kInvisible[] = {
    "\xC2\xA0",      // no-break space
    "\xC2\xAD",      // soft hyphen
    "\xE2\x80\x8B",  // zero-width space
    "\xE2\x80\x8C",  // zero-width non-joiner
    "\xE2\x80\x8D",  // zero-width joiner
    "\xE2\x80\x8E",  // left-to-right mark
    "\xE2\x80\x8F",  // right-to-left mark
    "\xE2\x80\xAF",  // narrow no-break space
    "\xE2\x81\xA0",  // word joiner
    "\xE3\x80\x80",  // ideographic space
    "\xEF\xBB\xBF",  // zero-width no-break space (a byte-order mark)
};

enum class Kind { Plain, NotUtf8, Invisible };

Kind KindAt(std::string_view text, std::size_t at, std::size_t size) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (size == 1 && byte >= 0x80) return Kind::NotUtf8;
  if (size == 1 && (byte < 0x20 || byte == 0x7F)) return Kind::Invisible;
  if (size == 1 && byte == ' ' && (at == 0 || at + 1 == text.size())) return Kind::Invisible;
  const std::string_view character = text.substr(at, size);
  for (const std::string_view invisible : kInvisible) {
    if (character == invisible) return Kind::Invisible;
  }
  return Kind::Plain;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = text::CharacterSize(text, at);
    if (KindAt(text, at, size) == Kind::Plain) {
      shown.append(text.substr(at, size));
    } else {
      for (std::size_t i = at; i < at + size; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
        shown += escaped;
      }
    }
    at += size;
  }
  return shown;
}

bool HoldsInvisible(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = text::CharacterSize(text, at);
    if (KindAt(text, at, size) == Kind::Invisible) return true;
    at += size;
  }
  return false;
}

}  // namespace orvane::check
