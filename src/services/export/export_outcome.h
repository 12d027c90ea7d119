#pragma once
// What an export tells the user: the snack-bar text and its kind. The screen shows
// it only while it is still mounted.
#include <cstdint>
#include <optional>
#include <string>

#include "services/export/save_file_dialog.h"

namespace vp {

struct ExportOutcome {
  enum class Kind {
    cancelled,       // the dialog was cancelled: nothing written, nothing shown
    nothingToExport, // a plain notice, nothing written
    exported,        // green snack bar
    failed,          // red snack bar
  };
  Kind kind = Kind::cancelled;
  std::string message;              // empty when cancelled
  std::optional<std::string> path;  // the file written (exported only)

  static constexpr uint32_t successColor = 0xFF4D9C76;
  static constexpr uint32_t errorColor = 0xFFF06666;
  static constexpr int successDurationMs = 4000;

  bool showsSnackBar() const { return kind != Kind::cancelled; }
  bool operator==(const ExportOutcome&) const = default;
};

// Asks for a path with a single "csv" extension and writes `text` there as UTF-8,
// replacing any file. Errors of the dialog and of the write become "Export failed: "
// followed by their text; a partial file is never left behind by a failed write.
ExportOutcome saveCsvText(SaveFileDialog& dialog, const std::string& title, const std::string& suggestedName,
                          const std::string& text, const std::string& successMessage);

// The same for ready bytes (a PNG): one allowed extension, replaced atomically, success only
// once the file is committed.
ExportOutcome saveFileBytes(SaveFileDialog& dialog, const std::string& title, const std::string& suggestedName,
                            const std::string& extension, const std::string& bytes, const std::string& successMessage);

}  // namespace vp
