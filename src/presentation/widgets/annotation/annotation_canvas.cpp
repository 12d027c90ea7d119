/*
 * Turns mouse, wheel and trackpad input into drawings and view changes on a controller, and paints
 * the outcome. A press is mapped to image space and starts a gesture chosen by the current tool;
 * moves carry it on, and a release or a second press completes it. A shape in the making is held
 * in _draft, outside the controller's list, until a commit adds the finished item. Changes in the
 * controller come back through listeners that ask for a repaint, where its state and the canvas's
 * own are gathered into one set of inputs for the painter.
 */
#include "presentation/widgets/annotation/annotation_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "domain/annotation/annotation_geometry.h"
#include "domain/annotation/annotation_hit_test.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "presentation/widgets/annotation/annotation_painter.h"

namespace vp::annotation {
namespace {

// Factors per wheel event, multiplied onto the current scale. One step in and one out give 1.1 *
// 0.9 = 0.99, not exactly the scale before.
constexpr double kZoomInStep = 1.1;
constexpr double kZoomOutStep = 0.9;

double distance(Offset a, Offset b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Written so that NaN and infinities fail too; both sides must be above zero because the fit
// divides by them.
bool usableSize(const QSizeF& s) {
  return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}

// Nothing may leave a Qt event handler: a failure is logged where it starts.
template <class F>
void guarded(const char* where, F&& f) {
  // Whatever f changed before it threw stays changed, so callers set their own gesture flags
  // before calling.
  try {
    f();
  } catch (const std::exception& e) {
    errorLog("[Annotation]", std::string(where) + ": " + e.what());
  } catch (...) {
    errorLog("[Annotation]", std::string(where) + ": unknown failure");
  }
}

}  // namespace

AnnotationCanvas::AnnotationCanvas(AnnotationController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _paintCache(std::make_shared<AnnotationPaintCache>()) {
  // Without tracking, moves would arrive only while a button is held, and neither a pending draft
  // nor the eraser ring could follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  _laserTicker = new QTimer(this);
  _laserTicker->setInterval(kLaserFrameMs);
  connect(_laserTicker, &QTimer::timeout, this, &AnnotationCanvas::laserTick);
  // The editor is made before the listener below is added, because that listener lays it out.
  _createEditor();
  _changeListener = _controller->addListener([this] {
    _updateCursor();
    if (_editorPos) _styleEditor();  // the colour, size or zoom may have changed
    _layoutEditor();
    update();
  });
  // A bump repaints; nothing is rebuilt.
  _repaintListener = _controller->repaintTick().addListener([this] { update(); });
  _updateCursor();
}

AnnotationCanvas::~AnnotationCanvas() {
  // The editor goes first, while its filter and caret are still this canvas's.
  _caretBlink->stop();
  // Deleting the editor can still send events; with the filters removed none of them reach a
  // canvas that is being destroyed.
  _textEdit->removeEventFilter(this);
  _textEdit->viewport()->removeEventFilter(this);
  delete _textEdit;
  _textEdit = nullptr;
  _caret = nullptr;
  // Both listeners hold a bare pointer to this canvas and must be gone before it is. The
  // controller is still used here, so it has to outlive the canvas.
  _controller->removeListener(_changeListener);
  _controller->repaintTick().removeListener(_repaintListener);
}

void AnnotationCanvas::setScreenshotInsets(QMarginsF insets) {
  _insets = insets;
  // The controller gets the left and top insets, the corner from which toWorld and toCanvas
  // measure.
  _controller->viewportInsetLeft = insets.left();
  _controller->viewportInsetTop = insets.top();
  update();
}

void AnnotationCanvas::setIntrinsicSize(std::optional<QSizeF> size) {
  // A zero side would make the fit divide by zero: such an image has no usable grid.
  _intrinsicSize = size && usableSize(*size) ? size : std::nullopt;
  update();
}

// While held, a press pans whatever the tool is. A pan already under way goes on after the key is
// let go, since from then on _panning decides.
void AnnotationCanvas::setSpaceHeld(bool held) {
  if (_spaceHeld == held) return;
  _spaceHeld = held;
  _updateCursor();
  update();
}

bool AnnotationCanvas::laserTickerActive() const { return _laserTicker->isActive(); }

void AnnotationCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The mapping between canvas and image reads this stored size, not the widget's own, so it is
  // brought up to date first.
  _canvasSize = QSizeF(width(), height());
  _controller->viewportSize = {_canvasSize.width(), _canvasSize.height()};
  _controller->viewportInsetLeft = _insets.left();
  _controller->viewportInsetTop = _insets.top();
  _layoutEditor();
}

// Places the image whole and centred in the area inside the insets, before pan and zoom. A canvas
// of 1000 x 700 with insets of 100 at the sides and 50 above and below leaves 800 x 600; an image
// of 1600 x 900 then gets s = 0.5, dx = 0 and dy = 75.
AnnotationCanvas::Fit AnnotationCanvas::_boxFitContain() const {
  if (!_intrinsicSize) return {};
  const double areaW = _canvasSize.width() - (_insets.left() + _insets.right());
  const double areaH = _canvasSize.height() - (_insets.top() + _insets.bottom());
  if (!(areaW > 0) || !(areaH > 0)) return {};
  const double iw = _intrinsicSize->width(), ih = _intrinsicSize->height();
  const double s = std::min(areaW / iw, areaH / ih);
  return {(areaW - iw * s) / 2, (areaH - ih * s) / 2, s};
}

// Undoes insets, view and fit in that order, the reverse of toCanvas. With insets 100 and 50, a
// view scale of 2 without offset, s = 0.5 and dy = 75, the canvas point (500, 350) becomes (400,
// 300), then (200, 150), then (200, 75), and ends as (400, 150) in image space.
Offset AnnotationCanvas::toWorld(QPointF canvasPos) const {
  const ViewTransform& view = _controller->view();
  const Offset v{canvasPos.x() - _insets.left(), canvasPos.y() - _insets.top()};
  if (_intrinsicSize && usableSize(_canvasSize)) {
    const Fit fit = _boxFitContain();
    if (!(fit.s > 0)) return {};
    const double iw = _intrinsicSize->width(), ih = _intrinsicSize->height();
    const double x = ((v.x / view.scale - view.offset.x) - fit.dx) / fit.s;
    const double y = ((v.y / view.scale - view.offset.y) - fit.dy) / fit.s;
    // Points may lie up to a tenth of the image outside it, so a width of 1600 allows x from -160
    // to 1760. A pointer dragged further away stays at that edge.
    return {std::clamp(x, -0.1 * iw, 1.1 * iw), std::clamp(y, -0.1 * ih, 1.1 * ih)};
  }
  const Offset w = view.screenToWorld(v);
  // Without an image size the result is in the view's own space. It is limited only when there are
  // insets: a canvas 1000 wide with 100 on the left allows x from -100 to 900.
  const bool insetsZero = _insets.left() == 0 && _insets.top() == 0 && _insets.right() == 0 && _insets.bottom() == 0;
  if (insetsZero || !usableSize(_canvasSize)) return w;
  return {std::clamp(w.x, -_insets.left(), _canvasSize.width() - _insets.left()),
          std::clamp(w.y, -_insets.top(), _canvasSize.height() - _insets.top())};
}

// Unlike toWorld this does not clamp, so an item outside the image keeps its true place on the
// canvas.
QPointF AnnotationCanvas::toCanvas(Offset item) const {
  const ViewTransform& view = _controller->view();
  Offset d = item;
  if (_intrinsicSize && usableSize(_canvasSize)) {
    const Fit fit = _boxFitContain();
    d = {fit.dx + item.x * fit.s, fit.dy + item.y * fit.s};
  }
  const Offset v = view.worldToScreen(d);
  return {v.x + _insets.left(), v.y + _insets.top()};
}

// Zooming takes its fixed point relative to the inset corner, the origin from which the view is
// applied.
Offset AnnotationCanvas::_viewFocal(QPointF canvasPos) const {
  return {canvasPos.x() - _insets.left(), canvasPos.y() - _insets.top()};
}

// Colour, width and opacity are read from the controller at the moment of the call, and each call
// makes a new id. A freehand stroke calls this again when committed, so it takes the style in
// force at release.
DrawingBase AnnotationCanvas::_newBase() const {
  DrawingBase b;
  b.id = newUlid();
  b.color = _controller->color();
  b.lineWidth = _controller->lineWidth();
  b.opacity = _controller->opacity();
  b.rotation = 0;
  b.authorId = "local";
  return b;
}

void AnnotationCanvas::_updateCursor() {
  const DrawTool tool = _controller->tool();
  Qt::CursorShape shape = Qt::ArrowCursor;
  // Tested before the tools, because a held space bar overrides whichever one is chosen.
  if (_spaceHeld || tool == DrawTool::hand) {
    shape = _panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
  } else if (tool == DrawTool::select) {
    shape = _panning ? Qt::ClosedHandCursor : _controller->selectedId() ? Qt::PointingHandCursor : Qt::ArrowCursor;
  } else if ((tool >= DrawTool::pencilPermanent && tool <= DrawTool::rectangle) || tool == DrawTool::stretch) {
    // The range test above relies on the order of the DrawTool values: a tool inserted between
    // pencilPermanent and rectangle gets the cross as well.
    shape = Qt::CrossCursor;
  } else if (tool == DrawTool::text) {
    shape = Qt::IBeamCursor;
  } else if (tool == DrawTool::eraser) {
    shape = Qt::BlankCursor;  // the painter draws the eraser ring
  }
  // This runs on every change of the controller, so an unchanged shape is not set again.
  if (cursor().shape() != shape) setCursor(shape);
}

// Keeps the view as it was at the press. Moves then apply the whole distance from there, so small
// errors do not add up over a long pan.
void AnnotationCanvas::_startPan(QPointF canvasPos) {
  _panStart = canvasPos;
  _panStartView = _controller->view();
  _panning = true;
  _updateCursor();
}

// With Shift held, keeps the larger of the two movements and drops the other: from (10, 10) to
// (50, 30) gives (50, 10). A tie goes to the horizontal.
Offset AnnotationCanvas::_maybeShiftSnap(Offset anchor, Offset p, Qt::KeyboardModifiers mods) const {
  if (!(mods & Qt::ShiftModifier)) return p;
  if (std::abs(p.x - anchor.x) >= std::abs(p.y - anchor.y)) return {p.x, anchor.y};
  return {anchor.x, p.y};
}

// ---- pointer input ----

void AnnotationCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // A second button pressed during a gesture is part of that gesture, not a new press.
  if (_pointerDown || event->buttons() != event->button()) return;
  const Qt::MouseButton b = event->button();
  if (b != Qt::LeftButton && b != Qt::MiddleButton && b != Qt::RightButton) return;
  // Set before the handler runs, so that even after a failure in it the release still closes the
  // gesture.
  _pointerDown = true;
  guarded("pointer down", [&] { _onPointerDown(event->position(), b, event->modifiers()); });
  event->accept();
}

// Our own double-click test runs on every press, so the toolkit's double click is a press.
void AnnotationCanvas::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* event) {
  guarded("pointer move", [&] {
    // A move with a button held that did not start a gesture here is neither a drag nor a hover
    // and is ignored.
    if (_pointerDown)
      _onPointerMove(event->position(), event->modifiers());
    else if (event->buttons() == Qt::NoButton)
      _onPointerHover(event->position(), event->modifiers());
  });
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // The gesture ends when the last button is up; letting go of one of two held buttons does not
  // end it.
  if (!_pointerDown || event->buttons() != Qt::NoButton) return;
  _pointerDown = false;
  guarded("pointer up", [&] { _onPointerUp(); });
}

// The order of the tests decides what a press means: editing a text by double click, then panning,
// then placing a pending draft, and only then the tool. A right or middle press therefore pans and
// leaves a pending draft waiting.
void AnnotationCanvas::_onPointerDown(QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers) {
  const Offset p = toWorld(pos);
  _downPos = p;
  _moved = false;

  const int64_t now = nowMs();
  // The distance is measured in image space, so at a higher zoom the same hand movement counts for
  // less.
  const bool doubleClick = now - _lastDownAt < kDoubleClickMs && distance(p, _lastDownPos) < kDoubleClickDistance;
  _lastDownAt = now;
  _lastDownPos = p;
  if (doubleClick) {
    const DrawingList& drawings = _controller->drawings();
    // Goes from the end of the list, so of several texts under the pointer the last one in the
    // list is taken.
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it) {
      if ((*it)->kind() == DrawingKind::text && isPointInDrawing(p, **it)) {
        const DrawingPtr hit = *it;  // the selection's listeners may change the list
        _controller->setSelectedId(hit->id());
        _beginEditText(static_cast<const TextDrawing&>(*hit));
        return;
      }
    }
  }

  if (button == Qt::MiddleButton || button == Qt::RightButton) {
    _startPan(pos);
    return;
  }
  if (_controller->tool() == DrawTool::hand || _spaceHeld) {
    _startPan(pos);
    return;
  }
  // The second press of a click-and-click placement commits the draft where the hover left it and
  // starts nothing new. _commitDraft switches to select, so the release that follows finds no
  // draft to handle.
  if (_pendingPlacement && _draft) {
    _pendingPlacement = false;
    _commitDraft();
    return;
  }

  DrawingBase base = _newBase();
  switch (_controller->tool()) {
    case DrawTool::eraser:
      _controller->replaceDrawings(eraseAt(p, _controller->drawings()));
      break;
    case DrawTool::stretch:
      // A stretch has a fixed line width and opacity in place of the ones chosen in the
      // controller.
      base.lineWidth = 12;
      base.opacity = 100;
      // Take starts twice as far from entry as stop, on the other side: a press at y 200 gives
      // entry 200, stop 260 and take 80, in a box 144 wide centred on x.
      _draft = std::make_shared<StretchDrawing>(base, p.x, p.y, p.y + 60, p.y - 120, 144);
      _bump();
      break;
    case DrawTool::rectangle:
      // Starts with no size; _followPointer then spans it from _downPos to the pointer.
      _draft = std::make_shared<RectangleDrawing>(base, p.x, p.y, 0, 0);
      _bump();
      break;
    case DrawTool::horizontalLine:
      _draft = std::make_shared<HorizontalLine>(base, p);
      _bump();
      break;
    case DrawTool::horizontalRay:
      // The ray starts 200 units long, and following the pointer changes its height but not its
      // length.
      _draft = std::make_shared<HorizontalRay>(base, p, p + Offset{200, 0});
      _bump();
      break;
    case DrawTool::line:
      _draft = std::make_shared<LineDrawing>(base, p, p);
      _bump();
      break;
    case DrawTool::arrow:
      _draft = std::make_shared<ArrowDrawing>(base, p, p);
      _bump();
      break;
    case DrawTool::pencilTemp:
      _laserActive = true;
      _addLaserPoint(p, true);
      break;
    case DrawTool::pencilPermanent:
      // Replaces what an earlier stroke left, so the new one starts with exactly this point.
      _pencilPoints.assign(1, p);
      _refreshPencilPreview();
      break;
    case DrawTool::text:
      _pressWithTextTool(p);
      break;
    case DrawTool::select:
      _beginSelectOrDrag(p, pos);
      break;
    case DrawTool::hand:
      break;
  }
}

// Serves both a drag and the hover of a pending draft. Each case builds a changed copy and puts it
// in place of the draft; that may free the old object, so the reference into it must not be used
// after the assignment. A horizontal line is not handled here but in _onPointerHover.
void AnnotationCanvas::_followPointer(Offset p, Qt::KeyboardModifiers mods) {
  if (!_draft) return;
  switch (_draft->kind()) {
    case DrawingKind::stretch: {
      const auto& s = static_cast<const StretchDrawing&>(*_draft);
      // Keeps the distance from entry to take at twice that to stop: with entry 200 and the
      // pointer at 230, take becomes 140.
      _draft = s.copyWith({.stop = p.y, .take = s.entry - 2 * (p.y - s.entry)});
      break;
    }
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(*_draft);
      // Press and pointer are opposite corners, in any direction: from (10, 10) to (50, 30) the
      // centre is (30, 20), the width 40 and the height 20.
      _draft = r.copyWith({.cx = (_downPos.x + p.x) / 2,
                           .cy = (_downPos.y + p.y) / 2,
                           .h = std::abs(p.y - _downPos.y),
                           .w = std::abs(p.x - _downPos.x)});
      break;
    }
    case DrawingKind::horizontalRay: {
      const auto& r = static_cast<const HorizontalRay&>(*_draft);
      // Both ends keep their x and take the pointer's height, so the ray slides up and down and
      // stays level.
      _draft = r.copyWith({.end = Offset{r.end.x, p.y}, .start = Offset{r.start.x, p.y}});
      break;
    }
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(*_draft);
      _draft = l.copyWith({.end = _maybeShiftSnap(l.start, p, mods)});
      break;
    }
    case DrawingKind::arrow: {
      const auto& a = static_cast<const ArrowDrawing&>(*_draft);
      _draft = a.copyWith({.end = _maybeShiftSnap(a.start, p, mods)});
      break;
    }
    default:
      return;
  }
  _bump();
}

void AnnotationCanvas::_onPointerMove(QPointF pos, Qt::KeyboardModifiers mods) {
  const Offset p = toWorld(pos);
  _pointerPos = p;
  if (_panning) {
    const QPointF d = pos - _panStart;
    // The distance is taken in canvas pixels from the press, not in image space, which itself
    // shifts as the view pans.
    _controller->setView(_panStartView.panBy({d.x(), d.y()}));
    return;
  }
  // Stays set once the threshold is passed, even if the pointer comes back, until the release uses
  // it to tell a drag from a click.
  if (distance(_downPos, p) > kMoveThreshold) _moved = true;

  switch (_controller->tool()) {
    case DrawTool::eraser:
      // One undo step per move, hit or not.
      _controller->replaceDrawings(eraseAt(p, _controller->drawings()));
      break;
    case DrawTool::stretch:
    case DrawTool::rectangle:
    case DrawTool::horizontalRay:
    case DrawTool::line:
    case DrawTool::arrow:
      // The draft may be of another kind: a pending one placed with an earlier tool.
      if (_draft) {
        const DrawingKind k = _draft->kind();
        const DrawTool t = _controller->tool();
        const bool matches = (t == DrawTool::stretch && k == DrawingKind::stretch) ||
                             (t == DrawTool::rectangle && k == DrawingKind::rectangle) ||
                             (t == DrawTool::horizontalRay && k == DrawingKind::horizontalRay) ||
                             (t == DrawTool::line && k == DrawingKind::line) ||
                             (t == DrawTool::arrow && k == DrawingKind::arrow);
        if (matches) _followPointer(p, mods);
      }
      break;
    case DrawTool::pencilTemp:
      if (_laserActive) _addLaserPoint(p, false);
      break;
    case DrawTool::pencilPermanent:
      // No stroke was begun by the press, as when the tool changed during a drag. This also skips
      // the hover search below.
      if (_pencilPoints.empty()) return;
      _pencilPoints.push_back(p);
      _refreshPencilPreview();
      break;
    case DrawTool::select:
      // A grabbed handle goes before the body, so a resize is not taken for a move of the item.
      if (_activeHandle)
        _dragHandle(p);
      else if (_dragId)
        _dragSelected(p);
      break;
    case DrawTool::text:
    case DrawTool::horizontalLine:
    case DrawTool::hand:
      break;
  }

  std::optional<std::string> hovered;
  // Fetched after the tool's step, which may have replaced the list. Finding nothing clears the
  // hover.
  const DrawingList& drawings = _controller->drawings();
  for (auto it = drawings.rbegin(); it != drawings.rend(); ++it)
    if (isPointInDrawing(p, **it)) {
      hovered = (*it)->id();
      break;
    }
  _controller->setHoveredId(std::move(hovered));
}

void AnnotationCanvas::_onPointerUp() {
  // Leaves the draft and the placement flag as they are, so a pending shape outlasts a pan.
  if (_panning) {
    _panning = false;
    _updateCursor();
    return;
  }
  switch (_controller->tool()) {
    case DrawTool::pencilPermanent:
      _commitPencil();
      break;
    case DrawTool::pencilTemp:
      // The points stay and run out by age in laserTick, which stops the timer once none are left.
      _laserActive = false;
      break;
    // These tools can be used in two ways: press, drag and release commits here, while a click
    // without movement leaves the draft for a second press.
    case DrawTool::arrow:
    case DrawTool::line:
    case DrawTool::horizontalRay:
    case DrawTool::horizontalLine:
    case DrawTool::rectangle:
    case DrawTool::stretch:
      if (_draft) {
        if (_moved)
          _commitDraft();
        else
          _pendingPlacement = true;  // follows the hover until the next press
      }
      break;
    case DrawTool::select:
    case DrawTool::text:
    case DrawTool::eraser:
    case DrawTool::hand:
      break;
  }
  // A drag ends with its release even if the tool changed during it.
  _endDrag();
  _moved = false;
}

void AnnotationCanvas::_onPointerHover(QPointF pos, Qt::KeyboardModifiers mods) {
  const bool pending = _pendingPlacement && _draft;
  // With no draft to move and no eraser ring to draw, a hover costs no repaint.
  if (!pending && _controller->tool() != DrawTool::eraser) return;
  const Offset p = toWorld(pos);
  _pointerPos = p;
  if (pending) {
    if (_draft->kind() == DrawingKind::horizontalLine) {
      // Keeps its x and takes the pointer's height.
      const auto& h = static_cast<const HorizontalLine&>(*_draft);
      _draft = h.copyWith({.start = Offset{h.start.x, p.y}});
    } else {
      _followPointer(p, mods);
    }
  }
  update();
}

// Needs a draft, which both callers check. The item is taken out of _draft before the controller
// is told, so a repaint in between cannot show it twice; its id is then read from the local
// pointer.
void AnnotationCanvas::_commitDraft() {
  const DrawingPtr item = std::move(_draft);
  _draft.reset();
  _controller->addDrawing(item);
  _controller->setTool(DrawTool::select);
  _controller->setSelectedId(item->id());
}

void AnnotationCanvas::_refreshPencilPreview() {
  DrawingBase b = _newBase();
  // A fixed id in place of the new one, as this object is rebuilt for every point; the finished
  // stroke gets its own id in _commitPencil.
  b.id = "live-pencil";
  _draft = std::make_shared<PencilPermanent>(b, _pencilPoints);
  _bump();
}

// A stroke needs two points; a mere click is dropped together with its preview.
void AnnotationCanvas::_commitPencil() {
  if (_pencilPoints.size() >= 2) {
    const PencilBounds box = getPencilBounds(_pencilPoints);
    std::vector<Offset> relative;
    relative.reserve(_pencilPoints.size());
    // Stored relative to the centre, so that moving or turning the stroke need not touch its
    // points: with the centre at (20, 15), the point (10, 10) is kept as (-10, -5).
    for (const Offset& p : _pencilPoints) relative.push_back({p.x - box.cx, p.y - box.cy});
    _draft.reset();
    _pencilPoints.clear();
    // The size goes in twice, as the box's and as the one at drawing time, so the stroke starts
    // unscaled. Preview and points are cleared before this call, so a repaint it causes does not
    // show the stroke twice.
    _controller->addDrawing(
        std::make_shared<PencilPermanent>(_newBase(), std::move(relative), box.cx, box.cy, box.w, box.h, box.w, box.h));
    return;
  }
  _draft.reset();
  _pencilPoints.clear();
  _bump();
}

void AnnotationCanvas::_addLaserPoint(Offset p, bool start) {
  // The time stamp is what laserTick ages the point by, and start marks the point made by the
  // press.
  _laserPoints.push_back({p, nowMs(), start});
  if (!_laserTicker->isActive()) _laserTicker->start();
  if (_controller->onLaserPoint) _controller->onLaserPoint(p, _controller->color(), _controller->lineWidth());
  update();
}

void AnnotationCanvas::laserTick() {
  const int64_t now = nowMs();
  const size_t before = _laserPoints.size();
  // A point goes once it is older than kLaserLifeMs; one of exactly that age stays for another
  // tick.
  std::erase_if(_laserPoints, [now](const LaserPoint& p) { return now - p.t > kLaserLifeMs; });
  // While the button is down the timer runs on, even if the pointer rests and every point has run
  // out.
  if (!_laserActive && _laserPoints.empty()) _laserTicker->stop();
  // Remaining points need a new frame as they age, and the removal of the last one needs a final
  // frame to clear it from the screen.
  if (before != _laserPoints.size() || !_laserPoints.empty()) update();
}

// ---- wheel and trackpad ----

void AnnotationCanvas::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A trackpad's two-finger pan comes as phased wheel events in pixels; the content
  // follows the fingers.
  if (event->phase() != Qt::NoScrollPhase) {
    // Phased events without a pixel distance, such as those marking a start or an end, leave the
    // view alone.
    const QPointF d = event->pixelDelta();
    if (!d.isNull()) _controller->setView(_controller->view().panBy({d.x(), d.y()}));
    return;
  }
  // A negative angle is a scroll down, which zooms out.
  const double factor = event->angleDelta().y() < 0 ? kZoomOutStep : kZoomInStep;
  _controller->setView(_controller->view().zoomToward(_viewFocal(event->position()), factor));
}

bool AnnotationCanvas::event(QEvent* event) {
  // The window's own shortcuts must not take the keys the canvas answers.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Stays false if the handler throws, and the event then takes the default path.
    bool mine = false;
    guarded("shortcut", [&] { mine = _onShortcutKey(key, true); });
    if (mine) {
      // Accepting the override makes Qt deliver the key as an ordinary key press instead of
      // triggering the shortcut.
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::NativeGesture) {
    _onNativeGesture(static_cast<QNativeGestureEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void AnnotationCanvas::_onNativeGesture(QNativeGestureEvent* event) {
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      _lastPinchScale = 1;
      _pinchScale = 1;
      // The fixed point is taken once, at the start, so the zoom centre does not wander with the
      // fingers during the pinch.
      _pinchFocal = event->position();
      break;
    case Qt::ZoomNativeGesture: {
      // Increments multiply into the gesture's scale; one that would turn it to zero or
      // below is dropped.
      const double next = _pinchScale * (1 + event->value());
      if (!(next > 0) || !std::isfinite(next)) break;
      _pinchScale = next;
      // Tiny changes are gathered, not lost: the step is measured from the last applied scale.
      // From 1, a scale of 1.0006 is held back, and at 1.0012 the view is zoomed by the full
      // 1.0012.
      if (std::abs(_pinchScale - _lastPinchScale) > 0.001) {
        _controller->setView(_controller->view().zoomToward(_viewFocal(_pinchFocal), _pinchScale / _lastPinchScale));
        _lastPinchScale = _pinchScale;
      }
      break;
    }
    case Qt::PanNativeGesture: {
      const QPointF d = event->delta();
      if (!d.isNull()) _controller->setView(_controller->view().panBy({d.x(), d.y()}));
      break;
    }
    case Qt::EndNativeGesture:
      _lastPinchScale = 1;
      _pinchScale = 1;
      break;
    default:
      break;
  }
  event->accept();
}

// ---- painting ----

void AnnotationCanvas::paintEvent(QPaintEvent*) {
  // The inputs are gathered anew for each paint, while the cache handed over with them lives as
  // long as the canvas and carries over between paints.
  AnnotationPaintInputs in;
  in.currentDrawing = _draft;
  in.drawings = _controller->drawings();
  // The id is passed on only while the editor has a place on the canvas.
  if (_editorPos) in.editingTextId = _editingId;
  in.hoveredId = _controller->hoveredId();
  in.laserColor = _controller->color();
  in.laserPoints = _laserPoints;
  in.laserWidth = _controller->lineWidth();
  in.pointerPosition = _pointerPos;
  in.selectedId = _controller->selectedId();
  in.tool = _controller->tool();
  in.view = _controller->view();
  in.screenshotInsets = _insets;
  in.intrinsicSize = _intrinsicSize;
  // These are pointers into the controller, not copies; they hold because the painting is done
  // before this method returns.
  in.remoteLaserTrails = &_controller->remoteLaserTrails();
  in.remoteLaserNames = &_controller->remoteLaserNames();
  in.cache = _paintCache;
  QPainter p(this);
  AnnotationPainter(std::move(in)).paint(p, QSizeF(width(), height()));
}

}  // namespace vp::annotation
