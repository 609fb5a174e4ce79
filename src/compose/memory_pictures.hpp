// The pictures of a run composed in memory: decoded through a shared PictureCache, never through
// scratch files. Used by the server and by roster batches.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "compose/picture_cache.hpp"
#include "compose/picture_source.hpp"

namespace orvane::compose {

// Where the data file's picture path `jpeg` is: against `root` when it is relative (the current
// folder when root is empty), as it stands when absolute.
std::string PictureFile(const std::string& root, const std::string& jpeg);

// One per run of Create Uniform.
class MemoryPictures : public PictureSource {
 public:
  // Relative picture paths resolve against `root` (the current folder when it is empty).
  MemoryPictures(PictureCache& cache, std::string root);

  imaging::Bitmap Uniform(const std::string& jpeg) override;
  const imaging::Bitmap& Rip(const std::string& jpeg) override;
  const imaging::Bitmap& Medal(const std::string& jpeg) override;

  // Every picture the run used, by the data file's path, with the version of its file.
  const std::map<std::string, files::FileVersion>& FilesUsed() const { return used_; }

 private:
  std::shared_ptr<const imaging::Bitmap> Fetch(const std::string& jpeg);

  PictureCache& cache_;
  std::string root_;
  std::shared_ptr<const imaging::Bitmap> rip_, medal_;
  std::map<std::string, files::FileVersion> used_;
};

}  // namespace orvane::compose
