#include "services/platform/url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace vp {

bool QtUrlLauncher::openUrl(const std::string& address) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

}  // namespace vp
