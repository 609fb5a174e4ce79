// Writes the seed corpora of the fuzz targets: make-fuzz-corpus FUZZ_FOLDER/corpus
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bmp_file.hpp"
#include "jpeg_writer.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::tools::JpegOptions;
using orvane::tools::RgbImage;

// Makes the folder before each write, so a seed group needs no setup of its own. The text goes out
// by its length, so zero bytes inside it reach the file.
void Text(const fs::path& folder, const std::string& name, const std::string& text) {
  fs::create_directories(folder);
  orvane::tools::WriteFile((folder / name).string(),
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Builds a 5 x 3 picture in the given format. A row holds 15 bytes at 24 bits a pixel or 5 at 8
// bits; neither is a multiple of four, so the BMP rows need padding.
orvane::imaging::Bitmap Small(orvane::imaging::PixelFormat format) {
  orvane::imaging::Bitmap b;
  b.SetFormat(format);
  b.SetSize(5, 3);
  for (int y = 0; y < 3; ++y) {
    // x counts bytes, not pixels. The largest value, 40 * 2 + 14 = 94 in the 24-bit picture, fits
    // a byte.
    for (int x = 0; x < 5 * b.BytesPerPixel(); ++x) {
      b.Row(y)[x] = static_cast<std::uint8_t>(40 * y + x);
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-corpus CORPUS_FOLDER\n");
    return 64;
  }
  const fs::path root = argv[1];

  Text(root / "ini", "sample",
       "UniformTypes\nFleet Dress\n[Uniforms]\nVersion=1.0\n[UniformTypes]\n"
       "Fleet Dress=fleet\n[fleet]\nranks=fa,va\ndir=fleet\n");
  // After the two leading lines come a byte order mark, mixed line ends, both kinds of quotes, an
  // empty value, lines lacking a key or an equals sign, and a section repeated in capitals with
  // the same key.
  Text(root / "ini", "quirks",
       "navy\nquoted\n\xEF\xBB\xBF; comment\r\n[navy]\r\n quoted = \"a b\" \r\n"
       "single='x'\nempty=\nno equals\n=novalue\n[NAVY]\nquoted=second\n");

  // Covers both ends of the signed 32-bit range, the hex prefixes, and prefixes or a sign with no
  // digits after them.
  const char* integers[] = {"0",    "-2147483648", "2147483647", "$7FFFFFFF", "0x80000000", "x1f",
                            "  42", "+7",          "-",          "12px",      "$",          "0X"};
  // The index is the file name, so "$7FFFFFFF" becomes integer/3; an entry added in the middle
  // renumbers those after it.
  for (std::size_t i = 0; i < std::size(integers); ++i) {
    Text(root / "integer", std::to_string(i), integers[i]);
  }

  // The last literal is split because a hex escape takes every hex digit that follows: unsplit,
  // \xD7 and the 2 would read as one escape. That D7 and the cut-off F0 9F are not valid UTF-8.
  const char* lists[] = {"[abc]",
                         "[abc][def]x2[ghi]",
                         "[ abc ]x3[def]",
                         "[abc]x$10[def]",
                         "[abc] [def]",
                         "[abc]x2 ",
                         "[abc]2[def]",
                         " [abc]",
                         "abc",
                         "[",
                         "[abc]x-1",
                         "FA Someone",
                         "\u00E9[abc]\u00D72[d\u00E9f]\u20133",
                         "[a]\xC3\xA9\xD7"
                         "2[\xF0\x9F]"};
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    Text(root / "parsers", std::to_string(i), lists[i]);
  }

  // Layout: left, top (2 bytes), then width, height and count of each medal.
  Text(root / "layout", "rows", std::string("\x05\x10\x00\x07\x09\x05\x03\x04\x7f", 9));
  // Read low byte first as a signed number, 9c ff is -100, a top above the picture. Two medals
  // follow: 30 x 20 with count 127 and 10 x 10 with count 2.
  Text(root / "layout", "above", std::string("\xf0\x9c\xff\x1e\x14\x7f\x0a\x0a\x02", 9));

  fs::create_directories(root / "bmp");
  orvane::imaging::SaveBmpFile(Small(orvane::imaging::PixelFormat::Bgr24),
                               (root / "bmp/colour.bmp").string());
  orvane::imaging::SaveBmpFile(Small(orvane::imaging::PixelFormat::Indexed8),
                               (root / "bmp/palette.bmp").string());

  fs::create_directories(root / "jpeg");
  // At 24 x 16 the picture is three by two blocks of 8 x 8, but only one and a half 16-pixel units
  // wide.
  const RgbImage photo = orvane::tools::PhotoLikeImage(24, 16);
  const std::pair<const char*, JpegOptions> jpegs[] = {
      {"baseline.jpg", {}},
      {"full444.jpg", {.lumaH = 1, .lumaV = 1}},
      {"progressive.jpg", {.progressive = true}},
      {"grey.jpg", {.greyscale = true}},
      {"restarts.jpg", {.restartInterval = 1}},
      {"cmyk.jpg", {.ink = orvane::tools::Ink::Cmyk}},
      {"ycck-progressive.jpg", {.progressive = true, .ink = orvane::tools::Ink::Ycck}},
  };
  for (const auto& [name, options] : jpegs) {
    orvane::tools::WriteJpeg((root / "jpeg" / name).string(), photo, options);
  }
  // Encoded in memory so that half can be dropped: the file then ends without the JPEG end marker.
  std::vector<std::uint8_t> cut = orvane::tools::EncodeJpeg(photo, {.quality = 50});
  cut.resize(cut.size() / 2);
  orvane::tools::WriteFile((root / "jpeg/truncated.jpg").string(), cut);

  // What a request brings the server before anything is composed, and the roster's CSV.
  const std::pair<const char*, std::vector<std::string>> texts[] = {
      {"query",
       {"FA%20Drennic", "%5Bvalor%5Dx2%C3%97", "a+b%zz%4", std::string("caf\xC3\xA9 &=?%00x")}},
      {"routes",
       {"/uniform.png?id=x&uniform=Fleet%20Dress", "http://a.example/uniforms",
        "HTTPS://h:8080/medal.png?code=a", "/nothing", "/", "http://a.example"}},
      {"notices",
       {std::string("\x03\x01valour\0svc\0\xC3\xA9\0", 16),
        std::string("\0\0", 2) +
            [] {
              std::string many;
              // The length of 5 keeps the zero byte after each code, where the literal would
              // otherwise end. The loop makes 1500 bytes.
              for (int i = 0; i < 300; ++i) many += std::string("code\0", 5);
              return many;
            }(),
        std::string("\x01\x02\"\\\0</script>\0", 15)}},
      {"json", {"key\"\\</script><!--\x01\xFF", "", "caf\u00E9 \u2028 \u00D7"}},
      {"etag", {"W/\"abc\", \"def\"\nabc", "*\n", "\"x\"\nx", "no newline"}},
      // A peer, the ranges trusted, and an X-Forwarded-For.
      {"forwarded",
       {"10.0.0.1\n10.0.0.0/8 ::1\n198.51.100.7, 203.0.113.9, 10.1.2.3",
        "::1\n::1 fd00::/8\n[2001:db8::1], fd00::5", "10.0.0.1\n10.0.0.0/8\nbogus, 203.0.113.9:80",
        "203.0.113.5\n0.0.0.0/0\n10.0.0.1"}},
      // The keeper's edits: a section, a key and a value, each on its line, then the data file.
      {"edit",
       {"fleet\nfa.riptop\n97\n\xEF\xBB\xBF; a comment\r\n[Fleet]\r\nFA.RipTop = 100 "
        "\r\nfa.riptop=1\r\n",
        "harbor\nmate.ripleft\n3\n[fleet]\nfa.riptop=1\n[harbor]\nmate.riptop=2", "a\nb\n\n",
        "x\n;y\n1\n[x]\n\"q\"=\"1\"\n"}},
      {"keeper_request",
       {R"({"version": "0532c757", "changes": [{"section": "fleet", "key": "fa.riptop", "value": 97}]})",
        R"({"version":"","changes":[]})",
        R"({"changes":[{"section":"caf\u00e9\ud83d\ude00","key":"k\n","value":"-5"}],"version":"x"})",
        R"({"version":"v","changes":[{"section":"a","key":"b","value":"c"}],"more":1})"}},
      {"roster",
       {"id,uniform,medals\r\nFA Drennic,Fleet Dress,[valor]\r\nFA Drennic,Fleet Dress,\r\n",
        "\"a,\"\"b\"\"\",c\nd\n", "\xEF\xBB\xBFx\n", "\"open"}},
      {"png",
       {std::string("\0\0\0", 3),
        "\x10\x08" +
            [] {
              std::string all;
              // The counter is an int because a char could not reach 256; each byte value is added
              // once.
              for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
              return all;
            }(),
        std::string("\x7F\x7F\xFF\0\x80", 5)}},
  };
  for (const auto& [target, seeds] : texts) {
    // Seeds are numbered within their target, so the third notice goes to notices/2.
    for (std::size_t i = 0; i < seeds.size(); ++i) Text(root / target, std::to_string(i), seeds[i]);
  }
  return 0;
}
