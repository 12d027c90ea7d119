#pragma once
// The colours of the dark look, shared by the theme and the widget kit.
#include <QColor>

namespace vp::colors {

inline const QColor surface{0x13, 0x15, 0x19};        // app bar, cards, surface
inline const QColor elevated{0x1A, 0x1D, 0x22};       // dialogs, menus, tooltips
inline const QColor primary{0x14, 0x53, 0x3B};
inline const QColor onPrimary{0xCC, 0xEE, 0xDD};
inline const QColor accent{0x4D, 0x9C, 0x76};         // secondary green
inline const QColor error{0xF0, 0x66, 0x66};
inline const QColor text{0xF5, 0xF5, 0xF7};
inline const QColor secondaryText{0x9E, 0x9E, 0xA3};  // icons, hints, text buttons
inline const QColor divider{0x26, 0x2A, 0x32};        // dividers and borders
inline const QColor hoveredBorder{0x37, 0x3B, 0x45};  // also the unselected check box ring
inline const QColor schemeBackground{0x12, 0x12, 0x12};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor disabledText{0x6B, 0x6B, 0x70};
// The quietest text that still reads (4.5:1 on cards and dialogs): the hue of disabledText,
// lighter.
inline const QColor tertiaryText{0x8C, 0x8C, 0x91};
inline const QColor destructive{0xA0, 0x27, 0x25};
inline const QColor tallField{0x0E, 0x10, 0x13};
inline const QColor windowBackground{0x0C, 0x0C, 0x0E};
// The ring around the control that holds keyboard focus.
inline const QColor focusRing = accent;
// The "—" of an empty value, over secondaryText: faint, yet 4.5:1 on a row, hovered or
// selected.
inline constexpr double emptyValueOpacity = 0.85;
// An icon standing for "none yet" (no screenshot, no comment), over secondaryText: 3:1.
inline constexpr double emptyIconOpacity = 0.6;

// `base` with its alpha set to `opacity` (0..1).
inline QColor withOpacity(QColor base, double opacity) {
  base.setAlphaF(static_cast<float>(opacity));
  return base;
}

}  // namespace vp::colors
