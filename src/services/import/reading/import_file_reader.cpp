/*
 * Reads a file whole through Qt, in pieces of 64 KiB, and optionally decodes it to UTF-8. A path
 * that cannot be read gives nullopt, an oversized file throws, and an empty file gives an empty
 * string, so callers can tell the three apart.
 */
#include "services/import/reading/import_file_reader.h"

#include <QFile>
#include <QFileInfo>

#include "services/import/reading/import_file_decoder.h"

namespace vp {

ImportFileTooLargeError::ImportFileTooLargeError()
    : std::runtime_error("This file is too large to import: the limit is " +
                         std::to_string(kMaxImportFileBytes >> 20) + " MB.") {}

std::optional<std::string> readImportFileBytes(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isDir()) return std::nullopt;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::string bytes;
  const qint64 size = file.size();
  // Refuses by the reported size before any memory is reserved or read.
  if (size > 0 && static_cast<uint64_t>(size) > kMaxImportFileBytes) throw ImportFileTooLargeError();
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    const qint64 n = file.read(buffer, sizeof buffer);
    // A failed read discards the bytes gathered so far, so a partial file is never returned.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // A file that grows while it is read, or a device that reports no size.
    if (bytes.size() + static_cast<size_t>(n) > kMaxImportFileBytes) throw ImportFileTooLargeError();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::optional<std::string> readImportFileContent(const std::string& path) {
  auto bytes = readImportFileBytes(path);
  if (!bytes) return std::nullopt;
  // Moving hands the buffer to the by-value parameter, avoiding a second copy of the file.
  return decodeImportFile(std::move(*bytes));
}

}  // namespace vp
