// The files of a club as a server reads them: the data file, read again when it changes, and its
// pictures, decoded once for each version of their file. Shared by the answers made from them.
#pragma once

#include <cstddef>
#include <string>

#include "compose/picture_cache.hpp"
#include "datafile/data_file_cache.hpp"

namespace orvane::serve {

struct ClubFiles {
  // Relative picture paths resolve against `root`; at most `cacheBytes` of decoded pictures.
  ClubFiles(std::string dataFile, std::string pictureRoot, std::size_t cacheBytes)
      : data(std::move(dataFile)), root(std::move(pictureRoot)), pictures(cacheBytes) {}

  datafile::DataFileCache data;
  const std::string root;
  compose::PictureCache pictures;
};

}  // namespace orvane::serve
