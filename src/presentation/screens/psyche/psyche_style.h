#pragma once
// Colours, fonts and number texts the psyche screens share.
#include <QColor>
#include <QFont>
#include <QString>

#include "presentation/theme/app_colors.h"

#include <optional>

namespace vp::psyche_style {

inline const QColor good{0x6F, 0xB9, 0x96};      // a score of 60 and above
inline const QColor middling{0xF5, 0xB9, 0x45};  // 45 and above
inline const QColor poor{0xF0, 0x66, 0x66};      // below 45
inline const QColor green{0x4D, 0x9C, 0x76};
inline const QColor ringGreen{0x5D, 0xAB, 0x85};
inline const QColor light{0xD4, 0xD4, 0xD4};
inline const QColor bright{0xF5, 0xF5, 0xF7};
inline const QColor grey{0x9E, 0x9E, 0xA3};
inline const QColor dim{0x6B, 0x6B, 0x70};
// Text in the dim grey's hue, lighter so that it reads.
inline const QColor dimText = colors::tertiaryText;
inline const QColor card{0x13, 0x15, 0x19};
inline const QColor track{0x1A, 0x1D, 0x22};
inline const QColor darkDot{0x37, 0x3B, 0x45};
// The fade of the page previewed while the profile warms up: its quietest text still reads.
inline constexpr double previewOpacity = 0.9;

// The score band colour: good, middling or poor.
QColor bandColor(double score);
// The Geist face at a pixel size (fractions allowed), optionally in tabular digits.
QFont font(double px, QFont::Weight weight = QFont::Normal, bool tabular = false);
// "#RRGGBB" for style sheets and rich text.
QString css(const QColor& c);
// Rounded half away from zero, or "—".
QString scoreText(std::optional<double> value);

}  // namespace vp::psyche_style
