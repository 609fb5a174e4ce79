/*
 * Ties each option to the caller's string that receives its value, so both strings must still
 * exist when the table is used.
 */
#include "datafile/input_options.hpp"

namespace orvane::datafile {

text::OptionTable InputOptions(std::string& dataFile, std::string& root) {
  return {
      {"--data", "FILE", "the data file (default: the data.ini beside this program)",
       text::KeepValue(dataFile)},
      {"--root", "DIR", "the folder the pictures are found in (default: the current one)",
       text::KeepValue(root)},
  };
}

}  // namespace orvane::datafile
