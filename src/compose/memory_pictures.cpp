/*
 * Serves a run's pictures from the shared cache and notes the version of each file as it is
 * fetched. Rip and Medal keep a shared pointer to what they return, so the picture stays alive
 * even if the cache drops it.
 */
#include "compose/memory_pictures.hpp"

namespace orvane::compose {

std::string PictureFile(const std::string& root, const std::string& jpeg) {
  const bool relative = jpeg.empty() || jpeg.front() != '/';
  return relative && !root.empty() ? root + "/" + jpeg : jpeg;
}

MemoryPictures::MemoryPictures(PictureCache& cache, std::string root)
    : cache_(cache), root_(std::move(root)) {}

std::shared_ptr<const imaging::Bitmap> MemoryPictures::Fetch(const std::string& jpeg) {
  PictureCache::Picture picture = cache_.Get(jpeg, PictureFile(root_, jpeg));
  // Recorded only once Get has returned, so a picture that failed is absent; a path fetched again
  // takes the later version.
  used_.insert_or_assign(jpeg, files::FileVersion{picture.stamp, picture.digest});
  return std::move(picture.bitmap);
}

imaging::Bitmap MemoryPictures::Uniform(const std::string& jpeg) {
  return *Fetch(jpeg);  // a copy: the uniform is drawn on
}

const imaging::Bitmap& MemoryPictures::Rip(const std::string& jpeg) {
  rip_ = Fetch(jpeg);
  return *rip_;
}

const imaging::Bitmap& MemoryPictures::Medal(const std::string& jpeg) {
  medal_ = Fetch(jpeg);
  return *medal_;
}

}  // namespace orvane::compose
