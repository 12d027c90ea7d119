#pragma once
// Turns the bytes of a picked statement file into UTF-8 text.
#include <string>

namespace vp {

// UTF-16 LE or BE when the file starts with FF FE or FE FF and the sample looks like
// UTF-16 (many zero bytes); otherwise strict UTF-8 (a BOM stays as U+FEFF), else
// Windows-1252 (Latin-1 with the letters 1252 puts in 0x80-0x9F). Never fails.
// Taken by value so that valid UTF-8, the common case, is returned without a copy.
std::string decodeImportFile(std::string bytes);

}  // namespace vp
