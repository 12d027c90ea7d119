#pragma once
// Reads a picked statement file. Nothing here logs; any failure (no path, a missing file,
// a folder, no read permission) gives none and the caller shows its message. A file larger
// than kMaxImportFileBytes throws ImportFileTooLargeError before it is read: its text and
// what an importer builds of it would not fit in memory.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vp {

inline constexpr uint64_t kMaxImportFileBytes = uint64_t{256} << 20;

// what(): "This file is too large to import: the limit is 256 MB."
struct ImportFileTooLargeError : std::runtime_error {
  ImportFileTooLargeError();
};

// All bytes of the file.
std::optional<std::string> readImportFileBytes(const std::string& path);
// The bytes decoded to UTF-8 by decodeImportFile; none when they cannot be read.
std::optional<std::string> readImportFileContent(const std::string& path);

}  // namespace vp
