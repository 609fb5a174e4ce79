#pragma once

#include <string>

namespace orvane::datafile {

// The folder of the running executable with its trailing separator, followed by "/data.ini".
// Empty folder part when the executable's path cannot be found.
std::string DataFilePath();

}  // namespace orvane::datafile
