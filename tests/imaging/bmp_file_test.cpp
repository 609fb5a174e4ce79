/*
 * Checks the BMP reader and writer down to single bytes. Pictures are saved and compared with a
 * literal file, loaded back, or encoded in pieces and compared with the whole. For reading,
 * BmpBuilder lays out a small valid file, which tests vary through its fields before Build or
 * through Put afterwards. The damage table feeds such files to ReadBmpBytes and expects one fixed
 * message with a reason that differs by fault. The last tests cover paths that cannot be opened,
 * created or written.
 */
#include "imaging/bmp_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "support/temp_dir.hpp"

namespace orvane::imaging {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;

// The length goes along with the pointer, so zero bytes inside a file do not end it and an empty
// string gives a source of length 0.
Bitmap ReadBmpBytes(const std::string& bytes) {
  return ReadBmp(MemorySource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Writes the low `bytes` bytes of v, lowest first, as BMP fields are stored: 70 in four bytes
// becomes 70, 0, 0, 0. The string must already reach at + bytes, since indexing does not grow it,
// and `bytes` may be at most 4, the width of v.
void Put(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A BMP file written by hand, to be damaged by the cases below.
struct BmpBuilder {
  // The defaults give a valid 78-byte file: 54 bytes of headers and two rows of 12. A negative
  // height marks rows stored top first; a negative width cannot be built, because it is cast to an
  // unsigned size, so that case patches the finished bytes instead.
  std::int32_t width = 3, height = 2;
  int bits = 24;
  std::uint32_t compression = 0, coloursUsed = 0, infoSize = 40;
  int paletteEntries = 0;

  std::string Build() const {
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72, (72 + 31) / 32 =
    // 3 words, 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t offset = 14 + infoSize + 4 * paletteEntries;
    std::string s(offset + stride * static_cast<std::size_t>(std::abs(height)), '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put(s, 2, static_cast<std::uint32_t>(s.size()), 4);
    Put(s, 10, static_cast<std::uint32_t>(offset), 4);
    Put(s, 14, infoSize, 4);
    Put(s, 18, static_cast<std::uint32_t>(width), 4);
    Put(s, 22, static_cast<std::uint32_t>(height), 4);
    Put(s, 26, 1, 2);
    Put(s, 28, static_cast<std::uint32_t>(bits), 2);
    Put(s, 30, compression, 4);
    // This field ends at byte 50, whatever infoSize says. With infoSize 12 the default picture
    // makes a file of 26 + 24 = 50 bytes, just enough; a smaller picture would put this write past
    // the end.
    Put(s, 46, coloursUsed, 4);
    for (int i = 0; i < paletteEntries; ++i) {
      // Entry i holds blue 3i, green 2i and red i, so entry 2 reads back as (2, 4, 6). From entry
      // 86 on, 3i exceeds 255 and carries into the green byte, so higher entries do not follow the
      // pattern.
      Put(s, 14 + infoSize + 4 * i, 0x00010203u * static_cast<std::uint32_t>(i), 4);
    }
    // Each pixel's first byte numbers its place, so row order can be checked.
    for (std::size_t row = 0; row < static_cast<std::size_t>(std::abs(height)); ++row) {
      for (int x = 0; x < width; ++x) {
        // Rows count in file order, whichever way up the picture is: row 1, x 0 gets 11. In 24 and
        // 32 bits this byte is the pixel's blue.
        s[offset + row * stride + static_cast<std::size_t>(x) * bits / 8] =
            static_cast<char>(10 * row + x + 1);
      }
      // The mark goes only into padding. Three 24-bit pixels fill 9 of 12 bytes, so byte 11 gets
      // it; three 32-bit pixels fill the row, and its last byte belongs to a pixel.
      if (stride > static_cast<std::size_t>(width) * bits / 8) {
        s[offset + row * stride + stride - 1] = 'p';
      }
    }
    return s;
  }
};

Bitmap Sample24() {
  Bitmap b;
  b.SetSize(2, 2);
  const std::uint8_t pixels[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  // Copies the 6 pixel bytes of an 8-byte row. The other two must already be zero from SetSize, as
  // the tests below compare padding too.
  for (int y = 0; y < 2; ++y) std::memcpy(b.Row(y), pixels[y], 6);
  return b;
}

TEST(BmpFileTest, WritesTheStandardHeaderAndBottomUpPaddedRows) {
  TempDir dir;
  SaveBmpFile(Sample24(), dir / "a.bmp");
  const std::string bytes = ReadBytes(dir / "a.bmp");
  // Two rows of 6 bytes padded to 8 make 16 bytes of pixels, and 14 + 40 + 16 = 70 is the file
  // size in the header.
  const unsigned char expected[] = {
      'B', 'M', 70, 0,  0,  0,  0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40,  0,   0,  0,  2,  0,  0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
      16,  0,   0,  0,  0,  0,  0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  // information header
      7,   8,   9,  10, 11, 12, 0, 0, 1, 2, 3,  4, 5, 6, 0,  0};             // bottom row first
  ASSERT_EQ(bytes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
  const std::vector<std::uint8_t> inMemory = EncodeBmp(Sample24());
  EXPECT_EQ(std::string(inMemory.begin(), inMemory.end()), bytes);
}

TEST(BmpFileTest, RoundTripsBothFormats) {
  TempDir dir;
  const Bitmap colour = Sample24();
  SaveBmpFile(colour, dir / "c.bmp");
  const Bitmap c = LoadBmpFile(dir / "c.bmp");
  EXPECT_EQ(c.Format(), PixelFormat::Bgr24);
  // Stops the test on a size mismatch, so that memcmp below cannot read past the shorter buffer.
  ASSERT_EQ(c.DataSize(), colour.DataSize());
  EXPECT_EQ(std::memcmp(c.Data(), colour.Data(), c.DataSize()), 0);

  Bitmap indexed;
  indexed.SetFormat(PixelFormat::Indexed8);
  indexed.SetSize(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) indexed.Row(y)[x] = static_cast<std::uint8_t>(40 * y + x);
  }
  SaveBmpFile(indexed, dir / "i.bmp");
  const std::string bytes = ReadBytes(dir / "i.bmp");
  // The colour table takes 256 entries of 4 bytes, and the two rows of 3 pixels are padded to 4
  // bytes each.
  EXPECT_EQ(bytes.size(), 14u + 40u + 1024u + 8u);
  // Bytes 28 and 29 hold the bits per pixel.
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 8);
  const Bitmap i = LoadBmpFile(dir / "i.bmp");
  EXPECT_EQ(i.Format(), PixelFormat::Indexed8);
  EXPECT_EQ(i.GetPalette(), HalftonePalette());
  EXPECT_EQ(std::memcmp(i.Data(), indexed.Data(), i.DataSize()), 0);
}

// An enlarged picture's BMP file, made a piece at a time as it is sent, is byte for byte the file
// of the enlarged picture, in both formats and whatever the pieces' sizes.
TEST(BmpFileTest, AnEnlargementMadeRowByRowIsTheFileOfTheEnlargedPicture) {
  Bitmap indexed;
  indexed.SetFormat(PixelFormat::Indexed8);
  indexed.SetSize(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) indexed.Row(y)[x] = static_cast<std::uint8_t>(40 * y + x);
  }
  for (const Bitmap& picture : {Sample24(), indexed}) {
    for (const int factor : {1, 2, 3}) {
      const std::vector<std::uint8_t> whole = EncodeBmp(Enlarged(picture, factor));
      std::vector<std::uint8_t> made = BmpHeaders(picture, factor);
      EXPECT_EQ(BmpFileSize(picture, factor), whole.size());
      std::vector<std::uint8_t> row;
      // The piece size runs 1, 3, 5, 7, 2, 4, 6, 8 and then from 3 again, so pieces start and end
      // at changing places within pixels and rows. It stays at 8 or less, inside the 16-byte
      // buffer.
      for (std::size_t piece = 1; made.size() < whole.size(); piece = piece % 7 + 2) {
        std::uint8_t buffer[16];
        // ReadEnlarged counts from the first pixel byte, not from the start of the file, so the
        // headers' length is taken off.
        const std::size_t at = made.size() - BmpHeaders(picture, factor).size();
        const std::size_t n = ReadEnlarged(picture, factor, at, buffer, piece, row);
        // A call that gave nothing would leave `made` as it is and the loop would not end.
        ASSERT_GT(n, 0u);
        made.insert(made.end(), buffer, buffer + n);
      }
      EXPECT_EQ(made, whole) << factor;
    }
  }
}

TEST(BmpFileTest, ReadsTheCommonVariantsOfOtherPrograms) {
  BmpBuilder topDown;
  topDown.height = -2;
  Bitmap b = ReadBmpBytes(topDown.Build());
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Row(0)[0], 1);  // the file's first row is the top one
  EXPECT_EQ(b.Row(1)[0], 11);
  EXPECT_EQ(b.Row(0)[9], 0);  // padding comes out as zeros

  BmpBuilder bottomUp;  // biSizeImage 0, as here, is common
  b = ReadBmpBytes(bottomUp.Build());
  // With a positive height the file's first row is the bottom one, so its 1 appears in row 1.
  EXPECT_EQ(b.Row(1)[0], 1);

  BmpBuilder argb;
  argb.bits = 32;
  b = ReadBmpBytes(argb.Build());
  EXPECT_EQ(b.Format(), PixelFormat::Bgr24);
  // The 4-byte pixels come out as 3-byte ones, so the second pixel starts at byte 3 rather than 4.
  EXPECT_EQ(b.Row(1)[3], 2);

  BmpBuilder fields = argb;
  fields.compression = 3;
  fields.infoSize = 108;  // masks inside a V4 header
  std::string bytes = fields.Build();
  // The masks start at 14 + 40 = 54 in the order red, green, blue. These values put blue in each
  // pixel's lowest byte, the order the 24-bit format uses.
  Put(bytes, 54, 0x00FF0000u, 4);
  Put(bytes, 58, 0x0000FF00u, 4);
  Put(bytes, 62, 0x000000FFu, 4);
  EXPECT_EQ(ReadBmpBytes(bytes).Width(), 3);

  BmpBuilder small;
  small.bits = 8;
  small.paletteEntries = 16;
  small.coloursUsed = 16;
  b = ReadBmpBytes(small.Build());
  EXPECT_EQ(b.Format(), PixelFormat::Indexed8);
  EXPECT_EQ(b.GetPalette()[2], (Rgb{2, 4, 6}));
  // The file has 16 entries; those after them must be default colours.
  EXPECT_EQ(b.GetPalette()[200], (Rgb{}));
}

// `bytes` is a function, so each file is built when its case runs. `reason` is the detail expected
// from Reason(), apart from the general text in what().
struct DamageCase {
  const char* what;
  std::function<std::string()> bytes;
  const char* reason;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.what;
}

class DamagedBmpTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBmpTest, FailsWithTheMessage) {
  // An exception of another type is not caught here and fails the test as well.
  try {
    ReadBmpBytes(GetParam().bytes());
    ADD_FAILURE() << GetParam().what << " was accepted";
  } catch (const InvalidBitmapError& e) {
    EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    EXPECT_EQ(e.Reason(), GetParam().reason);
  }
}

// The edit runs on finished bytes, so a header can contradict the layout: a patched width leaves
// the pixel rows as they were. With changes the builder beforehand, and the layout follows the
// change.
std::string Edited(BmpBuilder b, std::function<void(std::string&)> edit = {}) {
  std::string s = b.Build();
  if (edit) edit(s);
  return s;
}

BmpBuilder With(std::function<void(BmpBuilder&)> change) {
  BmpBuilder b;
  change(b);
  return b;
}

// Most cases break one thing, and where several checks could fail the expected reason fixes which
// one comes first. The 15-byte "GIF89a and more" holds a whole 14-byte file header but no
// information header, and must be refused for its signature.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedBmpTest,
    ::testing::Values(
        DamageCase{"empty", [] { return std::string(); }, "the file ends inside its file header"},
        DamageCase{"short and not BM", [] { return std::string("GIF89a and more"); },
                   "it does not start with \"BM\""},
        DamageCase{"file header only", [] { return Edited({}).substr(0, 16); },
                   "the file ends inside its information header"},
        DamageCase{"header only", [] { return Edited({}).substr(0, 20); },
                   "the file ends inside its information header"},
        DamageCase{"not BM", [] { return Edited({}, [](std::string& s) { s[1] = 'A'; }); },
                   "it does not start with \"BM\""},
        DamageCase{"truncated pixels",
                   [] {
                     std::string s = Edited({});
                     s.pop_back();
                     return s;
                   },
                   "the pixel data ends past the end of the file"},
        DamageCase{"pixel offset past the end",
                   [] { return Edited({}, [](std::string& s) { Put(s, 10, 0x7FFFFFF0u, 4); }); },
                   "the pixel data starts past the end of the file"},
        DamageCase{"pixel offset inside the header",
                   [] { return Edited({}, [](std::string& s) { Put(s, 10, 20, 4); }); },
                   "the headers run into the pixel data"},
        DamageCase{"zero width", [] { return Edited(With([](BmpBuilder& b) { b.width = 0; })); },
                   "a width of 0"},
        DamageCase{"negative width",
                   [] { return Edited({}, [](std::string& s) { Put(s, 18, 0xFFFFFFFDu, 4); }); },
                   "a width of -3"},
        DamageCase{"zero height",
                   [] { return Edited({}, [](std::string& s) { Put(s, 22, 0, 4); }); },
                   "a height of 0"},
        DamageCase{"lowest height",
                   [] { return Edited({}, [](std::string& s) { Put(s, 22, 0x80000000u, 4); }); },
                   "a height of -2147483648"},
        DamageCase{"absurd size",
                   [] {
                     return Edited({}, [](std::string& s) {
                       // The patched sides would also need far more data than the file has, so the
                       // limit must be checked before the pixel data's length.
                       Put(s, 18, 0x7FFFFFFFu, 4);
                       Put(s, 22, 0x7FFFFFFFu, 4);
                     });
                   },
                   "2147483647 x 2147483647 pixels, over the picture limit"},
        DamageCase{"huge size the file cannot hold",
                   [] {
                     return Edited({}, [](std::string& s) {
                       // 60,000,000 pixels pass the limit but need 180,000 * 1,000 bytes, while
                       // the file still has its 24 bytes of pixels.
                       Put(s, 18, 60000, 4);
                       Put(s, 22, 1000, 4);
                     });
                   },
                   "the pixel data ends past the end of the file"},
        DamageCase{"two planes",
                   [] { return Edited({}, [](std::string& s) { Put(s, 26, 2, 2); }); },
                   "2 planes, not 1"},
        DamageCase{"16 bits", [] { return Edited(With([](BmpBuilder& b) { b.bits = 16; })); },
                   "16 bits per pixel, not 8, 24 or 32"},
        DamageCase{"4 bits",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 4;
                       b.paletteEntries = 16;
                     }));
                   },
                   "4 bits per pixel, not 8, 24 or 32"},
        DamageCase{"run-length compressed",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 8;
                       b.paletteEntries = 256;
                       b.compression = 1;
                     }));
                   },
                   "compression 1, neither none nor bit fields"},
        DamageCase{"bit fields on 24 bits",
                   [] { return Edited(With([](BmpBuilder& b) { b.compression = 3; })); },
                   "bit fields with 24 bits"},
        DamageCase{"odd bit field masks",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 32;
                       b.compression = 3;
                       // The masks lie inside the 108-byte header and stay zero from Build, which
                       // matches no accepted layout.
                       b.infoSize = 108;
                     }));
                   },
                   "bit fields other than 8 bits each of blue, green and red"},
        DamageCase{"bit fields cut short",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                              b.bits = 32;
                              b.compression = 3;
                              // One 32-bit pixel makes a file of 54 + 4 = 58 bytes, so substr
                              // keeps all of it. Three masks after a 40-byte header would end at
                              // byte 66.
                              b.width = b.height = 1;
                            }))
                         .substr(0, 60);
                   },
                   "the file ends inside its bit fields"},
        DamageCase{"core header",
                   [] { return Edited(With([](BmpBuilder& b) { b.infoSize = 12; })); },
                   "an information header of 12 bytes is none of 40, 52, 56, 108 and 124"},
        DamageCase{"header size past the end",
                   [] {
                     return Edited({}, [](std::string& s) {
                       // A 124-byte header would end at byte 138 of a file cut to 60.
                       Put(s, 14, 124, 4);
                       s.resize(60);
                     });
                   },
                   "the file ends inside its information header"},
        DamageCase{"palette overflow",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 8;
                       b.paletteEntries = 256;
                       b.coloursUsed = 257;
                     }));
                   },
                   "a colour table of 257 entries"},
        DamageCase{"palette past the pixels",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 8;
                       b.paletteEntries = 4;
                       // Four entries put the pixels at 54 + 16 = 70, but 200 entries would reach
                       // 54 + 800 = 854.
                       b.coloursUsed = 200;
                     }));
                   },
                   "the colour table runs into the pixel data"},
        DamageCase{"palette count wraps",
                   [] {
                     return Edited(With([](BmpBuilder& b) {
                       b.bits = 8;
                       b.paletteEntries = 4;
                       // Times 4, this count wraps to 4 in 32 bits and would seem to fit, so the
                       // count itself has to be checked before its size in bytes.
                       b.coloursUsed = 0xC0000001u;
                     }));
                   },
                   "a colour table of 3221225473 entries"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, and must differ within the
      // suite, so two texts that differ only in punctuation would clash.
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(BmpFileTest, LoadingAMissingFileCannotOpenIt) {
  TempDir dir;
  try {
    LoadBmpFile(dir / "none.bmp");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot open file " + (dir / "none.bmp"));
  }
}

TEST(BmpFileTest, AWriteThatFailsPartWayIsAFailure) {
  try {
    // On Linux /dev/full can be opened for writing, but writes to it fail for lack of space. The
    // failure may surface only when buffered data are flushed, so that result counts too.
    SaveBmpFile(Sample24(), "/dev/full");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot write file /dev/full");
  }
  TempDir dir;
  try {
    // The folder "gone" does not exist, so creating the file fails before anything is written.
    SaveBmpFile(Sample24(), dir / "gone/a.bmp");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + (dir / "gone/a.bmp"));
  }
}

}  // namespace
}  // namespace orvane::imaging
