/*
 * Chooses both root folders anew on each call, from the environment override if it has text and
 * otherwise from Qt's standard locations; neither function creates the folder.
 */
#include "services/platform/app_dirs.h"

#include <QStandardPaths>

#include <cstdlib>

namespace vp {

namespace {
std::filesystem::path overrideRoot() {
  const char* home = std::getenv("VORN_PLIX_HOME");
  // An empty value counts as unset, whereas `/tmp/t` leads to `/tmp/t/support` and
  // `/tmp/t/documents`.
  if (home && *home) return std::filesystem::path(home);
  return {};
}
}  // namespace

std::filesystem::path appSupportRoot() {
  if (auto root = overrideRoot(); !root.empty()) return root / "support";
  // GenericDataLocation, not AppDataLocation: the data folder name is added by AppPaths.
  return std::filesystem::path(
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
}

std::filesystem::path documentsRoot() {
  if (auto root = overrideRoot(); !root.empty()) return root / "documents";
  return std::filesystem::path(
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
}

}  // namespace vp
