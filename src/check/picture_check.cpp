/*
 * Decodes the pictures a data file names and puts what went wrong into one line of text. Check
 * looks a path up among the remembered verdicts and has Verdict open and decode the file when it
 * is new. For a file that does not open, Verdict looks for one the keeper may have meant: first
 * SameNameInOtherCase, then OtherExtension, which itself falls back on SameNameInOtherCase. The
 * decoder and the bitmap are shared by all decodes, so a verdict copies the size out.
 */
#include "check/picture_check.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "check/shown_text.hpp"
#include "compose/memory_pictures.hpp"
#include "files/posix_file.hpp"
#include "text/text.hpp"

namespace orvane::check {

namespace fs = std::filesystem;

// The key is the path as written, so two spellings of one file are decoded separately. The
// reference stays valid while further paths are added, because a std::map does not move its
// entries.
const PictureVerdict& PictureChecker::Check(const std::string& path) {
  const auto known = verdicts_.find(path);
  if (known != verdicts_.end()) return known->second;
  return verdicts_[path] = Verdict(path);
}

// The paths come in the map's sorted order, not in the order they were checked.
std::vector<std::string> PictureChecker::Checked() const {
  std::vector<std::string> paths;
  for (const auto& [path, verdict] : verdicts_) paths.push_back(path);
  return paths;
}

PictureVerdict PictureChecker::Verdict(const std::string& rawPath) {
  // The raw path opens the file; the escaped one is for messages alone, since escaping can change
  // the name.
  const files::PosixFile file =
      files::PosixFile::OpenForReading(compose::PictureFile(root_, rawPath));
  const std::string path = Shown(rawPath);
  if (!file.IsOpen()) {
    const std::string other = SameNameInOtherCase(root_, rawPath);
    const std::string extension = other.empty() ? OtherExtension(root_, rawPath) : "";
    return {"picture " + path + " is missing or cannot be opened" +
            (!other.empty()       ? "; " + Shown(other) + " differs only in letter case"
             : !extension.empty() ? "; " + Shown(extension) + " differs only in its extension"
                                  : "")};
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

// Tries the other JPEG extensions in the order of kJpeg, first exactly, then in any letter case:
// for "rip.jpg" it finds "rip.jpeg" before "Rip.JPEG".
std::string OtherExtension(const std::string& root, const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A "/" after the last dot means that the dot belongs to a folder, as in "v1.2/rip", and the
  // name has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  const std::string extension = text::LowerCase(path.substr(dot));
  const std::string stem = path.substr(0, dot);
  constexpr const char* kJpeg[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
  if (std::find(std::begin(kJpeg), std::end(kJpeg), extension) == std::end(kJpeg)) return "";
  for (const char* other : kJpeg) {
    if (extension == other) continue;
    const std::string candidate = stem + other;
    std::error_code error;
    if (fs::is_regular_file(fs::path(root.empty() ? "." : root) / candidate, error)) {
      return candidate;
    }
    const std::string cased = SameNameInOtherCase(root, candidate);
    if (!cased.empty()) return cased;
  }
  return "";
}

// Walks the path one part at a time: `found` is the real place on disk, root included, while
// `written` collects the same parts without the root, as the data file would name them.
std::string SameNameInOtherCase(const std::string& root, const std::string& path) {
  if (path.empty()) return "";
  fs::path found = path.front() == '/' ? fs::path("/") : fs::path(root.empty() ? "." : root);
  std::string written = path.front() == '/' ? "/" : "";
  bool differs = false;
  for (const fs::path& part : fs::path(path).relative_path()) {
    const std::string name = part.string();
    std::error_code error;
    // A part that exists as written is kept, so a folder is listed just where the exact name
    // fails.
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
  // A path that exists exactly as written gives "", as nothing differs; so does one that ends at a
  // folder.
  return differs && fs::is_regular_file(found, error) ? written : "";
}

}  // namespace orvane::check
