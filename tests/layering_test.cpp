// The layers of src/ include only downwards: the foundations know nothing of uniforms, the core
// nothing of its front ends, and no front end another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Higher layers may include lower ones and their own.
const std::map<std::string, int> kLayers = {
    {"text", 0},        {"files", 0}, {"datafile", 1}, {"imaging", 1},
    {"composition", 2}, {"app", 3},   {"cli", 3},      {"serve", 3},
};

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

TEST(LayeringTest, EachLayerIncludesOnlyItselfAndLayersBelow) {
  const fs::path src = ORVANE_SOURCE_DIR "/src";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    const std::string layer = fs::relative(entry.path(), src).begin()->string();
    ASSERT_TRUE(kLayers.count(layer)) << "src/" << layer << " is not a known layer";
    ++files;
    for (const std::string& included : Includes(entry.path())) {
      const std::string target = included.substr(0, included.find('/'));
      const auto other = kLayers.find(target);
      if (other == kLayers.end() || target == layer) continue;  // outside src, or its own layer
      EXPECT_LT(other->second, kLayers.at(layer))
          << fs::relative(entry.path(), src) << " includes " << included;
    }
  }
  EXPECT_GT(files, 20u);
}

}  // namespace
