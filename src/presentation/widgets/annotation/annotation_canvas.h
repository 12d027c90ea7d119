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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"
#include "presentation/widgets/annotation/annotation_handles.h"
#include "services/annotation/annotation_controller.h"

class QTimer;
class QNativeGestureEvent;
class QKeyEvent;
class QTextEdit;

namespace vp::annotation {

class AnnotationPaintCache;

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

  // The select tool's gesture in progress.
  const std::optional<HandleHit>& activeHandle() const { return _activeHandle; }
  const std::optional<std::string>& dragId() const { return _dragId; }
  // The inline text editor; its item-space top-left corner while it is open.
  const std::optional<Offset>& editorPos() const { return _editorPos; }
  const std::optional<std::string>& editingId() const { return _editingId; }
  QTextEdit* textEditor() const { return _textEdit; }
  const DrawingPtr& clipboard() const { return _clipboard; }
  // The view's zoom times the fit of the image: how large an item unit is on screen.
  double effectiveScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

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

  // Selection and dragging.
  void _beginSelectOrDrag(Offset p, QPointF canvasPos);
  std::optional<HandleHit> _hitTestHandle(Offset p, const DrawingItem& item) const;
  void _startBodyDrag(const DrawingItem& item, Offset p);
  void _dragSelected(Offset p);
  void _dragHandle(Offset p);
  void _endDrag();

  // Text editing and shortcuts.
  void _createEditor();
  void _pressWithTextTool(Offset p);
  void _openEditor(Offset itemPos, std::optional<std::string> editingId, const QString& text, bool selectAll);
  void _beginEditText(const TextDrawing& item);
  void _commitText();
  void _cancelText();
  void _resetTextState();
  void _layoutEditor();
  void _styleEditor();
  void _placeCaret();
  // With `dryRun` it only answers whether the key would be handled.
  bool _onShortcutKey(QKeyEvent* event, bool dryRun = false);
  bool _onEditorKey(QKeyEvent* event);
  void _trackSpace(QKeyEvent* event);
  void _zoomByKey(double factor);

  AnnotationController* _controller;  // not owned
  std::shared_ptr<AnnotationPaintCache> _paintCache;  // the layers kept between frames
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
  std::optional<std::string> _dragId;
  Offset _grabOffset;
  std::optional<HandleHit> _activeHandle;
  DragBaseline _baseline;
  DrawingPtr _clipboard;
  std::optional<Offset> _editorPos;
  std::optional<std::string> _editingId;
  QTextEdit* _textEdit = nullptr;  // child, hidden while closed
  QWidget* _caret = nullptr;       // child of the editor's viewport
  QTimer* _caretBlink = nullptr;   // child
  bool _composing = false;         // an input-method composition is in progress
  bool _styling = false;
  int _editorGeneration = 0;  // counts openings, so a press can tell it reopened the editor
  double _lastPinchScale = 1;
  double _pinchScale = 1;
  QPointF _pinchFocal;
};

}  // namespace vp::annotation
