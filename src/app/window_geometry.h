#pragma once
// The main window's size, place and maximised state, kept across runs in the preferences
// and put back onto a screen that is there now.
#include <QList>
#include <QRect>
#include <QSize>

#include <memory>

class QWidget;

namespace vp {
class PreferencesStore;
}

namespace vp::app {

// Preference key: the window's geometry as Qt saves it, in base64.
inline constexpr const char* kWindowGeometryKey = "ui_window_geometry";

// Where a window at `frame` (screen coordinates) may open on `screens` (their available
// areas, the primary first): unchanged while a grip of its top strip is on one of them and
// it fits there; otherwise pulled in and sized to fit that screen (never under `minimum`)
// or, when no screen shows it, centred on the primary.
QRect visibleWindowFrame(const QRect& frame, const QList<QRect>& screens, const QSize& minimum);

// Puts back the geometry saved for `window` (before it is shown); false when none was
// saved or it could not be read, and the window keeps the size it has.
bool restoreWindowGeometry(QWidget& window, const std::shared_ptr<PreferencesStore>& store);
void saveWindowGeometry(const QWidget& window, const std::shared_ptr<PreferencesStore>& store);

}  // namespace vp::app
