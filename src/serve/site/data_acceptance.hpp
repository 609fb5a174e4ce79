// Whether a version of the data file is fit to serve: some uniform of it composes. Weighed once for
// each version the server reads, cheaply: from the data file and the headers of the pictures.
#pragma once

#include <string>

#include "datafile/ini_file.hpp"

namespace orvane::serve {

// Empty when a uniform of `data` composes: its first rank, without medals, is found in the data
// file, and its picture, relative to `root`, starts as a JPEG whose size reads. Otherwise why none
// does, as the first uniform that fails tells it.
std::string WhyNoUniformComposes(const datafile::IniFile& data, const std::string& root);

}  // namespace orvane::serve
