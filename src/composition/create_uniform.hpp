// The Create Uniform command: checks the inputs, looks the uniform up in the data file, converts
// its pictures to scratch BMP files and draws the uniform, its rip and its medals.
#pragma once

#include <string>

#include "composition/uniform_window.hpp"
#include "imaging/JpgToBmp.hpp"

namespace orvane::composition {

// Scratch files, relative to the current folder, whose "temp" folder must already exist.
inline constexpr const char* kUniformScratch = "temp/uniform.bmp";
inline constexpr const char* kRipScratch = "temp/rip.bmp";
inline constexpr const char* kMedalScratch = "temp/medal.bmp";

// Input and data-file problems are shown through the window and end the run; every other failure
// (a picture that cannot be converted or loaded, a number that does not convert) is thrown, and
// leaves on show what had been drawn.
void CreateUniform(UniformWindow& window, imaging::TJpegToBmp& converter,
                   const std::string& dataFilePath);

}  // namespace orvane::composition
