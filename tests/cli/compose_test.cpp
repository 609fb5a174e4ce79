// orvane-compose as a script runs it: exit codes, messages, and the file it saves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "check/placed_data.hpp"
#include "compose/create_uniform.hpp"
#include "compose/save_uniform.hpp"
#include "imaging/bmp_file.hpp"
#include "support/fake_window.hpp"
#include "support/uniform_fixture.hpp"

namespace {

using namespace orvane::testing;

// One run of the composer as a script sees it. exitCode is -1 for a run that ended without an exit
// code, for example by a signal.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Wraps s in single quotes, where the shell leaves spaces, brackets and $ alone. A quote cannot be
// escaped there, so it closes the quoted part, adds an escaped quote and opens the next: it's
// becomes 'it'\''s'. An empty s becomes '', which still arrives as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs in the current folder, or in `from` when given; what it prints is kept in `outputs`.
template <class Folder>
Result Compose(const std::vector<std::string>& args, const Folder& outputs,
               const std::string& from = "") {
  // If the cd fails, && stops the line there, so the composer does not run in the wrong folder.
  std::string command = from.empty() ? "" : "cd " + Quote(from) + " && ";
  command += Quote(ORVANE_COMPOSE);
  for (const std::string& a : args) command += " " + Quote(a);
  // The shell opens these files after the cd, so with `from` given, `outputs` must yield absolute
  // paths. Each run overwrites both files, which is why their text is copied into the Result.
  command += " >" + Quote(outputs / "out.txt") + " 2>" + Quote(outputs / "err.txt");
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS takes the 2 out of it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(outputs / "out.txt"),
          ReadBytes(outputs / "err.txt")};
}

// The codes are what a script tells the cases apart by: 0 for a saved picture or --help, 1 for an
// order that the rank, the uniform or the medal list rules out, 2 for a count that is no number or
// a file that cannot be created, 64 for a wrong command line.
TEST(ComposeTest, ExitCodesAndMessagesOfEachKind) {
  UniformFixture fixture;
  const std::string data = fixture.DataFile();

  Result r = Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", "[red]x2",
                      "--show-all", "--data", data, "--output", fixture / "major"},
                     fixture);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Saved to: " + (fixture / "major.bmp") + "\n");

  r = Compose({"--id", "zz X", "--uniform", "Navy Dress", "--data", data, "--output", "x.bmp"},
              fixture);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Invalid Rank Specified\n");

  // A data file that does not exist is not reported as such: the order fails with the division
  // message and code 1.
  r = Compose(
      {"--id", "fa X", "--uniform", "U", "--data", fixture / "none.ini", "--output", "x.bmp"},
      fixture);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error in Division Type\n");

  r = Compose({"--id", "fa X", "--uniform", "Navy Dress", "--medals", "[red]y[red]", "--data", data,
               "--output", "x.bmp"},
              fixture);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: Check ID Line\n");

  // The space after the count is taken as part of it, so the message quotes '2 ' in full. Trimming
  // it would make this order valid.
  r = Compose({"--id", "fa X", "--uniform", "Navy Dress", "--medals", "[red]x2 ", "--data", data,
               "--output", "x.bmp"},
              fixture);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "'2 ' is not a valid integer value.\n");
  // The four failing orders above gave x.bmp relative to the current folder, which is the
  // fixture's, so this one check shows that none of them left a file.
  EXPECT_FALSE(std::filesystem::exists(fixture / "x.bmp"));

  r = Compose({"--id", "fa X", "--uniform", "Navy Dress", "--data", data, "--output",
               fixture / "gone/x.bmp"},
              fixture);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Cannot create file " + (fixture / "gone/x.bmp") + ".\n");

  // No arguments, no --output, an unknown option, and an option without its value. The first list
  // spells out its type because the loop deduces the element type from it; the bare lists are then
  // converted to it.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"--id", "fa X", "--uniform", "U"}, {"--bogus"}, {"--id"}}) {
    r = Compose(bad, fixture);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_NE(r.err.find("usage: orvane-compose"), std::string::npos);
  }
  r = Compose({"--help"}, fixture);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: orvane-compose"), std::string::npos);
}

// Arguments are UTF-8 text: a character beyond ASCII is one character, as typed in the window.
TEST(ComposeTest, TypedCharactersBeyondAsciiCountAsOne) {
  UniformFixture fixture;
  const auto compose = [&](const std::string& medals, const std::string& output) {
    return Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", medals, "--show-all",
                    "--data", fixture.DataFile(), "--output", fixture / output},
                   fixture);
  };
  // In UTF-8 the multiplication sign and the accented e take two bytes and the en dash three.
  // Counted as bytes, [red] followed by the sign and 2 would have a stray byte before the 2, and
  // the order would no longer match its ASCII twin.
  const std::pair<const char*, const char*> sameAs[] = {
      {"[red]\u00D72[green]", "[red]x2[green]"},
      {"\u00E9[red][green]", "x[red][green]"},
      {"[green]\u20133", "[green]x3"},
  };
  for (const auto& [typed, ascii] : sameAs) {
    const Result r = compose(typed, "typed.bmp");
    // Both runs must succeed before the files are compared: the names are used again in each
    // round, so a failed run could leave the last round's picture in place.
    ASSERT_EQ(r.exitCode, 0) << typed << ": " << r.err;
    ASSERT_EQ(compose(ascii, "ascii.bmp").exitCode, 0);
    EXPECT_EQ(ReadBytes(fixture / "typed.bmp"), ReadBytes(fixture / "ascii.bmp")) << typed;
  }
  // The first sign stands where the x would and the second is read as the count. The message must
  // quote that two-byte character whole.
  const Result r = compose("[red]\u00D7\u00D7", "x.bmp");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "'\u00D7' is not a valid integer value.\n");
}

TEST(ComposeTest, CheckAndRosterModes) {
  UniformFixture fixture;
  Result r = Compose({"--check", "--data", fixture.DataFile()}, fixture);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "problem: [navy] va.riptop: the default 130 and va.ripleft the default 110 put the "
            "rip wholly under the medals, drawn over it in rows of three from medals.left 110 and "
            "medals.top 90: 5 medals of the largest cover it\n"
            "problem: [UniformTypes] Broken: division section [nosuch] is missing (line 7)\n"
            "warning: [navy] ranks: \"fa,va\" also lets in codes nobody wrote, such as \"f\", "
            "\"a\", \"v\" (ranks.substrings=known in [navy] says that is known)\n"
            "2 problems, 1 warning in 3 uniforms\n");

  // Rows are counted with the header as row 1, so FA One is row 2 and zz Two is row 3. One failed
  // row makes the exit code 1, yet the good row is saved.
  WriteText(fixture / "roster.csv",
            "id,uniform,medals,show_all\nFA One,Navy Dress,[red],1\nzz Two,Navy Dress,,\n");
  r = Compose({"--roster", fixture / "roster.csv", "--output-dir", fixture / "out", "--data",
               fixture.DataFile()},
              fixture);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "row 2: Saved to: " + (fixture / "out/FA_One.bmp") + "\n1 saved, 1 failed\n");
  EXPECT_EQ(r.err, "row 3: Invalid Rank Specified\n");  // no progress where it is not a terminal

  WriteText(fixture / "roster.csv", "id,uniform\nFA One,Navy Dress\n");
  r = Compose({"--roster", fixture / "roster.csv", "--output-dir", fixture / "out", "--data",
               fixture.DataFile()},
              fixture);
  EXPECT_EQ(r.exitCode, 0);
  // A roster that cannot be opened fails the whole run, hence 2 and not the 1 of failed rows.
  r = Compose({"--roster", fixture / "none.csv", "--output-dir", fixture / "out"}, fixture);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Cannot open file " + (fixture / "none.csv") + ".\n");
  r = Compose({"--roster", fixture / "roster.csv"}, fixture);
  EXPECT_EQ(r.exitCode, 64);
  r = Compose({"--check", "--id", "x"}, fixture);
  EXPECT_EQ(r.exitCode, 64);
}

// The keeper's contact sheet goes with --check: written whatever the check found, its path as
// given, the medals and Show all Medals as for a uniform.
TEST(ComposeTest, CheckWritesTheContactSheet) {
  UniformFixture fixture;
  const std::string sheet = fixture / "sheet.html";
  Result r = Compose({"--check", "--sheet", sheet, "--medals", "[green]x2", "--show-all", "--data",
                      fixture.DataFile()},
                     fixture);
  EXPECT_EQ(r.exitCode, 1) << "the fixture's Broken uniform is a problem";
  // The test above compares the findings in full, so this starts at the totals. Without them find
  // gives npos and substr throws std::out_of_range, which also fails the test.
  EXPECT_EQ(r.out.substr(r.out.find("2 problems")),
            "2 problems, 1 warning in 3 uniforms\nSaved to: " + sheet + "\n");
  const std::string page = ReadBytes(sheet);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("\"medalList\":\"[green]x2\",\"showAll\":true"), std::string::npos);

  r = Compose({"--sheet", sheet, "--data", fixture.DataFile()}, fixture);
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "orvane-compose: --sheet goes with --check");
  // The data's problems alone would give 1; a sheet that cannot be written takes precedence with
  // 2.
  r = Compose({"--check", "--sheet", fixture / "nosuch/sheet.html", "--data", fixture.DataFile()},
              fixture);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Cannot create file " + (fixture / "nosuch/sheet.html") + ".\n");
}

// A club whose uniforms are larger than the window's view can still get a clean check.
TEST(ComposeTest, CheckTellsAcceptedProblemsAsNotes) {
  UniformFixture fixture(std::string(kPlacedIni) + "[Check]\naccept=large-uniforms\n");
  // These are made after the clean pictures and replace them under the same paths. 480 - 400 gives
  // the 80 columns cut off, and 360 - 300 the 60 rows.
  MakePlacedPictures(
      fixture, {{"pics/navy/uniforms/fa.jpg", 480, 360}, {"pics/navy/uniforms/va.jpg", 480, 360}});
  const Result r = Compose({"--check", "--data", fixture.DataFile()}, fixture);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out,
            "note: [navy] fa.uniform: picture pics/navy/uniforms/fa.jpg is 480 x 360: the window's "
            "400 x 300 view cuts off its right 80 columns and its bottom 60 rows (line 7); "
            "accepted by [Check] accept=large-uniforms\n"
            "note: [navy] va.uniform: picture pics/navy/uniforms/va.jpg is 480 x 360: the window's "
            "400 x 300 view cuts off its right 80 columns and its bottom 60 rows (line 11); "
            "accepted by [Check] accept=large-uniforms\n"
            "0 problems, 0 warnings, 2 notes in 1 uniform\n");
}

// An installed composer runs from anywhere: --root names the picture folder, and the paths the
// member gives stay relative to where it runs.
TEST(ComposeTest, RootNamesThePictureFolderFromAnyFolder) {
  UniformFixture fixture;
  const std::string elsewhere = fixture / "elsewhere";
  // A single save does not create missing folders, so sub is made here; the roster run further
  // down makes its own out.
  std::filesystem::create_directories(elsewhere + "/sub");
  const std::string root = fixture / "";
  const std::string data = fixture.DataFile();

  Result r = Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", "[red]", "--data",
                      data, "--output", "sub/one"},
                     fixture, elsewhere);
  EXPECT_EQ(r.exitCode, 2) << "without --root the pictures are not found";
  r = Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", "[red]", "--root", root,
               "--data", data, "--output", "sub/one"},
              fixture, elsewhere);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Saved to: sub/one.bmp\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere + "/sub/one.bmp"));

  // A relative --data and --roster are read from where it runs too.
  std::filesystem::copy_file(data, elsewhere + "/mine.ini");
  WriteText(elsewhere + "/roster.csv", "id,uniform\nFA Two,Navy Dress\n");
  r = Compose(
      {"--roster", "roster.csv", "--output-dir", "out", "--root", root, "--data", "mine.ini"},
      fixture, elsewhere);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "row 2: Saved to: out/FA_Two.bmp\n1 saved, 0 failed\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere + "/out/FA_Two.bmp"));

  // The report from inside the picture folder is the yardstick. With --root the text must be
  // identical from elsewhere, though the data file there has another name, so neither the root nor
  // that name may show up in it.
  const Result inFolder = Compose({"--check", "--data", data}, fixture);
  r = Compose({"--check", "--data", "mine.ini"}, fixture, elsewhere);
  EXPECT_NE(r.out, inFolder.out) << "without --root the pictures are missing";
  r = Compose({"--check", "--root", root, "--data", "mine.ini"}, fixture, elsewhere);
  EXPECT_EQ(r.out, inFolder.out);

  r = Compose({"--check", "--root", fixture / "nosuch", "--data", data}, fixture, elsewhere);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Cannot open folder " + (fixture / "nosuch") + ".\n");
}

// The example data file of the keepers' page, with the sample pictures: it must stay true when
// copied.
TEST(ComposeTest, TheKeepersExampleDataFileWorks) {
  const std::string page = ReadBytes(ORVANE_SOURCE_DIR "/docs/keepers.md");
  // A failed search gives npos, and a search that starts at npos fails too, so the check of `end`
  // below also covers a missing ini block.
  const std::size_t section = page.find("\n## The data file");
  const std::size_t begin = page.find("```ini\n", section);
  const std::size_t end = page.find("\n```", begin);
  ASSERT_NE(section, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  UniformFixture fixture;
  // The opening fence with its line break is 7 characters long, and end + 1 keeps the break before
  // the closing fence. With begin 100 and end 150, 44 characters are written, from 107 up to and
  // including 150.
  WriteText(fixture / "example.ini", page.substr(begin + 7, end + 1 - (begin + 7)));
  for (const char* folder : {"fleet", "medals"}) {
    std::filesystem::copy(ORVANE_SOURCE_DIR "/sample/" + std::string(folder), fixture / folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  Result r = Compose({"--check", "--data", fixture / "example.ini"}, fixture);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("0 problems"), std::string::npos) << r.out;
  r = Compose({"--id", "FA Drennic", "--uniform", "Fleet Service", "--medals", "[valor][nosuch]",
               "--data", fixture / "example.ini", "--output", fixture / "drennic"},
              fixture);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The window's uniform of four red medals, a green one and the fallback.
FakeWindow CreatedInTheWindow(const UniformFixture& fixture) {
  FakeWindow window;
  window.idLine = "FA X";
  window.uniform = "Navy Dress";
  window.medals = "[red]x4[green][nosuch]";
  window.showAll = true;
  orvane::imaging::TJpegToBmp converter;
  // The pictures are read during this call, from the fixture's folder as the current one. The
  // result stays in window.picture for the caller to save.
  CreateUniform(window, converter, fixture.DataFile());
  return window;
}

TEST(ComposeTest, SavesWhatTheWindowWouldSave) {
  UniformFixture fixture;
  const FakeWindow window = CreatedInTheWindow(fixture);
  orvane::compose::SaveUniform(window.picture, fixture / "window.bmp");

  const Result r =
      Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", window.medals, "--show-all",
               "--data", fixture.DataFile(), "--output", fixture / "composer.bmp"},
              fixture);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(fixture / "composer.bmp"), ReadBytes(fixture / "window.bmp"));
}

// The composer composes in memory: a folder that is read-only and has no "temp" serves, and the
// picture is still the window's.
TEST(ComposeTest, ComposesFromAReadOnlyFolderWithoutTemp) {
  UniformFixture fixture;
  const FakeWindow window = CreatedInTheWindow(fixture);
  // Takes what is written once the fixture's folder is read-only, including the composer's out.txt
  // and err.txt.
  const TempDir saves;
  orvane::compose::SaveUniform(window.picture, saves / "window.bmp");

  std::filesystem::remove_all("temp");
  namespace fs = std::filesystem;
  fs::permissions(fixture / "",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Result r =
      Compose({"--id", "FA X", "--uniform", "Navy Dress", "--medals", window.medals, "--show-all",
               "--data", fixture.DataFile(), "--output", saves / "composer.bmp"},
              saves);
  // Write permission comes back before the first ASSERT, which leaves the test when it fails:
  // files cannot be removed from a folder without it.
  fs::permissions(fixture / "", fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(saves / "composer.bmp"), ReadBytes(saves / "window.bmp"));
  // Root can write in spite of the permissions, so for root it is this check that shows no temp
  // was made.
  EXPECT_FALSE(fs::exists(fixture / "temp"));
}

}  // namespace
