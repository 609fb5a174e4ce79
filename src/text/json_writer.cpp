/*
 * Builds JSON by appending to one string, with a stack of the open objects and arrays to tell
 * where commas go. Each value and each key calls Separate before it appends anything. Callers must
 * keep the order: in an object a Key before each value, and one End for each Object or Array,
 * before Take moves the text out.
 */
#include "text/json_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "text/text.hpp"

namespace orvane::text {

namespace {

// A byte of 0x80 or above fails whether char is signed or not: it is either negative or past the
// upper bound.
bool WrittenAsItIs(char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, UTF-8 bytes would be negative where char is signed and would be
        // escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '&') {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

JsonWriter::JsonWriter(Spacing spacing, std::string before)
    : out_(std::move(before)),
      comma_(spacing == Spacing::Spaced ? ", " : ","),
      colon_(spacing == Spacing::Spaced ? ": " : ":") {}

// In {"a": 1, "b": 2} the key "a" finds the object empty and adds no comma, 1 only clears
// afterKey_, and the key "b" adds the comma.
void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (!open_.back().empty) out_ += comma_;
  open_.back().empty = false;
}

JsonWriter& JsonWriter::Object() {
  Separate();
  out_ += '{';
  open_.push_back({'}', true});
  return *this;
}

JsonWriter& JsonWriter::Array() {
  Separate();
  out_ += '[';
  open_.push_back({']', true});
  return *this;
}

JsonWriter& JsonWriter::End() {
  // An object or array must be open here, since back() of an empty vector is undefined.
  out_ += open_.back().close;
  open_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Separate();
  // Unlike the text of String, the name does not go through ShownAsUtf8, so it must be valid UTF-8
  // already.
  AppendString(out_, name);
  out_ += colon_;
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
  Separate();
  AppendString(out_, ShownAsUtf8(bytes));
  return *this;
}

JsonWriter& JsonWriter::StringInPlace(std::size_t size,
                                      const std::function<void(char* at)>& write) {
  Separate();
  out_ += '"';
  const std::size_t start = out_.size();
  out_.resize(start + size);
  // The pointer holds only during this call, and `write` must not append to this writer, which
  // could move the text.
  write(out_.data() + start);
  if (!std::all_of(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end(), WrittenAsItIs)) {
    // Cutting at start - 1 takes the opening quote away too.
    out_.resize(start - 1);
    throw std::invalid_argument("a string written in place holds characters to escape");
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  Separate();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  Separate();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  // The text goes in unchanged, so it must be one complete value with its escaping done.
  Separate();
  out_ += json;
  return *this;
}

std::string JsonString(std::string_view bytes) {
  return JsonWriter().String(bytes).Take();
}

}  // namespace orvane::text
