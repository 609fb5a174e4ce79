// JSON as this program writes it, in one way: values one after another, the writer putting the
// commas and colons. Texts are the data file's bytes, shown as UTF-8 (ShownAsUtf8), with "<", ">"
// and "&" escaped too, so that the JSON may stand inside an HTML script element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

class JsonWriter {
 public:
  // Spaced, ", " and ": ", for answers people read too; Compact for the data of a page, which is
  // large and read by its script alone.
  enum class Spacing { Spaced, Compact };

  // The JSON follows `before` in the text, as a page's data follows the page's start.
  explicit JsonWriter(Spacing spacing = Spacing::Spaced, std::string before = {});

  JsonWriter& Object();
  JsonWriter& Array();
  // Ends the innermost object or array.
  JsonWriter& End();
  // The name of the next value in an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view bytes);
  // A string of `size` characters that `write` puts straight into the text: for long values
  // such as a picture's data address, made without a copy. They must be characters that String
  // would write as they are (printable ASCII but " \\ < > &); std::invalid_argument if not.
  JsonWriter& StringInPlace(std::size_t size, const std::function<void(char* at)>& write);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value another writer wrote.
  JsonWriter& Raw(std::string_view json);

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  // Before each value: the comma after the one before it, unless it follows its key.
  void Separate();

  // An object or array begun and not yet ended.
  struct Open {
    char close;  // '}' or ']'
    bool empty;  // nothing is in it yet
  };

  std::string out_;
  std::string_view comma_, colon_;
  std::vector<Open> open_;
  bool afterKey_ = false;
};

// A JSON string literal, quotes included: what JsonWriter writes for String(bytes).
std::string JsonString(std::string_view bytes);

}  // namespace orvane::text
