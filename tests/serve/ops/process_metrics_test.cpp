// The process's metrics as /proc tells them.
#include "serve/ops/process_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvane::serve {
namespace {

// A stat line whose command name holds a space and parentheses, as a thread's name may: fields
// are counted after the last ")".
const std::string kStat =
    "4242 (orvane (x) 1) S 1 4242 4242 0 -1 4194560 1233 0 0 0 250 130 0 0 20 0 9 0 "
    "360000 734003200 12800 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n";
// The soft and hard limits differ, so a parser that took the wrong column would give 524288 and
// not 8192.
const std::string kLimits =
    "Limit                     Soft Limit           Hard Limit           Units     \n"
    "Max cpu time              unlimited            unlimited            seconds   \n"
    "Max open files            8192                 524288               files     \n";
const std::string kSystemStat = "cpu  1 2 3 4\nintr 5\nbtime 1765000000\nprocesses 99\n";

TEST(ProcessMetricsTest, TheSampleComesFromTheRightFields) {
  // The last two arguments are the page size in bytes and the clock ticks per second.
  const std::optional<ProcessSample> sample =
      ParseProcess({kStat, kLimits, kSystemStat}, 4096, 100);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->cpuSeconds, 3.8);  // (250 + 130) ticks
  // The stat line counts the start in ticks since boot: 360000 / 100 = 3600 seconds, added to
  // btime.
  EXPECT_EQ(sample->startTime, 1765000000 + 3600.0);
  EXPECT_EQ(sample->virtualBytes, 734003200.0);
  // Resident memory is counted in pages, unlike the virtual size, which is already in bytes.
  EXPECT_EQ(sample->residentBytes, 12800.0 * 4096);
  EXPECT_EQ(sample->maxFds, 8192.0);
}

TEST(ProcessMetricsTest, AnUnlimitedLimitIsInfinite) {
  std::string limits = kLimits;
  // The space in the search makes it match the whole number, and the five characters replaced are
  // the four digits and that space. The hard limit stays finite, so the infinity can only come
  // from the soft one.
  limits.replace(limits.find("8192 "), 5, "unlimited");
  const std::optional<ProcessSample> sample = ParseProcess({kStat, limits, kSystemStat}, 4096, 100);
  ASSERT_TRUE(sample);
  EXPECT_TRUE(std::isinf(sample->maxFds));
}

TEST(ProcessMetricsTest, TextsThatLackAFieldGiveNoSample) {
  // The cut falls just after the start time, so the CPU and start fields are still there and only
  // the memory sizes are missing.
  const std::string cut = kStat.substr(0, kStat.find(" 734003200"));
  const struct {
    const char* what;
    ProcessFiles files;
  } cases[] = {
      {"no stat", {"", kLimits, kSystemStat}},
      {"stat cut short", {cut, kLimits, kSystemStat}},
      {"stat without a name", {"4242 S 1 2 3", kLimits, kSystemStat}},
      {"no boot time", {kStat, kLimits, "cpu  1 2 3 4\n"}},
      {"no open files limit", {kStat, "Limit  Soft Limit\n", kSystemStat}},
      {"a word for a number", {kStat, kLimits, "btime soon\n"}},
  };
  // One missing or unreadable field leaves the whole sample empty; no partly filled one is
  // returned.
  for (const auto& c : cases) EXPECT_FALSE(ParseProcess(c.files, 4096, 100)) << c.what;
}

TEST(ProcessMetricsTest, ThisProcessReadsAsItIs) {
  const std::optional<ProcessSample> sample = ReadProcess();
  ASSERT_TRUE(sample);
  EXPECT_GT(sample->residentBytes, 0);
  EXPECT_GE(sample->virtualBytes, sample->residentBytes);
  EXPECT_GE(sample->openFds, 3);  // the standard streams
  EXPECT_LE(sample->openFds, sample->maxFds);
  // A start time left as seconds since boot would be far below this bound, which is a Unix time in
  // late 2023.
  EXPECT_GT(sample->startTime, 1.7e9);
}

TEST(ProcessMetricsTest, TheFamiliesHaveTheirStandardNamesAndTypes) {
  MetricsText out;
  // The values are given by position and all differ, so two swapped families would show: resident
  // bytes are 1, virtual bytes 2.
  WriteProcessMetrics(out, {1, 2, 3.5, 4, 5, 6});
  const std::string& text = out.Text();
  for (const char* expected :
       {"# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total 3.5\n",
        "# TYPE process_open_fds gauge\nprocess_open_fds 4\n",
        "# TYPE process_max_fds gauge\nprocess_max_fds 5\n",
        "# TYPE process_virtual_memory_bytes gauge\nprocess_virtual_memory_bytes 2\n",
        "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes 1\n",
        "# TYPE process_start_time_seconds gauge\nprocess_start_time_seconds 6\n"}) {
    // Each expected text spans two lines, so the value must directly follow its TYPE line, while
    // the order of the families is left open.
    EXPECT_NE(text.find(expected), std::string::npos) << expected << text;
  }
}

}  // namespace
}  // namespace orvane::serve
