/*
 * Reads a request body in one forward pass, straight into the KeeperRequest, without building a
 * JSON tree. Reader holds the position; its Object and Array call back for each member or item,
 * and the callback must read exactly that value before it returns. Names that are unknown,
 * repeated or left out are refused rather than ignored. A Malformed thrown at any depth ends the
 * reading, and ReadKeeperRequest turns it into the text it returns.
 */
#include "serve/site/keeper_request.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace orvane::serve {

namespace {

// Thrown with the reason at the first byte that is not the JSON asked for.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A reader of just the JSON a keeper's request holds: objects, arrays, strings and whole numbers.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void Expect(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) {
      throw Malformed(std::string("expected '") + c + "' at byte " + std::to_string(at_));
    }
    ++at_;
  }
  // Unlike Expect, a mismatch is an ordinary answer here, though the blanks before it are skipped
  // either way.
  bool Next(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Without this last step, a valid request followed by other text would be accepted.
  void End() {
    Blanks();
    if (at_ != text_.size())
      throw Malformed("bytes after the request at byte " + std::to_string(at_));
  }

  // The members of an object, each handed to `member` with its name.
  template <typename Member>
  void Object(Member&& member) {
    Expect('{');
    // The empty object has to leave here, because the loop reads a member before it looks for a
    // comma. For the same reason a trailing comma fails: after it, String wants a quote and finds
    // the brace.
    if (Next('}')) return;
    do {
      const std::string name = String();
      Expect(':');
      // The position is just past the colon. Whatever the callback leaves unread is taken for the
      // comma or the closing brace, and so refused.
      member(name);
    } while (Next(','));
    Expect('}');
  }
  template <typename Item>
  void Array(Item&& item) {
    Expect('[');
    if (Next(']')) return;
    do {
      item();
    } while (Next(','));
    Expect(']');
  }

  std::string String() {
    Expect('"');
    std::string value;
    while (true) {
      if (at_ >= text_.size()) throw Malformed("a string without its end");
      const char c = text_[at_++];
      if (c == '"') return value;
      // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
      // negative and look like control characters. They are copied as they stand.
      if (static_cast<unsigned char>(c) < 0x20) throw Malformed("a control character in a string");
      if (c != '\\') {
        value += c;
        continue;
      }
      if (at_ >= text_.size()) throw Malformed("a string without its end");
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          value += escaped;
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'u':
          Utf8(CodePoint(), value);
          break;
        default:
          throw Malformed("an unknown escape in a string");
      }
    }
  }

  // A string, or a whole number as written.
  std::string Value() {
    Blanks();
    if (at_ < text_.size() && text_[at_] == '"') return String();
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t count = at_ - digits;
    // One to nine digits, and no leading zero: "0" and "-5" pass, "007" and "1234567890" do not.
    // Of "1.5" only the 1 is taken, and the caller then stops at the point, which is neither a
    // comma nor a closing brace.
    if (count == 0 || count > 9 || (count > 1 && text_[digits] == '0')) {
      throw Malformed("a value that is neither a string nor a whole number at byte " +
                      std::to_string(start));
    }
    return std::string(text_.substr(start, at_ - start));
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Starts just after the u and takes exactly four digits of either case: "00e9" gives 14 * 16 + 9
  // = 233.
  unsigned Hex4() {
    if (at_ + 4 > text_.size()) throw Malformed("a short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) throw Malformed("a \\u escape that is not hex");
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
  }
  std::uint32_t CodePoint() {
    const unsigned first = Hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) throw Malformed("a lone low surrogate");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (at_ + 2 > text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u') {
      throw Malformed("a lone high surrogate");
    }
    at_ += 2;
    const unsigned second = Hex4();
    if (second < 0xDC00 || second > 0xDFFF) throw Malformed("a lone high surrogate");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }
  // Relies on CodePoint for a value that is no surrogate and at most 0x10FFFF, which four bytes
  // can hold. 0xE9 takes two: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void Utf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // A view, not a copy: the body must outlast the reader. The strings it hands out are their own.
  std::string_view text_;
  std::size_t at_ = 0;
};

// The flags, not empty strings, tell what was given, so an empty value is accepted while a missing
// one is refused. The members may come in any order.
datafile::KeyChange Change(Reader& reader) {
  datafile::KeyChange change;
  bool section = false, key = false, value = false;
  reader.Object([&](const std::string& name) {
    const auto take = [&](bool& seen, std::string& into, bool anyValue) {
      if (seen) throw Malformed("\"" + name + "\" twice in a change");
      seen = true;
      // Only the value may be a bare number; 12 and "12" both arrive as the text 12.
      into = anyValue ? reader.Value() : reader.String();
    };
    if (name == "section") {
      take(section, change.section, false);
    } else if (name == "key") {
      take(key, change.key, false);
    } else if (name == "value") {
      take(value, change.value, true);
    } else {
      throw Malformed("a change has no \"" + name + "\"");
    }
  });
  if (!section || !key || !value) throw Malformed("a change names its section, key and value");
  return change;
}

}  // namespace

std::variant<KeeperRequest, std::string> ReadKeeperRequest(std::string_view body) {
  try {
    Reader reader(body);
    KeeperRequest request;
    bool version = false, changes = false;
    reader.Object([&](const std::string& name) {
      // The flags stand in the conditions, so a second "version" or "changes" falls through to the
      // refusal below instead of replacing or adding to the first.
      if (name == "version" && !version) {
        version = true;
        request.version = reader.String();
      } else if (name == "changes" && !changes) {
        changes = true;
        reader.Array([&] { request.changes.push_back(Change(reader)); });
      } else {
        throw Malformed("the request has no place for \"" + name + "\"");
      }
    });
    reader.End();
    if (!version || !changes) throw Malformed("the request names its version and its changes");
    return request;
  } catch (const Malformed& e) {
    // Only Malformed is caught; another exception, such as a failed allocation, goes on to the
    // caller.
    return std::string("Malformed request: ") + e.what();
  }
}

}  // namespace orvane::serve
