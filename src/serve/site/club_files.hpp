// The files of a club as a server reads them: the data file, read again when it changes, with the
// names the web gives its uniforms, and its pictures, decoded once for each version of their file.
// Shared by the answers made from them. A version of the data file with which no uniform composes
// is not taken: the last good one is served meanwhile, and standard error says why.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>

#include "compose/picture_cache.hpp"
#include "datafile/data_file_cache.hpp"
#include "serve/site/data_acceptance.hpp"
#include "serve/site/uniform_names.hpp"

namespace orvane::serve {

struct ClubFiles {
  // Relative picture paths resolve against `root`; at most `cacheBytes` of decoded pictures.
  ClubFiles(std::string dataFile, std::string pictureRoot, std::size_t cacheBytes)
      : data(
            std::move(dataFile),
            [pictureRoot](const datafile::IniFile& file) {
              return WhyNoUniformComposes(file, pictureRoot);
            },
            [](const std::string& line) { std::cerr << "orvane-serve: " << line << std::endl; }),
        root(std::move(pictureRoot)),
        pictures(cacheBytes) {}

  datafile::DataFileCache data;
  UniformNames uniformNames;
  const std::string root;
  compose::PictureCache pictures;
};

}  // namespace orvane::serve
