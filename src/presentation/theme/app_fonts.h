#pragma once
#include <QString>

namespace vp {

// Loads the Geist faces from the build's font folder (or $VORN_PLIX_FONT_DIR) into the
// application font database. Returns the family now in use: "Geist", or the system
// sans when the files are missing.
QString loadAppFonts();
// "Geist Tabular" when the tabular-figures face was made at set-up, else the app family.
QString tabularFontFamily();

}  // namespace vp
