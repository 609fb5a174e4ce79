// The size of a JPEG from its frame header, read only as far as needed: before a frame header past
// the first read, and never past 256 KiB.
#include "imaging/jpeg_size.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvane::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A segment of `marker` whose data are `size` bytes of `fill`.
Bytes Segment(std::uint8_t marker, std::size_t size, std::uint8_t fill = 0x20) {
  Bytes segment = {0xFF, marker, static_cast<std::uint8_t>((size + 2) >> 8),
                   static_cast<std::uint8_t>(size + 2)};
  segment.insert(segment.end(), size, fill);
  return segment;
}

// A baseline frame header of width x height, three components.
Bytes Frame(int width, int height) {
  return {0xFF,
          0xC0,
          0,
          17,
          8,
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          3,
          1,
          0x22,
          0,
          2,
          0x11,
          1,
          3,
          0x11,
          1};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(JpegSizeTest, ReadsTheFrameHeaderWhereverItIsInTheFirst256KiB) {
  const Bytes start = {0xFF, 0xD8};
  const Bytes frame = Frame(8, 8);
  // Comments of 60,000 bytes: the frame header comes after several reads.
  Bytes comments;
  for (int i = 0; i < 4; ++i) comments = Join({comments, Segment(0xFE, 60000)});
  struct Case {
    const char* what;
    Bytes file;
    std::optional<PictureSize> size;
  };
  const Case cases[] = {
      {"frame first", Join({start, Frame(400, 300)}), PictureSize{400, 300}},
      {"after an APP0 and fill bytes", Join({start, Segment(0xE0, 14), {0xFF}, Frame(1, 65535)}),
       PictureSize{1, 65535}},
      {"after 240 KB of comments", Join({start, comments, Frame(4000, 3000)}),
       PictureSize{4000, 3000}},
      {"past 256 KiB", Join({start, comments, Segment(0xFE, 30000), Frame(8, 8)}), std::nullopt},
      {"cut inside the frame header", Join({start, Bytes(frame.begin(), frame.begin() + 7)}),
       std::nullopt},
      {"width zero", Join({start, Frame(0, 8)}), std::nullopt},
      {"scan before any frame", Join({start, Segment(0xDA, 10), Frame(8, 8)}), std::nullopt},
      {"not a JPEG", Bytes{'B', 'M', 0, 0, 0, 0}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "jpeg_size_test.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.file.data()),
               static_cast<std::streamsize>(c.file.size()));
    const std::optional<PictureSize> size = JpegSize(path.string());
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->width, c.size->width);
      EXPECT_EQ(size->height, c.size->height);
    }
  }
  EXPECT_FALSE(JpegSize((std::filesystem::path(testing::TempDir()) / "none.jpg").string()));
  std::filesystem::remove(path);
}

TEST(JpegSizeTest, AFifoOrAFolderIsNoPictureAndDoesNotHoldTheReader) {
  const std::filesystem::path fifo = std::filesystem::path(testing::TempDir()) / "jpeg_size_fifo";
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::optional<PictureSize>> size =
      std::async(std::launch::async, [&] { return JpegSize(fifo.string()); });
  const bool answered = size.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) {
    // A writer lets a reader held in its open go, so that the test itself can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(answered);
  EXPECT_FALSE(size.get());
  EXPECT_FALSE(JpegSize(testing::TempDir()));
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace orvane::imaging
