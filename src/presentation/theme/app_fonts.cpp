#include "presentation/theme/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace vp {

namespace {
bool gTabular = false;
QString gFamily;
}  // namespace

QStringList appFontDirs() {
  const QString chosen = qEnvironmentVariable("VORN_PLIX_FONT_DIR");
  if (!chosen.isEmpty()) return {chosen};
  // Beside the executable first, so a moved build (or an installed copy) keeps its faces.
  QStringList dirs;
  if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
  const QString compiled = QStringLiteral(VP_FONT_DIR);
  if (!dirs.contains(compiled)) dirs << compiled;
  return dirs;
}

AppFontLoad loadAppFontsFrom(const QStringList& dirs) {
  AppFontLoad result;
  for (const QString& path : dirs) {
    const QDir dir(path);
    bool geist = false, tabular = false;
    for (const QString& file : dir.entryList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name)) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
      if (id < 0) continue;  // not a font Qt can read
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        if (family == QStringLiteral("Geist")) geist = true;
        if (family == QStringLiteral("Geist Tabular")) tabular = true;
      }
    }
    if (!geist) continue;
    result.family = QStringLiteral("Geist");
    result.dir = path;
    result.tabular = tabular;
    return result;
  }
  result.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  qWarning("[Fonts] no readable Geist face in %s; using the system sans (%s)",
           qPrintable(dirs.join(QStringLiteral(", "))), qPrintable(result.family));
  return result;
}

QString loadAppFonts() {
  const AppFontLoad loaded = loadAppFontsFrom(appFontDirs());
  gFamily = loaded.family;
  gTabular = loaded.tabular;
  return gFamily;
}

QString tabularFontFamily() {
  if (gTabular) return QStringLiteral("Geist Tabular");
  return gFamily.isEmpty() ? QGuiApplication::font().family() : gFamily;
}

QFont tabularFont(QFont base) {
  base.setFamily(tabularFontFamily());
  return base;
}

}  // namespace vp
