#include "app/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "data/preferences/preferences_store.h"

namespace vp::app {

namespace {

// Enough of the title strip to take hold of the window and drag it.
constexpr int kGripWidth = 120;
constexpr int kGripHeight = 24;

}  // namespace

QRect visibleWindowFrame(const QRect& frame, const QList<QRect>& screens, const QSize& minimum) {
  if (screens.isEmpty() || frame.isEmpty()) return frame;
  const QRect titleStrip(frame.topLeft(), QSize(frame.width(), kGripHeight));
  const QRect* home = nullptr;
  for (const QRect& screen : screens) {
    const QRect grip = titleStrip.intersected(screen);
    if (grip.width() >= std::min(kGripWidth, frame.width()) && grip.height() >= std::min(kGripHeight, frame.height())) {
      home = &screen;
      break;
    }
  }
  const QRect& target = home ? *home : screens.front();
  const QSize size(std::max(minimum.width(), std::min(frame.width(), target.width())),
                   std::max(minimum.height(), std::min(frame.height(), target.height())));
  if (home && size == frame.size() && target.contains(frame)) return frame;
  QRect out(QPoint(0, 0), size);
  if (home) {
    // Kept where it was, pulled in just far enough to fit.
    out.moveTopLeft(frame.topLeft());
    if (out.right() > target.right()) out.moveRight(target.right());
    if (out.bottom() > target.bottom()) out.moveBottom(target.bottom());
    if (out.left() < target.left()) out.moveLeft(target.left());
    if (out.top() < target.top()) out.moveTop(target.top());
  } else {
    out.moveCenter(target.center());
    if (out.top() < target.top()) out.moveTop(target.top());
    if (out.left() < target.left()) out.moveLeft(target.left());
  }
  return out;
}

bool restoreWindowGeometry(QWidget& window, const std::shared_ptr<PreferencesStore>& store) {
  if (!store) return false;
  const auto text = store->getString(kWindowGeometryKey);
  if (!text || text->empty()) return false;
  const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(*text));
  if (data.isEmpty() || !window.restoreGeometry(data)) return false;
  // The screens may have changed since (a monitor unplugged, another resolution).
  QList<QRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
  const QRect normal = window.isMaximized() ? window.normalGeometry() : window.geometry();
  const QRect placed = visibleWindowFrame(normal, screens, window.minimumSize());
  if (placed != normal) {
    const bool maximized = window.isMaximized();
    if (maximized) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    window.setGeometry(placed);
    if (maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
  return true;
}

void saveWindowGeometry(const QWidget& window, const std::shared_ptr<PreferencesStore>& store) {
  if (!store) return;
  (void)store->setString(kWindowGeometryKey, window.saveGeometry().toBase64().toStdString());
}

}  // namespace vp::app
