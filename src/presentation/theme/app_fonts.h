#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

namespace vp {

// The folders searched for the Geist files, first match wins: $VORN_PLIX_FONT_DIR when
// set, else "fonts" beside the executable, then the folder compiled in at build time.
QStringList appFontDirs();
struct AppFontLoad {
  QString family;   // "Geist", or the system sans
  QString dir;      // the folder the faces came from; empty for the system sans
  bool tabular = false;
};

// Adds the fonts of the first folder of `dirs` that holds a readable Geist face to the
// application font database; unreadable files are skipped. Logs one line when none has.
AppFontLoad loadAppFontsFrom(const QStringList& dirs);
// Loads the Geist faces from the first of appFontDirs() that holds a readable Geist face
// into the application font database. Returns the family now in use: "Geist", or the
// system sans when no folder has one (one log line says so).
QString loadAppFonts();
// "Geist Tabular" when the tabular-figures face was made at set-up, else the app family.
QString tabularFontFamily();
// `base` in the tabular face: for digits that line up (pickers, day grids, number columns).
QFont tabularFont(QFont base);

}  // namespace vp
