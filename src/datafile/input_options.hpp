// The two options of every program that composes from the data file: which data file, and the
// folder its pictures are found in. Declared once so that each program says the same of them.
#pragma once

#include <string>

#include "text/option_table.hpp"

namespace orvane::datafile {

// --data FILE into `dataFile` and --root DIR into `root`; each left empty when not given.
text::OptionTable InputOptions(std::string& dataFile, std::string& root);

}  // namespace orvane::datafile
