// The program's JSON: commas and colons where they go, however the values nest, and texts escaped
// and shown as UTF-8 whatever bytes the data file holds.
#include "text/json_writer.hpp"

#include <gtest/gtest.h>

namespace orvane::text {
namespace {

TEST(JsonWriterTest, NestedValuesAreSeparatedOnce) {
  JsonWriter json;
  json.Object().Key("a").Array().End().Key("b").Array().Number(1).Null().Object().End().End();
  json.Key("c").Object().Key("d").String("e").End().End();
  EXPECT_EQ(json.Text(), R"({"a": [], "b": [1, null, {}], "c": {"d": "e"}})");
}

TEST(JsonWriterTest, TextsAreEscapedAndShownAsUtf8) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"two\r\nlines\t", R"("two\r\nlines\t")"},
      {std::string("nul\0\x1f", 5), R"("nul\u0000\u001f")"},
      {"\xd6land \xc3\x96land", "\"\xc3\x96land \xc3\x96land\""},  // Latin-1, then UTF-8
      {"\xC3\xA9", "\"\xC3\xA9\""},
      // Safe inside a script element of a page.
      {"</script><!--&", R"("\u003c/script\u003e\u003c!--\u0026")"},
  };
  for (const auto& c : cases) {
    JsonWriter json;
    EXPECT_EQ(json.String(c.bytes).Text(), c.json) << c.bytes;
    EXPECT_EQ(JsonString(c.bytes), c.json) << c.bytes;
  }
}

// A page's data: after the page's start, without blanks, its long strings written in place.
TEST(JsonWriterTest, CompactAfterATextWithStringsWrittenInPlace) {
  JsonWriter json(JsonWriter::Spacing::Compact, "<script>");
  json.Object().Key("a").Array().Number(1).StringInPlace(
      3, [](char* at) { at[0] = 'x', at[1] = '+', at[2] = '/'; });
  json.String("<").End().Key("b").Null().Key("c").Bool(true).Key("d").Bool(false).End();
  EXPECT_EQ(json.Text(), R"(<script>{"a":[1,"x+/","\u003c"],"b":null,"c":true,"d":false})");
}

TEST(JsonWriterTest, AStringWrittenInPlaceMustNeedNoEscaping) {
  for (const char c : {'"', '\\', '<', '>', '&', '\n', '\x7f', '\xc3'}) {
    JsonWriter json;
    EXPECT_THROW(json.StringInPlace(1, [c](char* at) { *at = c; }), std::invalid_argument) << c;
  }
}

}  // namespace
}  // namespace orvane::text
