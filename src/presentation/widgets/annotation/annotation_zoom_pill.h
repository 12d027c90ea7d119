#pragma once
// The zoom read-out and its minus and plus buttons over the drawing surface. It blurs what
// lies behind it and follows the controller on every notification.
#include <QPixmap>
#include <QWidget>

#include <functional>

#include "presentation/widgets/kit_control.h"
#include "services/annotation/annotation_controller.h"

class QLabel;
class QVariantAnimation;

namespace vp::annotation {

// One pill button: an icon or label that takes the whole box; none for onTap disables it.
class ZoomBtn : public KitControl {
  Q_OBJECT
 public:
  ZoomBtn(bool wide, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);
  bool tappable() const { return static_cast<bool>(_onTap); }
  // A Material glyph, or a text when `glyph` is empty.
  void setContent(const QString& glyph, const QString& text);
  const QString& text() const { return _text; }

 protected:
  bool acceptsPointer() const override { return static_cast<bool>(_onTap); }
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 90; }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
  QString _glyph, _text;
};

class AnnotationZoomPill : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinStep = 0.25;
  static constexpr double kMaxStep = 4.0;
  static constexpr double kBlurSigma = 10;

  // `controller` is not owned and must outlive the pill.
  explicit AnnotationZoomPill(AnnotationController* controller, QWidget* parent = nullptr);
  ~AnnotationZoomPill() override;

  ZoomBtn* minusButton() const { return _minus; }
  ZoomBtn* labelButton() const { return _label; }
  ZoomBtn* plusButton() const { return _plus; }
  // Grabs and blurs what lies behind the pill again.
  void refreshBackdrop();
  const QPixmap& backdrop() const { return _backdrop; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void _sync();
  void _zoomBy(double step);
  void _scheduleBackdrop();

  AnnotationController* _controller;
  ListenerList::Handle _listener = 0;
  ListenerList::Handle _repaintListener = 0;
  ZoomBtn* _minus;
  ZoomBtn* _label;
  ZoomBtn* _plus;
  QPixmap _backdrop;
  bool _backdropPending = false;
};

}  // namespace vp::annotation
