// orvane-compose: the Create Uniform command and Save from the command line, for scripts. Its
// three forms and options are in its usage, made from the option table below (--help).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "check/check_run.hpp"
#include "cli/progress_line.hpp"
#include "cli/roster.hpp"
#include "cli/stop_text.hpp"
#include "compose/create_uniform.hpp"
#include "compose/failure_text.hpp"
#include "compose/memory_pictures.hpp"
#include "compose/save_uniform.hpp"
#include "datafile/data_file_path.hpp"
#include "datafile/input_options.hpp"
#include "files/posix_file.hpp"
#include "sheet/contact_sheet.hpp"
#include "text/option_table.hpp"

namespace {

// Exit codes.
constexpr int kDone = 0;
constexpr int kStopped = 1;  // a message about the inputs or the data file; problems found
constexpr int kFailed = 2;   // a failure: a picture, a number, a file
// The customary EX_USAGE of sysexits.h, for arguments that make no valid use of the program.
constexpr int kUsage = 64;

// Decoded pictures kept while composing: a roster keeps them across its rows.
constexpr std::size_t kCacheBytes = 64u << 20;

// An empty output, roster, outputDir or sheet counts as not given. The medals and showAll in
// `inputs` serve the contact sheet as well as the single uniform.
struct Options {
  orvane::compose::UniformInputs inputs;
  std::string output, data, roster, outputDir, root, sheet;
  bool check = false;
  bool help = false;
};

// What the arguments said, and whether the single uniform's two inputs were given.
struct Given {
  // Flags of their own, because an empty ID line or uniform name is still a given one; testing the
  // strings for emptiness would take it for a missing option.
  Options o;
  bool id = false, uniform = false;
};

// Each option once, taking its value into `g`.
orvane::text::OptionTable ComposeOptions(Given& g) {
  using orvane::text::KeepValue;
  using orvane::text::TurnOn;
  // The handlers hold references into `g`, so `g` must stay where it is for as long as the table
  // is used.
  orvane::text::OptionTable options = {
      {"--id", "TEXT", "the ID line: rank first, then the name",
       [&g](std::string_view v) {
         g.o.inputs.idLine = v;
         return g.id = true;
       }},
      {"--uniform", "NAME", "a uniform of the data file's [UniformTypes]",
       [&g](std::string_view v) {
         g.o.inputs.uniform = v;
         return g.uniform = true;
       }},
      {"--medals", "TEXT", "the medal list, such as \"[valor][svc]x2\"",
       KeepValue(g.o.inputs.medals)},
      {"--show-all", "", "draw each medal as many times as its count says",
       TurnOn(g.o.inputs.showAll)},
  };
  const orvane::text::OptionTable inputs = orvane::datafile::InputOptions(g.o.data, g.o.root);
  options.insert(options.end(), inputs.begin(), inputs.end());
  options.insert(
      options.end(),
      {
          {"--output", "FILE", "where to save; \".bmp\" is added when the path has no \".\"",
           KeepValue(g.o.output)},
          {"--check", "", "report every problem of the data file and its pictures",
           TurnOn(g.o.check)},
          {"--sheet", "FILE.html",
           "with --check: write the keeper's contact sheet, every uniform in every rank with "
           "--medals (default: the first three medals)",
           KeepValue(g.o.sheet)},
          {"--roster", "FILE.csv", "one uniform per row of id,uniform,medals,show_all",
           KeepValue(g.o.roster)},
          {"--output-dir", "DIR", "where the roster's uniforms are saved",
           KeepValue(g.o.outputDir)},
          orvane::text::HelpOption(g.o.help),
      });
  return options;
}

// Takes the same table the arguments are read with, so the list of options follows it by itself.
// The three forms are written out by hand and have to be kept in step with the tests in Parse.
std::string Usage(const orvane::text::OptionTable& options) {
  return orvane::text::Synopsis(
             "orvane-compose",
             {
                 {"--id", "--uniform", "[--medals]", "[--show-all]", "[--data]", "[--root]",
                  "--output"},
                 {"--check", "[--sheet [--medals] [--show-all]]", "[--data]", "[--root]"},
                 {"--roster", "--output-dir", "[--data]", "[--root]"},
             },
             options) +
         "\n" +
         orvane::text::Paragraph(
             "Composes a uniform as the Create Uniform button does and saves it as a BMP file. "
             "Pictures are found in the current folder unless --root names another, and "
             "composed in memory; the paths of the other options stay relative to the current "
             "folder. The data file is the data.ini beside this program unless --data names "
             "one.") +
         "\n" + orvane::text::OptionList(options);
}

std::optional<Given> ReadArguments(int argc, char** argv) {
  Given given;
  // Skips the program's name; with an argc of 0 the subspan starts at 0 and stays within the empty
  // span.
  const std::string problem = orvane::text::TakeArguments(
      ComposeOptions(given), std::span<char* const>(argv, argc).subspan(argc > 0));
  if (!problem.empty()) {
    std::fprintf(stderr, "orvane-compose: %s\n", problem.c_str());
    return std::nullopt;
  }
  return given;
}

// The options, once they make one of the program's three uses.
std::optional<Options> Parse(int argc, char** argv) {
  std::optional<Given> given = ReadArguments(argc, argv);
  if (!given) return std::nullopt;
  Options& o = given->o;
  const bool haveId = given->id, haveUniform = given->uniform;
  // Help is answered before the tests below, so it needs no complete set of options beside it.
  if (o.help) return o;
  // One option of a form is enough to choose it, so a lone --output is told which others it lacks.
  // --medals and --show-all do not count, because they go with --sheet too.
  const bool single = haveId || haveUniform || !o.output.empty();
  const bool roster = !o.roster.empty() || !o.outputDir.empty();
  if (!o.sheet.empty() && !o.check) {
    std::fprintf(stderr, "orvane-compose: --sheet goes with --check\n");
    return std::nullopt;
  }
  // Exactly one form must be chosen: no options at all add up to 0, and --id with --check to 2.
  if (int{single} + int{roster} + int{o.check} != 1) {
    std::fprintf(stderr,
                 "orvane-compose: give one of --id/--uniform/--output, --check or --roster\n");
    return std::nullopt;
  }
  if (single && (!haveId || !haveUniform || o.output.empty())) {
    std::fprintf(stderr, "orvane-compose: --id, --uniform and --output are required\n");
    return std::nullopt;
  }
  if (roster && (o.roster.empty() || o.outputDir.empty())) {
    std::fprintf(stderr, "orvane-compose: --roster needs --output-dir\n");
    return std::nullopt;
  }
  return o;
}

// All three forms get their data file through here, so the same --data means the same file to
// each.
std::string DataFile(const Options& o) {
  return orvane::datafile::DataFileToRead(o.data, "orvane-compose");
}

// In memory, as the roster does: the picture equals the window's, and no "temp" is needed.
int Compose(const Options& o) {
  // Declared before `pictures`, which is built on it, so that it is destroyed after it.
  orvane::compose::PictureCache cache(kCacheBytes);
  orvane::compose::MemoryPictures pictures(cache, o.root);
  const orvane::datafile::IniFile data(DataFile(o));
  const orvane::compose::Outcome outcome = orvane::compose::CreateUniform(o.inputs, pictures, data);
  // Nothing is saved unless the ending is Picture, and `outcome.picture` is read only past this
  // test. A failure exits with 2, any other ending with 1.
  if (outcome.ending != orvane::compose::Ending::Picture) {
    std::fprintf(stderr, "%s\n", orvane::cli::StopText(outcome).c_str());
    return outcome.ending == orvane::compose::Ending::Failure ? kFailed : kStopped;
  }
  // Prints the path SaveUniform returns instead of o.output, since ".bmp" may have been added to
  // it.
  const std::string saved = orvane::compose::SaveUniform(*outcome.picture, o.output);
  std::printf("Saved to: %s\n", saved.c_str());
  return kDone;
}

void WriteSheet(const std::string& path, const std::string& page) {
  orvane::files::PosixFile file = orvane::files::PosixFile::CreateForWriting(path);
  if (!file.IsOpen()) throw std::runtime_error("Cannot create file " + path);
  // A write error may not show until the file is closed, so both steps must succeed before the
  // caller reports the sheet as saved.
  if (!file.WriteAll(page.data(), page.size()) || !file.Close()) {
    throw std::runtime_error("Cannot write file " + path);
  }
}

// Without --sheet the callback stays empty. With it, the page is built from the data and the
// report handed to the callback, so sheet and report describe the same reading. What RunCheck
// returns becomes the exit code.
int Check(const Options& o) {
  orvane::check::AfterCheck sheet;
  if (!o.sheet.empty()) {
    sheet = [&o](const orvane::datafile::IniFile& data, const orvane::check::CheckReport& report) {
      WriteSheet(o.sheet, orvane::sheet::ContactSheet(data, o.root, report,
                                                      {o.inputs.medals, o.inputs.showAll}));
      std::printf("Saved to: %s\n", o.sheet.c_str());
    };
  }
  return orvane::check::RunCheck(DataFile(o), o.root, stdout, sheet);
}

// Saves a uniform for each row that succeeds and counts the others. Errors that concern the whole
// run, such as a roster that cannot be opened, are thrown to main instead.
int Roster(const Options& o) {
  std::ifstream in(o.roster, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + o.roster);
  const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Comes after the roster has been read, so a wrong roster path leaves no new folder behind. A
  // folder that already exists is no error.
  std::filesystem::create_directories(o.outputDir);

  orvane::cli::ProgressLine progress(orvane::cli::ProgressLine::StandardErrorIfTerminal());
  orvane::cli::RosterReporter report;
  report.saved = [&](std::size_t row, const std::string& name) {
    // The progress line is cleared before a message is printed, or the two would run together on a
    // terminal.
    progress.Clear();
    std::printf("row %zu: Saved to: %s\n", row, name.c_str());
    // stdout is buffered when it goes to a pipe or file, while stderr is not; flushing keeps saved
    // and failed rows in order when both go to one place.
    std::fflush(stdout);
  };
  report.failed = [&](std::size_t row, const std::string& message) {
    progress.Clear();
    std::fprintf(stderr, "row %zu: %s\n", row, message.c_str());
  };
  report.progress = [&](std::size_t done, std::size_t total) { progress.Show(done, total); };
  orvane::compose::PictureCache pictures(kCacheBytes);
  const orvane::cli::RosterResult result =
      orvane::cli::RunRoster(csv, o.outputDir, DataFile(o), pictures, report, o.root);
  progress.Clear();
  std::printf("%zu saved, %zu failed\n", result.saved, result.failed);
  // One failed row is enough for exit code 1, even when the others were saved; 2 is left for an
  // error that ends the run.
  return result.failed == 0 ? kDone : kStopped;
}

}  // namespace

// Parse has already printed what is wrong when it returns nothing; the usage then follows on
// stderr with exit code 64. Asked for with --help, it goes to stdout with 0.
int main(int argc, char** argv) {
  std::optional<Options> options = Parse(argc, argv);
  if (!options || options->help) {
    // The table needs somewhere to put values, though here it just supplies the text of the usage.
    Given unused;
    std::fputs(Usage(ComposeOptions(unused)).c_str(), options ? stdout : stderr);
    return options ? kDone : kUsage;
  }
  try {
    // Goes ahead of the folder test because CheckDataFile throws the same "Cannot open folder"
    // message for a wrong root.
    if (options->check) return Check(*options);
    if (!options->root.empty() && !std::filesystem::is_directory(options->root)) {
      throw std::runtime_error("Cannot open folder " + options->root);
    }
    if (!options->roster.empty()) return Roster(*options);
    // Parse let exactly one form through, so what remains here is the single uniform with its ID,
    // uniform and output all given.
    return Compose(*options);
  } catch (...) {
    // Whatever is thrown above ends here as one line on stderr and exit code 2. The exception has
    // to be fetched inside the handler, where it is still the current one.
    const std::string text = orvane::compose::FailureText(std::current_exception());
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  return kFailed;
}
