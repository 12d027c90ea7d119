/*
 * Shows Qt's open dialog for a request, for one file or for several. Both calls block until the
 * user answers; a cancelled dialog gives no path or an empty list.
 */
#include "presentation/utils/qt_open_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "services/platform/qt_text.h"

namespace vp {

QString QtOpenFileDialog::filterFor(const OpenFileRequest& request) {
  if (request.allowedExtensions.empty()) return {};
  QStringList patterns;
  // Extensions are expected without their dot: "png" becomes "*.png".
  for (const auto& ext : request.allowedExtensions) patterns << QStringLiteral("*.") + qs(ext);
  const QString name = request.filterName.empty() ? QStringLiteral("Files") : qs(request.filterName);
  return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

std::optional<std::string> QtOpenFileDialog::chooseOpenPath(const OpenFileRequest& request) {
  // The QPointer turns null if the given window is destroyed, so the active window takes its
  // place; that may be null too, which leaves the dialog without a parent.
  QWidget* parent = _parent ? _parent.data() : QApplication::activeWindow();
  const QString path = QFileDialog::getOpenFileName(parent, qs(request.title), QString(), filterFor(request));
  if (path.isEmpty()) return std::nullopt;
  return ss(path);
}

std::vector<std::string> QtOpenFileDialog::chooseOpenPaths(const OpenFileRequest& request) {
  QWidget* parent = _parent ? _parent.data() : QApplication::activeWindow();
  const QStringList paths = QFileDialog::getOpenFileNames(parent, qs(request.title), QString(), filterFor(request));
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(ss(p));
  return out;
}

}  // namespace vp
