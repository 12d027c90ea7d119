#pragma once
// The window's own overlay: floating lists, menus, dialogs and snack bars live in a
// layer that is a child of the top-level window, never a separate popup window, so
// nothing grabs the keyboard.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vp {

// One overlay entry covering the whole window. It takes every click outside its
// children (`onOutsideClick`), so that click reaches nothing below it. It follows the
// window's size. Delete it to remove the entry.
class OverlayLayer : public QWidget {
  Q_OBJECT
 public:
  // `context` is any widget of the window; the layer becomes a child of its window.
  explicit OverlayLayer(QWidget* context);
  ~OverlayLayer() override;

  void setOutsideClickHandler(std::function<void()> handler) { _onOutsideClick = std::move(handler); }
  void setBarrierColor(QColor color) { _barrier = color; update(); }
  // A picture painted under the barrier colour at `opacity` (the blurred backdrop). Once it
  // is fully in it covers the whole layer, and the layer paints as opaque: what changes
  // under it (a grid taking an import's trades) is then not painted while nobody sees it.
  void setBackdrop(QPixmap backdrop, double opacity);
  void setBackdropOpacity(double opacity);
  const QPixmap& backdrop() const { return _backdrop; }
  // Opening order: a later layer stays above an earlier one.
  quint64 openingOrder() const { return _order; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _onOutsideClick;
  QColor _barrier = Qt::transparent;
  QPixmap _backdrop;
  double _backdropOpacity = 0;
  quint64 _order = 0;
};

// Keeps a floating widget placed against its anchor while the anchor or any of its
// ancestors moves, resizes, shows or hides. `place` is called with the anchor's rect in
// the layer's coordinates, or with no rect when the anchor is not on screen.
class AnchorFollower : public QObject {
  Q_OBJECT
 public:
  AnchorFollower(QWidget* anchor, QWidget* layer, std::function<void(const QRect*)> place);
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _anchor;
  QPointer<QWidget> _layer;
  std::function<void(const QRect*)> _place;
};

// True when the widget has been laid out and is shown on screen.
bool isLaidOutAndVisible(const QWidget* widget);

// The text a snack bar shows for `message`: the data layer's wording of a failure ("SQLite
// error 19: NOT NULL constraint failed: trades.id (while running: INSERT …)") becomes words
// for the user ("a required value is missing"), with no code, table or statement in it; the
// full text goes to the log. Any other text is shown as it is.
QString snackBarText(const QString& message);

enum class SnackKind { success, failure };
// A short message at the bottom of the window for 4 s: green for success, red for failure.
QWidget* showSnackBar(QWidget* context, const QString& message, SnackKind kind);
// The same with its own time on screen and fill (notices: 2 s on a surface colour).
QWidget* showSnackBar(QWidget* context, const QString& message, int durationMs, const QColor& fill);

}  // namespace vp
