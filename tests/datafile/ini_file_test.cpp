/*
 * Checks how IniFile reads values, key names and the layout of an ini file, and how a program
 * finds the data file beside its executable. Most reading tests share kSample, whose lines each
 * stand for one rule, and run it both from a file on disk and from memory. Others write files of
 * their own to try the limits on length, changes between two reads and large random content. The
 * path tests pass in a symbolic link in place of the program's own, so that a lost or relative one
 * can be tried.
 */
#include "datafile/ini_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "datafile/data_file_path.hpp"
#include "support/temp_dir.hpp"

namespace orvane::datafile {
namespace {

using orvane::testing::TempDir;
using orvane::testing::WriteText;

// The layout test names lines of this text by number, such as 11 and 20 for the two "ranks", so a
// line added or removed here shifts its expectations. The first five lines end in CRLF and the
// others in LF, so both ends are read in one file.
const char* const kSample =
    "\xEF\xBB\xBF; the club's data file\r\n"
    "orphan=before any section\r\n"
    "[Uniforms]\r\n"
    "Version = 1.2 \r\n"
    "Date=\"2000-05-01\"\r\n"
    "[uniformtypes]\n"
    "Navy Dress=navy\n"
    "Army Field = 'army'\n"
    "Air=navy\n"
    "[navy]\n"
    "  ranks = fa,va,ad\n"
    "dir=\n"
    "quoted=\" spaced \"\n"
    "half=\"open\n"
    "mixed=\"x'\n"
    "lone=\"\n"
    "marker=ERROR\n"
    "no equals sign here\n"
    "=no key\n"
    "ranks=second wins never\n"
    "[ NAVY ]\n"
    "extra=merged\n";

struct ReadCase {
  const char* section;
  const char* key;
  const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "[" << c.section << "] " << c.key;
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  // Runs once before the first case of the suite. The cases only read the file, so one folder can
  // serve them all.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteText(*dir_ / "data.ini", kSample);
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};

TempDir* IniReadTest::dir_ = nullptr;

// An expected "DEFAULT" means that the key was not found, which is how the empty value of "dir" is
// told from a missing one. "lone" is a single quote character, both first and last in its value:
// taking off a pair needs at least two characters.
const ReadCase kReadCases[] = {ReadCase{"Uniforms", "Version", "1.2"},      // blanks and CR dropped
                               ReadCase{"UNIFORMS", "version", "1.2"},      // case-insensitive
                               ReadCase{"Uniforms", "Date", "2000-05-01"},  // double quotes
                               ReadCase{"UniformTypes", "Army Field", "army"},  // single quotes
                               ReadCase{"navy", "ranks", "fa,va,ad"},  // first of a duplicate key
                               ReadCase{"navy", "dir", ""},  // empty value is not the default
                               ReadCase{"navy", "quoted", " spaced "},  // blanks inside quotes kept
                               ReadCase{"navy", "half", "\"open"},      // quotes only as a pair
                               ReadCase{"navy", "mixed", "\"x'"},
                               ReadCase{"navy", "lone", "\""},
                               ReadCase{"navy", "marker", "ERROR"},
                               ReadCase{"navy", "extra", "merged"},  // a section written twice
                               ReadCase{"navy", "no equals sign here", "DEFAULT"},
                               ReadCase{"navy", "", "DEFAULT"},
                               ReadCase{"", "orphan", "DEFAULT"},
                               ReadCase{"navy", "absent", "DEFAULT"},
                               ReadCase{" navy\t", " ranks ", "fa,va,ad"},  // blanks asked for too
                               ReadCase{"navy", "r anks", "DEFAULT"},
                               ReadCase{"absent", "ranks", "DEFAULT"}};

TEST_P(IniReadTest, ReadsByTheRules) {
  // A reader of its own for each case, so no case depends on what another has read.
  const IniFile ini(*dir_ / "data.ini");
  const ReadCase& c = GetParam();
  EXPECT_EQ(ini.ReadString(c.section, c.key, "DEFAULT"), c.expected)
      << "[" << c.section << "] " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Table, IniReadTest, ::testing::ValuesIn(kReadCases));

TEST(IniFileTest, BytesHeldInMemoryReadAsTheFileWould) {
  // Goes through the same table as the test on disk, so a rule added to kReadCases is checked for
  // both sources.
  const IniFile ini = IniFile::FromBytes(kSample);
  for (const ReadCase& c : kReadCases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "DEFAULT"), c.expected)
        << "[" << c.section << "] " << c.key;
  }
  std::vector<std::string> names;
  ini.ReadSection("UniformTypes", names);
  EXPECT_EQ(names, (std::vector<std::string>{"Navy Dress", "Army Field", "Air"}));
  // Bytes from memory have no file behind them, which shows as an empty path.
  EXPECT_EQ(ini.Path(), "");
}

TEST(IniFileTest, ReadSectionListsKeysInFileOrderOnce) {
  TempDir dir;
  WriteText(dir / "data.ini", kSample);
  const IniFile ini(dir / "data.ini");
  // The old entry shows that ReadSection replaces what the vector held and does not add to it.
  std::vector<std::string> names{"stale"};
  ini.ReadSection("UniformTypes", names);
  EXPECT_EQ(names, (std::vector<std::string>{"Navy Dress", "Army Field", "Air"}));
  ini.ReadSection("navy", names);
  // "ranks" is listed once although it is written twice, and "extra" comes from the second [ NAVY
  // ] header. The line without an equals sign and the one without a key give no name.
  EXPECT_EQ(names, (std::vector<std::string>{"ranks", "dir", "quoted", "half", "mixed", "lone",
                                             "marker", "extra"}));
  ini.ReadSection(" navy ", names);
  EXPECT_EQ(names.size(), 8u);
  // The vector still holds eight names here, so an absent section has to clear it.
  ini.ReadSection("absent", names);
  EXPECT_TRUE(names.empty());
}

TEST(IniFileTest, MissingUnreadableOrFolderFileHasNoSections) {
  TempDir dir;
  ::mkdir((dir / "folder.ini").c_str(), 0755);
  // A path with nothing there, one that leads to a folder, and no path at all have to look alike
  // to the caller: the default comes back and the list is empty.
  for (const std::string& path : {dir / "missing.ini", dir / "folder.ini", std::string()}) {
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Uniforms", "Version", "ERROR"), "ERROR");
    std::vector<std::string> names{"stale"};
    ini.ReadSection("UniformTypes", names);
    EXPECT_TRUE(names.empty());
  }
}

TEST(IniFileTest, LongValuesAreCutTo2047Characters) {
  TempDir dir;
  const std::string longValue(3000, 'v');
  WriteText(dir / "data.ini", "[s]\nk=" + longValue + "\nq=\"" + longValue + "\"\n");
  const IniFile ini(dir / "data.ini");
  EXPECT_EQ(ini.ReadString("s", "k", ""), longValue.substr(0, 2047));
  // The quotes come off before the cut. Cut first, the value would keep its opening quote and only
  // 2046 of the letters.
  EXPECT_EQ(ini.ReadString("s", "q", ""), longValue.substr(0, 2047));
}

TEST(IniFileTest, ReadSectionCutsNamesAtTheBufferSize) {
  TempDir dir;
  // Names of 19 characters take 20 bytes each: 16383 bytes hold 819 of them, then 2 characters
  // of the next and its terminator.
  std::string text = "[big]\n";
  // A thousand names would need 20000 bytes, well over the 16383 there are, so the list has to be
  // cut.
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "key%016d", i);
    text += std::string(name) + "=1\n";
  }
  WriteText(dir / "data.ini", text);
  const IniFile ini(dir / "data.ini");
  std::vector<std::string> names;
  ini.ReadSection("big", names);
  // 819 names take 16380 bytes, and the 3 left hold "ke" and its terminator, which makes the 820th
  // entry. This has to stop the test on failure, since the next lines index up to 819.
  ASSERT_EQ(names.size(), 820u);
  EXPECT_EQ(names[818], "key0000000000000818");
  EXPECT_EQ(names[819], "ke");
}

TEST(IniFileTest, EachReadSeesTheFileAsItIsNow) {
  TempDir dir;
  const std::string path = dir / "data.ini";
  const IniFile ini(path);  // no file yet: creating the reader reads nothing
  EXPECT_EQ(ini.ReadString("s", "k", "none"), "none");
  WriteText(path, "[s]\nk=one\n");
  EXPECT_EQ(ini.ReadString("s", "k", "none"), "one");
  // "one" and "two" are equally long, so a reader that looked only at the file's size would still
  // answer "one".
  WriteText(path, "[s]\nk=two\n");  // same size, rewritten in place
  EXPECT_EQ(ini.ReadString("s", "k", "none"), "two");
  ::unlink(path.c_str());
  // Once the file is gone, the value read before must not be given again.
  EXPECT_EQ(ini.ReadString("s", "k", "none"), "none");
}

TEST(IniFileTest, JunkAndHugeFilesReadQuicklyAndSafely) {
  TempDir dir;
  std::string junk;
  // A fixed start gives the same bytes in every run, so a failure can be repeated. The type is
  // unsigned because the multiplication overflows, which then wraps as defined.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 10 * 1024 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 24);
    // Line ends, equals signs and brackets are put in at fixed distances, so that the noise also
    // forms lines, keys and section starts. Where the distances meet, the line end wins, as at 0.
    junk += (i % 97 == 0) ? '\n' : (i % 89 == 0 ? '=' : (i % 1013 == 0 ? '[' : c));
  }
  // The leading line end closes the last line of noise; without it [Tail] could stand in the
  // middle of a line and open no section.
  junk += "\n[Tail]\nkey=found\n" + std::string(100000, 'x') + "=long\n";
  WriteText(dir / "data.ini", junk);
  const IniFile ini(dir / "data.ini");
  EXPECT_EQ(ini.ReadString("tail", "KEY", ""), "found");
  // The key is found by its full 100000 characters, in the other case, so a lookup does not cut
  // names the way ReadSection does.
  EXPECT_EQ(ini.ReadString("Tail", std::string(100000, 'X'), ""), "long");
  std::vector<std::string> names;
  ini.ReadSection("Tail", names);
  // The long name does not fit the buffer that limits ReadSection, yet it still counts as an entry
  // after "key".
  EXPECT_EQ(names.size(), 2u);
}

TEST(DataFilePathTest, IsBesideTheExecutable) {
  const DataFileLocation location = LocateDataFile();
  char exe[4096] = {};
  // readlink writes no terminator. The array starts zeroed and its last byte is held back, so the
  // text always ends.
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string folder(exe);
  // Keeps the slash at the end, and "/data.ini" brings its own, which is why the expected paths
  // have two: "/opt/orvane/bin/" gives "/opt/orvane/bin//data.ini".
  folder.resize(folder.rfind('/') + 1);
  EXPECT_EQ(location.path, folder + "/data.ini");
  EXPECT_EQ(location.problem, "");

  EXPECT_EQ(DataFilePathBeside("/opt/orvane/bin/orvane-uniforms"), "/opt/orvane/bin//data.ini");
  EXPECT_EQ(DataFilePathBeside("/orvane-uniforms"), "//data.ini");
  // Without a folder there is no data file, rather than one at the root of the disk.
  for (const char* unknown : {"", "orvane-uniforms", "bin/orvane-uniforms"}) {
    // The last of these does name a folder, but a relative one, which would depend on where the
    // program was started.
    EXPECT_EQ(DataFilePathBeside(unknown), "") << unknown;
  }
  TempDir dir;
  const DataFileLocation lost = LocateDataFile(dir / "no-such-link");
  EXPECT_EQ(lost.path, "");
  EXPECT_EQ(lost.Notice("orvane-compose"),
            "orvane-compose: cannot find the program's own folder (" + (dir / "no-such-link") +
                ": No such file or directory); going on without a data file");
  // This link can be read, unlike the one before, but what it holds is not an absolute path, so
  // there is still no data file.
  std::filesystem::create_symlink("relative/orvane-compose", dir / "relative-link");
  EXPECT_EQ(LocateDataFile(dir / "relative-link").path, "");
}

// Each program finds its data file and tells of a problem the same way.
TEST(DataFilePathTest, TheFileAProgramReadsAndItsNotice) {
  // Returns the path chosen and the notice written, or an empty string when there was none.
  const auto read = [](const std::string& given, const std::string& self) {
    std::FILE* notices = std::tmpfile();
    const std::string path = DataFileToRead(given, "orvane-serve", notices, self);
    // A stream that was written to has to be repositioned before it is read.
    std::rewind(notices);
    char line[512] = {};
    const bool told = std::fgets(line, sizeof line, notices) != nullptr;
    std::fclose(notices);
    return std::make_pair(path, told ? std::string(line) : std::string());
  };
  TempDir dir;
  const std::string lost = dir / "no-such-link";
  // A path that was given is used as it stands: the broken link causes no notice, since the
  // program's folder is not needed.
  EXPECT_EQ(read("mine.ini", lost), std::make_pair(std::string("mine.ini"), std::string()));
  EXPECT_EQ(read("", "/proc/self/exe").first, LocateDataFile().path);
  EXPECT_EQ(read("", "/proc/self/exe").second, "");
  // fgets keeps the line end, hence the one added to the expected notice.
  EXPECT_EQ(read("", lost),
            std::make_pair(std::string(), LocateDataFile(lost).Notice("orvane-serve") + "\n"));
}

// What a keeper's checker is told: the lines the reader passes over, keys written more than once
// with the one read, the values as read, and where each section first opens.
TEST(IniLayoutTest, NamesIgnoredLinesRepeatedKeysAndSectionsByLine) {
  const IniLayout layout = IniFile::FromBytes(kSample).Layout();
  ASSERT_EQ(layout.ignored.size(), 3u);
  EXPECT_EQ(layout.ignored[0].line, 2u);
  // The line ends in CRLF in kSample, so the text is given without its carriage return.
  EXPECT_EQ(layout.ignored[0].text, "orphan=before any section");
  EXPECT_TRUE(layout.ignored[0].beforeFirstSection);
  EXPECT_EQ(layout.ignored[1].line, 18u);
  EXPECT_EQ(layout.ignored[1].text, "no equals sign here");
  EXPECT_FALSE(layout.ignored[1].beforeFirstSection);
  EXPECT_EQ(layout.ignored[2].text, "=no key");

  ASSERT_EQ(layout.repeated.size(), 1u);
  EXPECT_EQ(layout.repeated[0].section, "navy");
  EXPECT_EQ(layout.repeated[0].key, "ranks");
  // One entry stands for all places of the key, with the line that is read first.
  EXPECT_EQ(layout.repeated[0].lines, (std::vector<std::size_t>{11, 20}));
  // Each as it would be read, so that a checker can tell a repeat from a change.
  EXPECT_EQ(layout.repeated[0].values, (std::vector<std::string>{"fa,va,ad", "second wins never"}));
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& w : layout.keys) {
    // Picks a few keys whose value differs from what is typed: blanks dropped, quotes taken off,
    // blanks inside quotes kept.
    if (w.section == "Uniforms" || w.key == "quoted") values.emplace_back(w.key, w.value);
  }
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{
                        {"Version", "1.2"}, {"Date", "2000-05-01"}, {"quoted", " spaced "}}));

  std::vector<std::pair<std::string, std::size_t>> sections;
  for (const auto& s : layout.sections) sections.emplace_back(s.name, s.line);
  EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::size_t>>{
                          {"Uniforms", 3}, {"uniformtypes", 6}, {"navy", 10}}));
}

}  // namespace
}  // namespace orvane::datafile
