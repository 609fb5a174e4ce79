// The layers of src/ include only downwards: the foundations know nothing of uniforms, Create
// Uniform nothing of the checker or the sheet, the core nothing of its front ends, and no front end
// another. Within the server, the HTTP adapter knows nothing of the site, and the site nothing of
// the operator's options, log and metrics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Higher layers may include lower ones and their own. A layer is a folder of src/, or a folder of
// one of those that has folders.
const std::map<std::string, int> kLayers = {
    {"text", 0},       {"files", 0},     {"datafile", 1}, {"imaging", 1}, {"compose", 2},
    {"check", 3},      {"sheet", 4},     {"app", 5},      {"cli", 5},     {"serve/http", 5},
    {"serve/site", 6}, {"serve/ops", 7}, {"serve", 8},
};

// The layer of a path relative to src/: "serve/http/x.hpp" is in serve/http, "serve/x.cpp" in
// serve, "text/x.hpp" in text.
std::string LayerOf(const fs::path& relative) {
  auto part = relative.begin();
  const std::string top = part->string();
  if (++part == relative.end() || std::next(part) == relative.end()) return top;
  return top + "/" + part->string();
}

// "folder/name.hpp" of every #include "..." in a file.
std::vector<std::string> Includes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  }
  return found;
}

// Whether a file of layer `from` may include the header "included": its own layer, one below, or
// a header from outside src/.
bool MayInclude(const std::string& from, const std::string& included) {
  const std::string target = LayerOf(included);
  const auto other = kLayers.find(target);
  return other == kLayers.end() || target == from || other->second < kLayers.at(from);
}

TEST(LayeringTest, ArrowsAgainstTheOrderAreRefused) {
  const struct {
    const char* from;
    const char* included;
    bool allowed;
  } cases[] = {
      {"compose", "datafile/uniform_data.hpp", true},
      {"compose", "check/data_check.hpp", false},
      {"check", "compose/outcome.hpp", true},
      {"sheet", "check/data_check.hpp", true},
      {"check", "sheet/contact_sheet.hpp", false},
      {"serve/site", "serve/http/reply.hpp", true},
      {"serve/http", "serve/site/routes.hpp", false},
      {"serve/site", "serve/ops/options.hpp", false},
      {"serve/ops", "serve/site/renderer.hpp", true},
      {"serve", "serve/ops/options.hpp", true},
      {"serve/http", "serve/http/answer.hpp", true},
      {"cli", "serve/http/answer.hpp", false},
      {"app", "cli/roster.hpp", false},
      {"text", "imaging/bitmap.hpp", false},
      {"compose", "jpeglib.h", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayInclude(c.from, c.included), c.allowed) << c.from << " including " << c.included;
  }
}

TEST(LayeringTest, EachLayerIncludesOnlyItselfAndLayersBelow) {
  const fs::path src = ORVANE_SOURCE_DIR "/src";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    const std::string layer = LayerOf(fs::relative(entry.path(), src));
    ASSERT_TRUE(kLayers.count(layer)) << "src/" << layer << " is not a known layer";
    ++files;
    for (const std::string& included : Includes(entry.path())) {
      EXPECT_TRUE(MayInclude(layer, included))
          << fs::relative(entry.path(), src) << " includes " << included;
    }
  }
  EXPECT_GT(files, 20u);
}

}  // namespace
