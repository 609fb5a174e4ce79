// The file name of a uniform, made from its ID line: the roster saves each uniform under it, and
// the server names its downloads so.
#pragma once

#include <string>

namespace orvane::compose {

// In UTF-8: ASCII letters, digits, '-' and '_' and beyond ASCII every character but spaces,
// control and invisible ones (so the letters and digits of any script) are kept; each run of
// anything else (separators, spaces, dots, bytes that are not UTF-8) becomes one '_', though never
// at the start or the end. Never empty ("uniform" when nothing is kept), at most 200 bytes; no
// extension.
std::string UniformFileName(const std::string& idLine);

}  // namespace orvane::compose
