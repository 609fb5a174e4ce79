// The Create Uniform command: checks the inputs, looks the uniform up in the data file and draws
// the uniform, its rip and its medals.
#pragma once

#include <string>

#include "composition/picture_source.hpp"
#include "composition/uniform_window.hpp"
#include "datafile/ini_file.hpp"
#include "imaging/JpgToBmp.hpp"

namespace orvane::composition {

// Input and data-file problems are shown through the window and end the run; every other failure
// (a picture that cannot be made, a number that does not convert) is thrown, and leaves on show
// what had been drawn.
void CreateUniform(UniformWindow& window, PictureSource& pictures, const datafile::IniFile& data);

// The desktop programs' form: pictures through the scratch files of "temp/" with `converter`, and
// the data file read afresh from `dataFilePath`.
void CreateUniform(UniformWindow& window, imaging::TJpegToBmp& converter,
                   const std::string& dataFilePath);

}  // namespace orvane::composition
