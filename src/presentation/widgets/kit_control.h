#pragma once
// Base of the kit's pointer controls: one hover flag of its own, a tap (press and release
// inside the box), and the hand cursor while interactive, the basic arrow otherwise.
#include <QWidget>

#include <functional>

namespace vp {

class KitControl : public QWidget {
  Q_OBJECT
 public:
  explicit KitControl(QWidget* parent = nullptr);

  bool hovered() const { return _hovered; }
  // Whether taps and hover count: the control's own rule and the widget's enabled state.
  bool interactive() const { return isEnabled() && acceptsPointer(); }

 protected:
  virtual bool acceptsPointer() const { return true; }
  virtual void tapped() {}
  // Call after anything that changes acceptsPointer().
  void refreshInteractivity();
  // Hover fades over this many milliseconds (0: at once); paint with hoverProgress().
  virtual int hoverAnimationMs() const { return 0; }
  double hoverProgress() const { return _progress; }
  static QColor mix(const QColor& from, const QColor& to, double t);

  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void animateHover();
  bool _hovered = false;
  bool _pressed = false;
  double _progress = 0;
  class QVariantAnimation* _anim = nullptr;
};

}  // namespace vp
