/*
 * Shows Qt's save dialog for a request and returns the chosen path with an allowed extension on
 * it. The call blocks until the user answers, and cancelling gives no path.
 */
#include "presentation/utils/qt_save_file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "services/platform/qt_text.h"

namespace vp {

QString QtSaveFileDialog::filterFor(const SaveFileRequest& request) {
  if (request.allowedExtensions.empty()) return {};
  QStringList patterns;
  for (const auto& ext : request.allowedExtensions) patterns << QStringLiteral("*.") + qs(ext);
  // The first extension in capitals names the filter: "csv" and "txt" give "CSV (*.csv *.txt)".
  return qs(request.allowedExtensions.front()).toUpper() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QStringLiteral(")");
}

QString QtSaveFileDialog::withExtension(const QString& path, const SaveFileRequest& request) {
  if (request.allowedExtensions.empty()) return path;
  // Only the part after the last dot counts, in any case. With "csv" allowed, "a.CSV" stays as it
  // is, while "report.v2" has the suffix "v2" and becomes "report.v2.csv".
  const QString suffix = QFileInfo(path).suffix();
  for (const auto& ext : request.allowedExtensions)
    if (suffix.compare(qs(ext), Qt::CaseInsensitive) == 0) return path;
  return path + QLatin1Char('.') + qs(request.allowedExtensions.front());
}

std::optional<std::string> QtSaveFileDialog::chooseSavePath(const SaveFileRequest& request) {
  QWidget* parent = _parent ? _parent.data() : QApplication::activeWindow();
  // Only the file name of the suggestion is used, in the user's documents folder.
  const QString name = QFileInfo(qs(request.suggestedFileName)).fileName();
  const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
  const QString path = QFileDialog::getSaveFileName(parent, qs(request.title), start, filterFor(request));
  if (path.isEmpty()) return std::nullopt;
  return ss(withExtension(path, request));
}

}  // namespace vp
