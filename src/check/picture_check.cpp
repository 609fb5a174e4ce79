#include "check/picture_check.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "compose/memory_pictures.hpp"
#include "files/posix_file.hpp"
#include "text/text.hpp"

namespace orvane::check {

namespace fs = std::filesystem;

const PictureVerdict& PictureChecker::Check(const std::string& path) {
  const auto known = verdicts_.find(path);
  if (known != verdicts_.end()) return known->second;
  return verdicts_[path] = Verdict(path);
}

std::vector<std::string> PictureChecker::Checked() const {
  std::vector<std::string> paths;
  for (const auto& [path, verdict] : verdicts_) paths.push_back(path);
  return paths;
}

PictureVerdict PictureChecker::Verdict(const std::string& path) {
  const files::PosixFile file = files::PosixFile::OpenForReading(compose::PictureFile(root_, path));
  if (!file.IsOpen()) {
    const std::string other = SameNameInOtherCase(root_, path);
    return {"picture " + path + " is missing or cannot be opened" +
            (other.empty() ? "" : "; " + other + " differs only in letter case")};
  }
  try {
    decoder_.Decode(file, path, bitmap_);
  } catch (const imaging::JpegError& e) {
    if (e.NotJpeg()) return {"picture " + path + " is not a JPEG file"};
    return {"picture " + path + (e.Unsupported() ? " is unsupported (" : " is damaged (") +
            e.what() + ": " + e.LibraryMessage() + ")"};
  } catch (const std::length_error&) {
    return {"picture " + path + " is too large"};
  } catch (const std::runtime_error& e) {
    return {e.what()};  // over the picture or scan limit: the message names the file
  }
  PictureVerdict verdict{"", bitmap_.Width(), bitmap_.Height()};
  // libjpeg decodes what it can of a cut or corrupt file; the rest comes out grey.
  if (decoder_.Warnings() > 0) {
    verdict.problem = "picture " + path + " is damaged (" + decoder_.FirstWarning() +
                      "): members would see part of it grey";
  }
  return verdict;
}

std::string SameNameInOtherCase(const std::string& root, const std::string& path) {
  if (path.empty()) return "";
  fs::path found = path.front() == '/' ? fs::path("/") : fs::path(root.empty() ? "." : root);
  std::string written = path.front() == '/' ? "/" : "";
  bool differs = false;
  for (const fs::path& part : fs::path(path).relative_path()) {
    const std::string name = part.string();
    std::error_code error;
    if (name.empty() || name == "." || name == ".." || fs::exists(found / name, error)) {
      found /= name;
    } else {
      std::string match;
      for (fs::directory_iterator it(found, error), end; !error && it != end; it.increment(error)) {
        const std::string other = it->path().filename().string();
        if (text::SameText(other, name)) {
          match = other;
          break;
        }
      }
      if (match.empty()) return "";
      found /= match;
      differs = true;
    }
    written += (written.empty() || written.back() == '/' ? "" : "/") + found.filename().string();
  }
  std::error_code error;
  return differs && fs::is_regular_file(found, error) ? written : "";
}

}  // namespace orvane::check
