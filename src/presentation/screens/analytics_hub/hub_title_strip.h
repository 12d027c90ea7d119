#pragma once
// The hub's row of tab titles. When the titles are wider than the room left by the tab's
// controls, the row scrolls sideways: an arrow beside each cut end (where the titles fade
// out) scrolls it, so does the wheel, and the active title is kept in view.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "presentation/widgets/kit_control.h"

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace vp {

class HubStripArrow : public KitControl {
  Q_OBJECT
 public:
  enum class Side { back, forward };
  HubStripArrow(Side side, std::function<void()> onTap, QWidget* parent = nullptr);
  void tap() { tapped(); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  Side _side;
  std::function<void()> _onTap;
};

class HubTitleStrip : public QWidget {
  Q_OBJECT
 public:
  explicit HubTitleStrip(QWidget* parent = nullptr);

  // The titles go into this row; its parent is rowWidget().
  QHBoxLayout* row() const { return _row; }
  QWidget* rowWidget() const { return _rowWidget; }
  // Scrolls, without animation, so that `title` is wholly in view (once laid out).
  void keepInView(QWidget* title);
  // Scrolls by about a page to one side, animated.
  void step(HubStripArrow::Side side);

  int offset() const;
  int maxOffset() const;
  HubStripArrow* backArrow() const { return _back; }
  HubStripArrow* forwardArrow() const { return _forward; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _scrollTo(int x, bool animated);
  void _placeArrows();
  void _reveal();
  void _updateFade();

  QScrollArea* _scroll;
  QWidget* _rowWidget;
  QHBoxLayout* _row;
  HubStripArrow* _back;
  HubStripArrow* _forward;
  QVariantAnimation* _anim;
  class QGraphicsOpacityEffect* _fade = nullptr;  // owned by the view, present while it is cut
  bool _placing = false;
  QPointer<QWidget> _kept;  // the title kept in view
  bool _revealed = false;       // whether it was brought into view at the current width
};

}  // namespace vp
