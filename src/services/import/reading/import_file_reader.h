#pragma once
// Reads a picked statement file. Nothing here throws or logs: any failure (no path, a
// missing file, a folder, no read permission) gives none and the caller shows its message.
#include <optional>
#include <string>

namespace vp {

// All bytes of the file.
std::optional<std::string> readImportFileBytes(const std::string& path);
// The bytes decoded to UTF-8 by decodeImportFile; none when they cannot be read.
std::optional<std::string> readImportFileContent(const std::string& path);

}  // namespace vp
