// The JSON texts the server and the contact sheet write, from any bytes: no control character,
// and nothing that would end the script of a page they are written into.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view key = bytes.substr(0, bytes.size() / 3);
  const std::string_view value = bytes.substr(key.size());
  orvane::text::JsonWriter json;
  json.Object().Key(key).String(value).Key("list").Array().String(key).Number(
      static_cast<std::int64_t>(size) - 1000);
  json.End().End();
  const std::string& text = json.Text();
  if (text.front() != '{' || text.back() != '}') __builtin_trap();
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') __builtin_trap();
    if (c == '<' || c == '>') __builtin_trap();
  }
  return 0;
}
