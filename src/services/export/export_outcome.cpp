#include "services/export/export_outcome.h"

#include <QSaveFile>

#include "domain/utils/log.h"
#include "services/platform/qt_text.h"

namespace vp {

ExportOutcome saveCsvText(SaveFileDialog& dialog, const std::string& title, const std::string& suggestedName,
                          const std::string& text, const std::string& successMessage) {
  return saveFileBytes(dialog, title, suggestedName, "csv", text, successMessage);
}

ExportOutcome saveFileBytes(SaveFileDialog& dialog, const std::string& title, const std::string& suggestedName,
                            const std::string& extension, const std::string& text, const std::string& successMessage) {
  ExportOutcome out;
  try {
    auto path = dialog.chooseSavePath({title, suggestedName, {extension}});
    if (!path) return out;
    QSaveFile file(qs(*path));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(ss(file.errorString()));
    const auto written = file.write(text.data(), static_cast<qint64>(text.size()));
    if (written != static_cast<qint64>(text.size())) throw std::runtime_error(ss(file.errorString()));
    if (!file.commit()) throw std::runtime_error(ss(file.errorString()));
    out.kind = ExportOutcome::Kind::exported;
    out.message = successMessage;
    out.path = *path;
  } catch (const std::exception& e) {
    debugLog("Export", std::string("failed: ") + e.what());
    out.kind = ExportOutcome::Kind::failed;
    out.message = std::string("Export failed: ") + e.what();
  }
  return out;
}

}  // namespace vp
