#pragma once
// Material icon glyphs read from the SVG files unpacked at set-up. The files carry no colour
// of their own: a glyph is rendered at the device's pixel ratio and tinted through its alpha.
// "name_outlined" picks the outlined style, any other name the filled one. A missing folder
// or an unreadable file paints nothing and logs one warning.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace vp {

// $VORN_PLIX_ICON_DIR alone when set, else "icons" beside the executable, then the folder
// compiled in at build time.
QStringList materialIconDirs();
// Points the loader at other folders (tests); clears what was cached and warned.
void setMaterialIconDirsForTesting(const QStringList& dirs);

// size × size logical pixels at `dpr`; transparent when the glyph cannot be read.
QImage renderMaterialIcon(const QString& name, const QColor& color, int size, qreal dpr);
void paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
// An icon that renders the glyph at whatever size and pixel ratio it is painted with.
QIcon materialIcon(const QString& name, const QColor& color);
// Whether the glyph's file was found and read.
bool materialIconAvailable(const QString& name);

}  // namespace vp
