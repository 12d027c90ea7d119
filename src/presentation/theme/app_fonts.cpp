#include "presentation/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace vp {

namespace {
bool gTabular = false;
QString gFamily;
}  // namespace

QString loadAppFonts() {
  QString dir = qEnvironmentVariable("VORN_PLIX_FONT_DIR");
  if (dir.isEmpty()) dir = QStringLiteral(VP_FONT_DIR);
  bool geist = false;
  const QStringList files = QDir(dir).entryList({"*.ttf", "*.otf"}, QDir::Files);
  for (const QString& file : files) {
    int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(file));
    if (id < 0) continue;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (family == "Geist") geist = true;
      if (family == "Geist Tabular") gTabular = true;
    }
  }
  gFamily = geist ? QStringLiteral("Geist") : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  return gFamily;
}

QString tabularFontFamily() {
  if (gTabular) return QStringLiteral("Geist Tabular");
  return gFamily.isEmpty() ? QGuiApplication::font().family() : gFamily;
}

}  // namespace vp
