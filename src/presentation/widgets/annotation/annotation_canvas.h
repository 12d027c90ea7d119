#pragma once
// The interactive drawing surface of the annotation editor: turns pointer, wheel and
// trackpad input into controller changes (new items of the nine kinds, pan and zoom, the
// eraser, the local laser) and paints through AnnotationPainter. It owns no drawings:
// only the gesture in progress lives here until it is handed to the controller.
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"
#include "services/annotation/annotation_controller.h"

class QTimer;
class QNativeGestureEvent;

namespace vp::annotation {

class AnnotationCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr int64_t kDoubleClickMs = 400;
  static constexpr double kDoubleClickDistance = 8;
  static constexpr double kMoveThreshold = 18;
  static constexpr int64_t kLaserLifeMs = 800;
  static constexpr int kLaserFrameMs = 16;

  // `controller` is not owned and must outlive the canvas.
  explicit AnnotationCanvas(AnnotationController* controller, QWidget* parent = nullptr);
  ~AnnotationCanvas() override;

  AnnotationController& controller() const { return *_controller; }

  // Margins between the canvas edge and the drawing area.
  void setScreenshotInsets(QMarginsF insets);
  QMarginsF screenshotInsets() const { return _insets; }
  // The screenshot's pixel size; a size without area counts as none.
  void setIntrinsicSize(std::optional<QSizeF> size);
  std::optional<QSizeF> intrinsicSize() const { return _intrinsicSize; }

  // Set by the key handling while the space bar is down: presses then pan.
  void setSpaceHeld(bool held);
  bool spaceHeld() const { return _spaceHeld; }

  // A canvas point in item space, clamped as pointer input is.
  Offset toWorld(QPointF canvasPos) const;
  // Item space back to canvas coordinates (where the painter draws an item point).
  QPointF toCanvas(Offset item) const;

  const DrawingPtr& draft() const { return _draft; }
  bool pendingPlacement() const { return _pendingPlacement; }
  bool panning() const { return _panning; }
  const std::vector<LaserPoint>& laserPoints() const { return _laserPoints; }
  bool laserTickerActive() const;
  // One frame of the laser ticker: drops points past their life, stops when idle.
  void laserTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Fit {
    double dx = 0, dy = 0, s = 1;
  };
  Fit _boxFitContain() const;
  Offset _viewFocal(QPointF canvasPos) const;
  void _onPointerDown(QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void _onPointerMove(QPointF pos, Qt::KeyboardModifiers mods);
  void _onPointerUp();
  void _onPointerHover(QPointF pos, Qt::KeyboardModifiers mods);
  void _onNativeGesture(QNativeGestureEvent* event);
  void _startPan(QPointF canvasPos);
  Offset _maybeShiftSnap(Offset anchor, Offset p, Qt::KeyboardModifiers mods) const;
  void _followPointer(Offset p, Qt::KeyboardModifiers mods);
  void _refreshPencilPreview();
  void _commitPencil();
  void _commitDraft();
  void _addLaserPoint(Offset p, bool start);
  void _bump() { _controller->repaintTick().bump(); }
  void _updateCursor();
  DrawingBase _newBase() const;

  AnnotationController* _controller;  // not owned
  ListenerList::Handle _changeListener = 0;
  ListenerList::Handle _repaintListener = 0;
  QMarginsF _insets;
  std::optional<QSizeF> _intrinsicSize;

  std::vector<Offset> _pencilPoints;
  DrawingPtr _draft;
  bool _moved = false;
  Offset _pointerPos;
  QSizeF _canvasSize;
  bool _spaceHeld = false;
  Offset _downPos;
  bool _pointerDown = false;  // a press this canvas took, until its release
  bool _pendingPlacement = false;
  int64_t _lastDownAt = 0;
  Offset _lastDownPos;
  bool _panning = false;
  QPointF _panStart;
  ViewTransform _panStartView;
  std::vector<LaserPoint> _laserPoints;
  bool _laserActive = false;
  QTimer* _laserTicker = nullptr;  // child
  double _lastPinchScale = 1;
  double _pinchScale = 1;
  QPointF _pinchFocal;
};

}  // namespace vp::annotation
