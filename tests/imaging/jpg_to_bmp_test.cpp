/*
 * Holds the JPEG to BMP converter to djpeg, an independent program run on the same files. The
 * fixture writes a JPEG with chosen options, converts it to out.bmp in a temporary folder and
 * loads the result; Djpeg does the same through the command line, and the two pictures are
 * compared pixel by pixel. In 8-bit mode djpeg's pixels are first mapped to the halftone palette.
 * Other tests check messages, what a failed run leaves in the output file, and the limits on
 * picture size and scan count.
 */
#include "imaging/JpgToBmp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/bmp_file.hpp"
#include "jpeg_writer.hpp"
#include "support/temp_dir.hpp"

namespace orvane::imaging {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;
using orvane::tools::JpegOptions;

// What djpeg makes of the file, loaded as a bitmap. djpeg exits 2 after warnings; both are fine.
Bitmap Djpeg(const std::string& jpeg, const std::string& bmp, const std::string& extra = "") {
  // The quotes let paths contain spaces, though not single quotes. `extra` stays unquoted so that
  // "-colors 236" reaches djpeg as two arguments.
  const std::string command =
      std::string(DJPEG_EXECUTABLE) + " -bmp " + extra + " -outfile '" + bmp + "' '" + jpeg + "'";
  // std::system gives a wait status rather than the exit code, hence the macros below.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2))
      << command;
  return LoadBmpFile(bmp);
}

void ExpectSamePixels(const Bitmap& ours, const Bitmap& theirs) {
  // ASSERT leaves only this function, which is enough to keep PixelAt within the smaller picture;
  // the calling test goes on.
  ASSERT_EQ(ours.Width(), theirs.Width());
  ASSERT_EQ(ours.Height(), theirs.Height());
  // Counting gives one failure with a total instead of one for each differing pixel.
  int differences = 0;
  for (int y = 0; y < ours.Height(); ++y) {
    for (int x = 0; x < ours.Width(); ++x) {
      if (!(ours.PixelAt(x, y) == theirs.PixelAt(x, y))) ++differences;
    }
  }
  EXPECT_EQ(differences, 0);
}

class ConverterTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so a machine without djpeg reports skipped
  // tests, not failures.
  void SetUp() override {
    if (std::string(DJPEG_EXECUTABLE).empty() || !std::filesystem::exists(DJPEG_EXECUTABLE)) {
      GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    }
  }
  // 67 and 45 are multiples of neither 8 nor 16, so the blocks at the right and bottom edges are
  // partly outside the picture and their cropping is tested too.
  std::string Jpeg(const std::string& name, const JpegOptions& options, int w = 67, int h = 45) {
    const std::string path = dir_ / name;
    tools::WriteJpeg(path, tools::PhotoLikeImage(w, h), options);
    return path;
  }
  // Each call overwrites the same out.bmp, which stays for tests that look at its bytes
  // afterwards.
  Bitmap Convert(const std::string& jpeg, OutputMode mode = OutputMode::Colour24) {
    TJpegToBmp converter(mode);
    converter.SetJpegFile(jpeg);
    converter.SetBmpFile(dir_ / "out.bmp");
    converter.Convert();
    return LoadBmpFile(dir_ / "out.bmp");
  }
  TempDir dir_;
};

struct OracleCase {
  const char* name;
  JpegOptions options;
};

void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.name;
}

class ConverterOracleTest : public ConverterTest,
                            public ::testing::WithParamInterface<OracleCase> {};

TEST_P(ConverterOracleTest, MatchesDjpegPixelForPixel) {
  const std::string jpeg = Jpeg("in.jpg", GetParam().options);
  const Bitmap ours = Convert(jpeg);
  EXPECT_EQ(ours.Format(), PixelFormat::Bgr24);
  // Greyscale output is held to djpeg's result reduced to 236 colours, even though ours is a
  // 24-bit bitmap. Without the option djpeg would keep all 256 greys and the pixels would differ.
  const bool grey = GetParam().options.greyscale;
  ExpectSamePixels(ours, Djpeg(jpeg, dir_ / "djpeg.bmp", grey ? "-colors 236" : ""));
}

// Options not named keep their defaults, so each case departs from the baseline only in what it
// lists. Luma factors of 1 x 1 mean the colour channels are stored at full resolution.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConverterOracleTest,
    ::testing::Values(OracleCase{"baseline420", {}},
                      OracleCase{"full444", {.lumaH = 1, .lumaV = 1}},
                      OracleCase{"progressive", {.progressive = true}},
                      OracleCase{"restarts", {.restartInterval = 3}},
                      OracleCase{"greyscale", {.greyscale = true}},
                      OracleCase{"greyProgressive", {.progressive = true, .greyscale = true}},
                      OracleCase{"cmyk", {.ink = tools::Ink::Cmyk}},
                      OracleCase{"cmykProgressive", {.progressive = true, .ink = tools::Ink::Cmyk}},
                      OracleCase{"ycck", {.ink = tools::Ink::Ycck}},
                      OracleCase{"ycckProgressive", {.progressive = true, .ink = tools::Ink::Ycck}},
                      OracleCase{"cmykWithoutAdobeMarker",
                                 {.ink = tools::Ink::CmykWithoutAdobeMarker}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterTest, TruncatedFilesDecodeAsFarAsTheyGo) {
  for (const bool progressive : {false, true}) {
    const std::string full = Jpeg("full.jpg", {.progressive = progressive}, 120, 90);
    const std::string bytes = ReadBytes(full);
    const std::string cut = dir_ / "cut.jpg";
    // Half of a baseline file holds the upper rows, while half of a progressive one holds earlier
    // scans of the whole picture, so the two cut files test different ways of filling in what is
    // absent.
    WriteText(cut, bytes.substr(0, bytes.size() / 2));
    ExpectSamePixels(Convert(cut), Djpeg(cut, dir_ / "djpeg.bmp"));
  }
}

TEST_F(ConverterTest, EightBitModeQuantizesToTheHalftonePalette) {
  for (const bool grey : {false, true}) {
    const std::string jpeg = Jpeg("in.jpg", {.greyscale = grey});
    const Bitmap ours = Convert(jpeg, OutputMode::Palette8);
    ASSERT_EQ(ours.Format(), PixelFormat::Indexed8);
    EXPECT_EQ(ours.GetPalette(), HalftonePalette());
    const Bitmap theirs = Djpeg(jpeg, dir_ / "djpeg.bmp", "-colors 236");
    int differences = 0;
    for (int y = 0; y < ours.Height(); ++y) {
      for (int x = 0; x < ours.Width(); ++x) {
        // The expected index comes in two steps: djpeg reduces the picture to 236 colours, then
        // each of these takes its nearest palette entry. Mapping the full-colour pixels directly
        // would give other indices.
        if (ours.Row(y)[x] != NearestIndex(HalftonePalette(), theirs.PixelAt(x, y))) ++differences;
      }
    }
    EXPECT_EQ(differences, 0) << (grey ? "grey" : "colour");
    const std::string bmp = ReadBytes(dir_ / "out.bmp");
    EXPECT_EQ(bmp[28], 8);  // 8 bits per pixel with a 256-entry colour table
    // Each row of 67 one-byte pixels is padded to 68.
    EXPECT_EQ(bmp.size(), 14u + 40u + 1024u + 68u * 45u);
  }
}

// The quantizer cannot take inks: each pixel of djpeg's RGB picture takes its nearest colour.
TEST_F(ConverterTest, EightBitModeMapsCmykPicturesToTheNearestPaletteColours) {
  for (const tools::Ink ink : {tools::Ink::Cmyk, tools::Ink::Ycck}) {
    const std::string jpeg = Jpeg("in.jpg", {.ink = ink});
    const Bitmap ours = Convert(jpeg, OutputMode::Palette8);
    ASSERT_EQ(ours.Format(), PixelFormat::Indexed8);
    const Bitmap theirs = Djpeg(jpeg, dir_ / "djpeg.bmp");
    int differences = 0;
    for (int y = 0; y < ours.Height(); ++y) {
      for (int x = 0; x < ours.Width(); ++x) {
        if (ours.Row(y)[x] != NearestIndex(HalftonePalette(), theirs.PixelAt(x, y))) ++differences;
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

TEST_F(ConverterTest, FailuresCarryTheirMessageAndLeaveTheStatedFiles) {
  const std::string good = Jpeg("good.jpg", {});
  TJpegToBmp converter;
  // One converter serves all the calls, so each also shows that the failure before it left nothing
  // behind that spoils the next run.
  const auto failure = [&](const std::string& jpeg, const std::string& bmp) -> std::string {
    converter.SetJpegFile(jpeg);
    converter.SetBmpFile(bmp);
    try {
      converter.Convert();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  };

  const std::string noFolder = dir_ / "missing/out.bmp";
  EXPECT_EQ(failure(good, noFolder), "Cannot create file " + noFolder);

  const std::string out = dir_ / "out.bmp";
  WriteText(out, "old contents");
  EXPECT_EQ(failure(dir_ / "none.jpg", out), "Cannot open file " + (dir_ / "none.jpg"));
  // The output is created, and so emptied, before the JPEG is opened: the old contents are gone
  // although the input does not exist.
  EXPECT_EQ(ReadBytes(out), "");

  WriteText(dir_ / "text.jpg", "this is not a picture");
  EXPECT_EQ(failure(dir_ / "text.jpg", out), "JPEG error #53");
  EXPECT_EQ(ReadBytes(out), "");

  WriteText(dir_ / "empty.jpg", "");
  EXPECT_EQ(failure(dir_ / "empty.jpg", out), "JPEG error #42");

  ::mkdir((dir_ / "folder.jpg").c_str(), 0755);
  // On Linux a folder can be opened for reading and fails only when read, yet the message has to
  // be the one for a file that cannot be opened.
  EXPECT_EQ(failure(dir_ / "folder.jpg", out), "Cannot open file " + (dir_ / "folder.jpg"));

  EXPECT_EQ(failure(good, out), "no failure");  // right after a failure, to the same file
  EXPECT_EQ(LoadBmpFile(out).Width(), 67);
}

TEST_F(ConverterTest, PicturesOverTheLimitAreRefusedBeforeDecoding) {
  // A real header declaring 9000 x 8000 pixels, with almost no data behind it.
  std::string bytes = ReadBytes(Jpeg("small.jpg", {}, 16, 16));
  // FF C0 starts a baseline frame header. Two length bytes and one precision byte follow, so the
  // height is at sof + 5 and the width at sof + 7, high byte first: 8000 is 1F 40 and 9000 is 23
  // 28.
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  bytes[sof + 5] = static_cast<char>(8000 >> 8);
  bytes[sof + 6] = static_cast<char>(8000 & 0xFF);
  bytes[sof + 7] = static_cast<char>(9000 >> 8);
  bytes[sof + 8] = static_cast<char>(9000 & 0xFF);
  const std::string big = dir_ / "big.jpg";
  WriteText(big, bytes);

  TJpegToBmp converter;
  converter.SetJpegFile(big);
  converter.SetBmpFile(dir_ / "out.bmp");
  try {
    converter.Convert();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Picture " + big + " is too large (9000 x 8000 pixels)");
  }
  // The output had been created by the time the size was refused, so it exists but is empty.
  EXPECT_EQ(ReadBytes(dir_ / "out.bmp"), "");
}

TEST_F(ConverterTest, AFileOfEndlessScansIsStopped) {
  // The last scan of a progressive file, repeated: libjpeg only warns about each repeat.
  std::string bytes = ReadBytes(Jpeg("p.jpg", {.progressive = true}, 16, 16));
  const std::size_t lastScan = bytes.rfind("\xFF\xDA");
  const std::size_t end = bytes.rfind("\xFF\xD9");
  ASSERT_TRUE(lastScan != std::string::npos && end > lastScan);
  // Takes the scan from its header up to, but without, the end marker, so that copies can follow
  // one another.
  const std::string scan = bytes.substr(lastScan, end - lastScan);
  std::string repeated;
  for (int i = 0; i < 1200; ++i) repeated += scan;
  // Inserting before the end marker keeps it last. The 1200 copies alone pass the limit of 1000,
  // whatever number of scans the file had.
  bytes.insert(end, repeated);
  const std::string path = dir_ / "scans.jpg";
  WriteText(path, bytes);

  TJpegToBmp converter;
  converter.SetJpegFile(path);
  converter.SetBmpFile(dir_ / "out.bmp");
  try {
    converter.Convert();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Picture " + path + " has more than 1000 scans");
  }
  converter.SetJpegFile(Jpeg("ok.jpg", {.progressive = true}));  // the next one is not affected
  EXPECT_NO_THROW(converter.Convert());
}

TEST_F(ConverterTest, WritesA24BitFileOfThePictureSize) {
  const Bitmap b = Convert(Jpeg("in.jpg", {}, 400, 300));
  EXPECT_EQ(b.Width(), 400);
  EXPECT_EQ(b.Height(), 300);
  // 400 pixels take 1200 bytes, already a multiple of 4, so rows have no padding after the 54
  // bytes of headers.
  EXPECT_EQ(ReadBytes(dir_ / "out.bmp").size(), 54u + 1200u * 300u);
}

}  // namespace
}  // namespace orvane::imaging
