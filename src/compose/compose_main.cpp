// orvane-compose: the Create Uniform command and Save from the command line, for scripts.
//
//   orvane-compose --id TEXT --uniform NAME [--medals TEXT] [--show-all] [--data FILE]
//                  --output FILE
//
// Exit codes: 0 saved; 1 the command stopped with a message about the inputs or the data file;
// 2 a failure (a picture, a number, a file); 64 a usage error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "composition/create_uniform.hpp"
#include "composition/failure_text.hpp"
#include "composition/save_uniform.hpp"
#include "datafile/data_file_path.hpp"

namespace {

// Calling scripts tell the endings apart by these numbers, so changing one breaks them.
constexpr int kSaved = 0;
constexpr int kStopped = 1;
constexpr int kFailed = 2;
constexpr int kUsage = 64;

constexpr const char* kUsageText =
    "usage: orvane-compose --id TEXT --uniform NAME [--medals TEXT] [--show-all]\n"
    "                      [--data FILE] --output FILE\n"
    "\n"
    "Composes a uniform as the Create Uniform button does and saves it as a BMP file.\n"
    "Pictures and the \"temp\" folder are found in the current folder; the data file is the\n"
    "data.ini beside this program unless --data names one.\n"
    "\n"
    "  --id TEXT        the ID line: rank first, then the name\n"
    "  --uniform NAME   a uniform of the data file's [UniformTypes]\n"
    "  --medals TEXT    the medal list, such as \"[valor][svc]x2\"\n"
    "  --show-all       draw each medal as many times as its count says\n"
    "  --data FILE      the data file to read\n"
    "  --output FILE    where to save; \".bmp\" is added when the path has no \".\"\n"
    "  --help           show this text\n";

// ConsoleWindow keeps a reference to this, so it has to outlive the window. An empty `data`
// selects the default data file.
struct Options {
  std::string id, uniform, medals, output, data;
  bool showAll = false;
  bool help = false;
};

// Parses the arguments; nothing when they are not usable.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  // These record that an option was given, not that its value has text: --id "" passes the check
  // below, and the empty ID line goes on to the command.
  bool haveId = false, haveUniform = false, haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like, so "--id --medals" makes "--medals" the ID
    // line. Moving i here keeps the loop from reading the value as an option. When an option is
    // repeated, the last value stands.
    const auto value = [&](std::string& into, bool* seen = nullptr) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      if (seen) *seen = true;
      return true;
    };
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--show-all") {
      o.showAll = true;
    } else if (arg == "--id") {
      ok = value(o.id, &haveId);
    } else if (arg == "--uniform") {
      ok = value(o.uniform, &haveUniform);
    } else if (arg == "--medals") {
      ok = value(o.medals);
    } else if (arg == "--data") {
      ok = value(o.data);
    } else if (arg == "--output") {
      ok = value(o.output, &haveOutput);
    } else {
      std::fprintf(stderr, "orvane-compose: unknown argument '%s'\n", arg.c_str());
      return std::nullopt;
    }
    // False only when the option was the last argument and nothing followed it.
    if (!ok) {
      std::fprintf(stderr, "orvane-compose: %s needs a value\n", arg.c_str());
      return std::nullopt;
    }
  }
  // Help comes before the check for required options, so --help works alone. The loop has read the
  // whole line by then, so an unknown argument beside --help is still a usage error.
  if (o.help) return o;
  if (!haveId || !haveUniform || !haveOutput) {
    std::fprintf(stderr, "orvane-compose: --id, --uniform and --output are required\n");
    return std::nullopt;
  }
  return o;
}

// Messages go to standard error, one line each.
std::string OneLineEach(std::string text) {
  // Each replacement shortens the text by one byte, so the loop ends. The search starts over each
  // time, which brings "\r\r\n" down to a single "\n" as well.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

// The window of a run without a screen: the inputs come from the options, messages are printed.
class ConsoleWindow : public orvane::composition::UniformWindow {
 public:
  explicit ConsoleWindow(const Options& o) : options_(o) {}

  // Compose reads both flags after the command returns: either message method sets `stopped`, and
  // EnableSave sets `complete`.
  bool stopped = false;
  bool complete = false;

  std::string IdLine() const override { return options_.id; }
  std::string UniformName() const override { return options_.uniform; }
  std::string MedalList() const override { return options_.medals; }
  bool ShowAllMedals() const override { return options_.showAll; }
  // The window owns the bitmap and Picture() lends it out, so changes made through that reference
  // are in what Compose saves.
  void ShowPicture(orvane::imaging::Bitmap p) override { picture_ = std::move(p); }
  orvane::imaging::Bitmap& Picture() override { return picture_; }
  void PictureChanged() override {}
  void EnableSave() override { complete = true; }
  void ShowErrorDialog(const std::string& m) override { Stop(m); }
  void ShowPlainMessage(const std::string& m) override { Stop(m); }

 private:
  void Stop(const std::string& m) {
    std::fprintf(stderr, "%s\n", OneLineEach(m).c_str());
    stopped = true;
  }
  const Options& options_;
  orvane::imaging::Bitmap picture_;
};

// Runs the command against the window, then judges the run by the window's flags. Exceptions are
// left to main, which reports them as kFailed.
int Compose(const Options& o) {
  ConsoleWindow window(o);
  orvane::imaging::TJpegToBmp converter;
  orvane::composition::CreateUniform(window, converter,
                                     o.data.empty() ? orvane::datafile::DataFilePath() : o.data);
  // Both flags are needed: a message prevents saving even if EnableSave was called, and a run that
  // gave neither signal is not saved either.
  if (window.stopped || !window.complete) return kStopped;
  const std::string saved = orvane::composition::SaveUniform(window.Picture(), o.output);
  // Prints the path SaveUniform returned, which can differ from o.output by an added ".bmp".
  std::printf("Saved to: %s\n", saved.c_str());
  return kSaved;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  // Help that was asked for goes to standard output with a success code; after a usage error the
  // same text goes to standard error.
  if (options->help) {
    std::fputs(kUsageText, stdout);
    return kSaved;
  }
  try {
    return Compose(*options);
  } catch (...) {
    // current_exception holds the exception only while it is being handled, so the text is made
    // inside the handler.
    const std::string text = orvane::composition::FailureText(std::current_exception());
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  // Reached only through the handler, since Compose returns from the try block.
  return kFailed;
}
