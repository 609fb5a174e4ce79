// orvane-compose --roster in a terminal: the progress line never runs into another line, and
// it is gone at the end.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/progress_line.hpp"
#include "support/uniform_fixture.hpp"

namespace {

using namespace orvane::testing;

// What a terminal shows of `text`: each line as it stands once "\r" and "erase to the end of the
// line" have done their work.
std::vector<std::string> ScreenLines(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    if (text.compare(i, 3, "\033[K") == 0) {
      line.resize(column);
      i += 2;
    } else if (text[i] == '\r') {
      column = 0;
    } else if (text[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = text[i];
      } else {
        line += text[i];
      }
      ++column;
    }
  }
  return lines;
}

TEST(ProgressLineTest, IsClearedBeforeAnyOtherLineAndNotShownWithoutATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    orvane::cli::ProgressLine line(file);
    line.Show(1, 2);
    line.Clear();
    line.Clear();  // nothing more to take away
    line.Show(2, 2);
  }
  std::rewind(file);
  std::string written(64, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, "\r\033[K1 of 2 rows\r\033[K\r\033[K2 of 2 rows\r\033[K");
  orvane::cli::ProgressLine none(nullptr);
  none.Show(1, 2);  // shows nothing, and does not fail
}

TEST(RosterTerminalTest, SavedLinesStandOnTheirOwnAndNameTheirRow) {
  UniformFixture fixture;
  WriteText(
      fixture / "roster.csv",
      "id,uniform,medals\nFA One,Navy Dress,[red]\nzz Two,Navy Dress,\nFA Three,Navy Dress,\n");
  const std::string out = fixture / "out";
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(ORVANE_COMPOSE, ORVANE_COMPOSE, "--roster", (fixture / "roster.csv").c_str(),
            "--output-dir", out.c_str(), "--data", fixture.DataFile().c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(shown.find(" of 3 rows"), std::string::npos) << shown;  // it was shown
  // A terminal ends lines with "\r\n".
  std::string lines;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\r\n") == 0) {
      lines += '\n';
      ++i;
    } else {
      lines += shown[i];
    }
  }
  EXPECT_EQ(ScreenLines(lines), (std::vector<std::string>{
                                    "row 2: Saved to: " + out + "/FA_One.bmp",
                                    "row 3: Invalid Rank Specified",
                                    "row 4: Saved to: " + out + "/FA_Three.bmp",
                                    "2 saved, 1 failed",
                                    "",
                                }))
      << shown;
}

}  // namespace
