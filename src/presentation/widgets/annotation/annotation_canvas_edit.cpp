// The select tool's picking and dragging, the inline text editor and the canvas's
// keyboard shortcuts.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "domain/annotation/annotation_hit_test.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_painter.h"

namespace vp::annotation {
namespace {

// The two steps are reciprocals, so zooming in once and out once returns to the starting scale: 1
// becomes 1.15, and 1.15 times 0.8695652 is 1 again, apart from rounding and any limit zoomToward
// applies.
constexpr double kKeyZoomIn = 1.15;
constexpr double kKeyZoomOut = 0.8695652173913044;  // 1 / 1.15
constexpr int kEditorMinWidth = 150;
// Past this the editor would be a widget wider than any screen for no gain.
constexpr int kEditorMaxSide = 16384;

// Runs `f` and turns an exception into a logged `false`, because Qt does not support exceptions
// that leave an event handler. The callers read that `false` as "not handled", so a key whose
// handler failed goes on as if the canvas had not taken it.
template <class F>
bool guardedKey(const char* where, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    errorLog("[Annotation]", std::string(where) + ": " + e.what());
  } catch (...) {
    errorLog("[Annotation]", std::string(where) + ": unknown failure");
  }
  return false;
}

// Gives null both for a missing id and for an id that is no longer in the list, so callers can
// treat a removed item like no item at all.
DrawingPtr findDrawing(const DrawingList& drawings, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const DrawingPtr& d : drawings)
    if (d->id() == *id) return d;
  return nullptr;
}

// Text takes its size from the line width, held to 12..80: a width of 4 gives 12, 30 stays 30, 200
// gives 80. The editor's style and the commit both use it, so text is stored at the size it was
// typed in.
int64_t textFontSize(int64_t lineWidth) { return std::clamp<int64_t>(lineWidth, 12, 80); }

QColor argbColor(Argb c, double alpha = 1) {
  QColor q = QColor::fromRgba(c);
  q.setAlphaF(static_cast<float>(std::clamp(q.alphaF() * alpha, 0.0, 1.0)));
  return q;
}

// The editor's line breaks as the items store them.
QString plainText(const QTextEdit& edit) {
  QString t = edit.toPlainText();
  t.replace(QChar::LineSeparator, QLatin1Char('\n'));
  t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return t;
}

}  // namespace

// A view scale of 2 on an image fitted at 0.5 gives 1, so a text of size 20 is then edited at 20
// pixels.
double AnnotationCanvas::effectiveScale() const { return _controller->view().scale * _boxFitContain().s; }

// ---- selection and dragging ----

std::optional<HandleHit> AnnotationCanvas::_hitTestHandle(Offset p, const DrawingItem& item) const {
  return hitTestHandle(p, item);
}

// Decides what a press of the select tool starts, in this order: a handle of the selected item,
// the selected item's body, the body of another item, a pan. Both drag fields are cleared first,
// so at most one of them is set afterwards and the later drag steps have a single target.
void AnnotationCanvas::_beginSelectOrDrag(Offset p, QPointF canvasPos) {
  _activeHandle.reset();
  _dragId.reset();
  // The selected item wins over items drawn above it.
  if (const DrawingPtr selected = findDrawing(_controller->drawings(), _controller->selectedId())) {
    if (auto hit = _hitTestHandle(p, *selected)) {
      _activeHandle = std::move(hit);
      // The baseline is taken once, at the press, and passed unchanged to each later _dragHandle
      // step.
      _baseline = captureDragInitial(*selected, p);
      return;
    }
    if (isPointInDrawing(p, *selected)) {
      _startBodyDrag(*selected, p);
      return;
    }
  }
  const DrawingList& drawings = _controller->drawings();
  // Walks from the end of the list, so where items overlap the one that comes last is picked.
  for (auto it = drawings.rbegin(); it != drawings.rend(); ++it) {
    if (isPointInDrawing(p, **it)) {
      // The pointer is copied before the controller is called, so the item stays alive even if
      // that call leads to a change of the list.
      const DrawingPtr hit = *it;
      _controller->setSelectedId(hit->id());
      _startBodyDrag(*hit, p);
      return;
    }
  }
  _controller->setSelectedId(std::nullopt);
  // The pan gets the canvas position, since the item-space point under a resting pointer changes
  // as the view moves.
  _startPan(canvasPos);
}

void AnnotationCanvas::_startBodyDrag(const DrawingItem& item, Offset p) {
  _dragId = item.id();
  // Keeps the distance from the item's centre to the pointer, so the item does not jump to the
  // pointer on the first move. With the centre at (100, 50) and a press at (110, 55) the offset is
  // (10, 5); moving to (130, 75) puts the centre at (120, 70).
  _grabOffset = p - centerOf(item);
}

// Needs _dragId to be set. It changes a copy of the list and hands that over as an ephemeral step;
// the snapshot follows once, in _endDrag.
void AnnotationCanvas::_dragSelected(Offset p) {
  DrawingList next = _controller->drawings();
  bool changed = false;
  for (DrawingPtr& d : next)
    if (d->id() == *_dragId) {
      d = moveToCenter(d, p - _grabOffset);
      changed = true;
    }
  // A peer may have removed the item meanwhile: then the step changes nothing.
  if (changed) _controller->setDrawingsEphemeral(next);
}

// Needs _activeHandle to be set. The item is found by the id kept in the handle, not by the
// selection, so a change of selection during the drag does not redirect it.
void AnnotationCanvas::_dragHandle(Offset p) {
  DrawingList next = _controller->drawings();
  bool changed = false;
  for (DrawingPtr& d : next)
    if (d->id() == _activeHandle->id) {
      d = applyHandleDrag(d, _activeHandle->type, p, _baseline);
      changed = true;
    }
  if (changed) _controller->setDrawingsEphemeral(next);
}

void AnnotationCanvas::_endDrag() {
  // A release that ends no item drag, such as that of a pan, must not reach the commit below.
  if (!_activeHandle && !_dragId) return;
  _activeHandle.reset();
  _dragId.reset();
  // One snapshot for the whole drag, also when the item went away during it.
  _controller->commit();
}

// ---- the text editor ----

void AnnotationCanvas::_createEditor() {
  _textEdit = new QTextEdit(this);
  _textEdit->setObjectName(QStringLiteral("annotation-text-editor"));
  _textEdit->setAcceptRichText(false);
  _textEdit->setFrameShape(QFrame::NoFrame);
  // Only typed line breaks split the text, so the field widens with its longest line instead of
  // wrapping.
  _textEdit->setLineWrapMode(QTextEdit::NoWrap);
  _textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _textEdit->setContentsMargins(0, 0, 0, 0);
  // Qt's default document margin would push the text away from the item's top-left corner.
  _textEdit->document()->setDocumentMargin(0);
  // Qt inverts what lies under its own caret; ours is drawn in the controller's colour.
  _textEdit->setCursorWidth(0);
  // The caret and its timer must exist before cursorPositionChanged is connected below, because
  // _placeCaret uses both.
  _caret = new QWidget(_textEdit->viewport());
  // A press on the caret must fall through to the viewport, where eventFilter looks for it.
  _caret->setAttribute(Qt::WA_TransparentForMouseEvents);
  _caret->setAutoFillBackground(true);
  _caret->hide();
  _caretBlink = new QTimer(this);
  // The flash time covers a full on-and-off cycle, so each phase gets half: 1000 ms gives 500. The
  // floor keeps a zero or tiny value from toggling the caret without pause.
  _caretBlink->setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
  connect(_caretBlink, &QTimer::timeout, this, [this] { _caret->setVisible(!_caret->isVisible()); });
  connect(_textEdit, &QTextEdit::cursorPositionChanged, this, [this] { _placeCaret(); });
  _textEdit->setAttribute(Qt::WA_TranslucentBackground);
  _textEdit->viewport()->setAutoFillBackground(false);
  _textEdit->setAutoFillBackground(false);
  // Both need the filter: key events go to the editor itself, mouse presses to its viewport.
  _textEdit->installEventFilter(this);
  _textEdit->viewport()->installEventFilter(this);
  _textEdit->hide();
  // The field grows with its content, so its view stays at the start.
  for (QScrollBar* bar : {_textEdit->horizontalScrollBar(), _textEdit->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, bar, [bar](int v) {
      // Setting 0 emits valueChanged once more, and the check ends it there.
      if (v != 0) bar->setValue(0);
    });
  connect(_textEdit, &QTextEdit::textChanged, this, [this] {
    // Restyling changes the document and so emits textChanged again; without the _styling flag
    // this handler would call itself. Styling comes before layout because the layout measures with
    // the font the style sets.
    if (_styling || !_editorPos) return;
    _styleEditor();
    _layoutEditor();
  });
}

void AnnotationCanvas::_styleEditor() {
  _styling = true;
  // The size is in screen pixels: a line width of 24 at view scale 2 and fit 0.5 gives 24, and at
  // view scale 4 it gives 48.
  const double size = static_cast<double>(textFontSize(_controller->lineWidth())) * effectiveScale();
  QFont font;
  font.setFamilies({QStringLiteral("Geist")});
  // Bounded as the painter bounds it.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(size, kMaxPaintedSize)))));
  font.setHintingPreference(QFont::PreferNoHinting);
  const QColor caret = argbColor(_controller->color());
  // Opacity runs from 0 to 100 and fades only the text. The caret keeps the plain colour, so it
  // can still be found while faint text is typed.
  const QColor ink = argbColor(_controller->color(), std::clamp(_controller->opacity() / 100.0, 0.0, 1.0));
  // No padding, border or fill from the app's style, and its font and colour rules give
  // way: the text must sit where, and as large as, it will be painted; the caret (drawn in
  // the text colour of the widget) takes the controller's colour.
  const QString sheet = QStringLiteral("QTextEdit { border: none; padding: 0; margin: 0; background: transparent;"
                                       " font-family: \"Geist\"; font-size: %1px; color: %2; }")
                            .arg(font.pixelSize())
                            .arg(caret.name(QColor::HexArgb));
  // This runs on each text change, and setting a style sheet makes Qt restyle the widget, so an
  // unchanged sheet is not set again.
  if (_textEdit->styleSheet() != sheet) {
    _textEdit->setStyleSheet(sheet);
    _textEdit->setFont(font);
    _textEdit->document()->setDefaultFont(font);
  }
  QPalette pal = _textEdit->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Window, Qt::transparent);
  pal.setColor(QPalette::Text, caret);
  _textEdit->setPalette(pal);

  QTextCharFormat chars;
  chars.setForeground(ink);
  chars.setFont(font);
  QTextBlockFormat lines;
  // Lines have a fixed height of 1.2 times the font size, so a 20 pixel font gives 24 pixel lines
  // whatever glyphs they hold.
  lines.setLineHeight(1.2 * font.pixelSize(), QTextBlockFormat::FixedHeight);
  // A separate cursor does the formatting, so the user's own caret and selection stay where they
  // are.
  QTextCursor all(_textEdit->document());
  all.select(QTextCursor::Document);
  all.mergeCharFormat(chars);
  all.mergeBlockFormat(lines);
  // The merge above reaches existing characters only. This one sets the format for what is typed
  // next, which matters in an empty field.
  _textEdit->mergeCurrentCharFormat(chars);
  _styling = false;
}

void AnnotationCanvas::_placeCaret() {
  if (!_caret) return;
  // _resetTextState clears _editorPos before it calls this, so closing the editor ends here with
  // the blinking stopped.
  if (!_editorPos) {
    _caretBlink->stop();
    _caret->hide();
    return;
  }
  // The rectangle is in viewport coordinates, which fit because the caret is a child of the
  // viewport.
  const QRect r = _textEdit->cursorRect();
  _caret->setGeometry(r.x(), r.y(), 2, r.height());
  // The editor's style sheet reaches its children, so the caret's fill is one too.
  const QString sheet = QStringLiteral("background: %1;").arg(argbColor(_controller->color()).name(QColor::HexArgb));
  if (_caret->styleSheet() != sheet) _caret->setStyleSheet(sheet);
  _caret->show();
  _caretBlink->start();  // a moved caret shows at once and blinks from there
}

void AnnotationCanvas::_layoutEditor() {
  if (!_textEdit || !_editorPos) return;
  const QPointF at = toCanvas(*_editorPos);
  const double px = _textEdit->font().pixelSize();
  // Measured at the scaled font size, so the result is in screen pixels. _commitText measures
  // again at the unscaled size for the values it stores.
  const AnnotationTextMetrics m = measureAnnotationText(plainText(*_textEdit), px);
  // The field's own layout may round a little wider than the painter's; it must never scroll.
  const double content = std::max(m.width, _textEdit->document()->idealWidth());
  // The extra 4 pixels leave room for the 2 pixel caret after the last character. A content width
  // of 200.3 gives 205, while an empty field still gets the minimum of 150.
  const double w = std::clamp(std::ceil(content) + 4, static_cast<double>(kEditorMinWidth), double(kEditorMaxSide));
  const double h = std::clamp(std::ceil(m.height) + 2, 1.0, double(kEditorMaxSide));
  // The position is bounded before it becomes an int, since a point far outside the view at a high
  // zoom could exceed what an int holds.
  const QRect g(static_cast<int>(std::lround(std::clamp(at.x(), -1e6, 1e6))),
                static_cast<int>(std::lround(std::clamp(at.y(), -1e6, 1e6))), static_cast<int>(w),
                static_cast<int>(h));
  if (_textEdit->geometry() != g) _textEdit->setGeometry(g);
  _textEdit->horizontalScrollBar()->setValue(0);
  _textEdit->verticalScrollBar()->setValue(0);
  _placeCaret();
}

// _editorPos has to be set before the styling and layout calls, because _layoutEditor does nothing
// without it. The text is set under _styling so that textChanged does not start a layout halfway
// through.
void AnnotationCanvas::_openEditor(Offset itemPos, std::optional<std::string> editingId, const QString& text,
                                   bool selectAll) {
  _editorPos = itemPos;
  _editingId = std::move(editingId);
  _styling = true;
  _textEdit->setPlainText(text);
  _styling = false;
  _composing = false;
  _styleEditor();
  _layoutEditor();
  _textEdit->show();
  _textEdit->raise();
  _textEdit->setFocus(Qt::OtherFocusReason);
  QTextCursor c = _textEdit->textCursor();
  if (selectAll)
    c.select(QTextCursor::Document);
  else
    c.movePosition(QTextCursor::End);
  _textEdit->setTextCursor(c);
  ++_editorGeneration;
  update();
}

// The first press opens an empty editor, a later one commits it. A new text has no item to test
// the press against, so any press that arrives here commits it; the committing press does not open
// another editor.
void AnnotationCanvas::_pressWithTextTool(Offset p) {
  if (!_editorPos) {
    _openEditor(p, std::nullopt, QString(), false);
    return;
  }
  if (_editingId) {
    const DrawingPtr edited = findDrawing(_controller->drawings(), _editingId);
    if (edited && isPointInDrawing(p, *edited)) return;  // a press inside keeps editing
  }
  _commitText();
}

void AnnotationCanvas::_beginEditText(const TextDrawing& item) {
  // The id, text and corner are copied before setTool, because `item` is only a reference and the
  // controller call may affect what it refers to.
  const std::string id = item.id();
  const QString text = QString::fromStdString(item.text);
  // Items store their centre, the editor its top-left corner: a centre of (100, 50) with size 60
  // by 20 gives (70, 40).
  const Offset topLeft{item.cx - item.w / 2, item.cy - item.h / 2};
  _controller->setTool(DrawTool::text);  // clears the selection again
  _openEditor(topLeft, id, text, true);
}

void AnnotationCanvas::_commitText() {
  if (!_editorPos) return;
  const QString text = plainText(*_textEdit).trimmed();
  // Text that is blank after trimming closes the editor without touching the drawings, so emptying
  // an existing text leaves that item as it was.
  if (text.isEmpty()) {
    _resetTextState();
    return;
  }
  const int64_t fontSize = textFontSize(_controller->lineWidth());
  // Measured at the unscaled font size, so the stored width and height do not depend on the zoom
  // at which the text was typed.
  const AnnotationTextMetrics m = measureAnnotationText(text, static_cast<double>(fontSize));
  const std::string utf8 = text.toStdString();
  std::string selectId;
  const DrawingPtr edited = findDrawing(_controller->drawings(), _editingId);
  // The check of the kind is what makes the cast to TextDrawing below valid.
  if (edited && edited->kind() == DrawingKind::text) {
    DrawingList next = _controller->drawings();
    for (DrawingPtr& d : next)
      if (d->id() == edited->id())
        d = static_cast<const TextDrawing&>(*d).copyWith({.color = _controller->color(),
                                                          .fontSize = fontSize,
                                                          .h = m.height,
                                                          .initialH = m.height,
                                                          .initialW = m.width,
                                                          .opacity = _controller->opacity(),
                                                          .text = utf8,
                                                          .w = m.width});
    selectId = edited->id();
    // The editor closes before the drawings change, so anything the change sets off finds no open
    // editor and cannot commit the same text twice. The reset clears the field and the ids, which
    // is why they were copied first.
    _resetTextState();
    _controller->replaceDrawings(next);
  } else {
    // A new text, or one whose item a peer removed while it was edited: the typed text is
    // kept as a new item where the editor stood.
    const Offset pos = *_editorPos;
    DrawingBase b = _newBase();
    b.lineWidth = fontSize;
    // The reverse of the corner taken in _beginEditText: an editor at (70, 40) and a text of 60 by
    // 20 give the centre (100, 50).
    auto item = std::make_shared<TextDrawing>(b, utf8, pos, pos.x + m.width / 2, pos.y + m.height / 2, m.width,
                                              m.height, m.width, m.height, fontSize);
    selectId = item->id();
    _resetTextState();
    _controller->addDrawing(item);
  }
  // The tool is set first because changing it clears the selection.
  _controller->setTool(DrawTool::select);
  _controller->setSelectedId(selectId);
}

// Nothing has to be restored: until a commit the typed text lives only in the field, and the
// edited item stays unchanged.
void AnnotationCanvas::_cancelText() { _resetTextState(); }

void AnnotationCanvas::_resetTextState() {
  // Read before the editor is hidden, since hiding takes its focus away. The canvas takes the
  // focus back only if the editor had it, so the shortcuts work again without pulling focus from
  // another widget.
  const bool hadFocus = _textEdit->hasFocus();
  _editorPos.reset();
  _editingId.reset();
  _composing = false;
  _styling = true;
  _textEdit->clear();
  _styling = false;
  _textEdit->hide();
  _placeCaret();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  update();
}

// ---- keys ----

void AnnotationCanvas::_trackSpace(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return;
  setSpaceHeld(event->type() == QEvent::KeyPress);
}

// Returning true keeps the key from the text field. Shift with Enter is let through and so breaks
// the line, while Enter alone commits. Escape during a composition is left to the input method.
bool AnnotationCanvas::_onEditorKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
    _commitText();
    return true;
  }
  if (key == Qt::Key_Escape && !_composing) {
    _cancelText();
    return true;
  }
  return false;
}

void AnnotationCanvas::_zoomByKey(double factor) {
  // The middle of the canvas, measured from the drawing area's corner: a canvas of 1000 by 800
  // with insets of 100 left and 50 top gives (400, 350). That point stays in place while zooming.
  const Offset focal{_canvasSize.width() / 2 - _insets.left(), _canvasSize.height() / 2 - _insets.top()};
  _controller->setView(_controller->view().zoomToward(focal, factor));
}

bool AnnotationCanvas::_onShortcutKey(QKeyEvent* event, bool dryRun) {
  if (event->key() == Qt::Key_Space) {
    if (!dryRun) _trackSpace(event);
    return false;  // the handlers above the canvas still see it
  }
  // Auto-repeat is refused, so holding a key acts once, and while the editor is open the keys
  // belong to its text.
  if (event->type() == QEvent::KeyRelease || event->isAutoRepeat() || _editorPos) return false;
  // On macOS Qt reports Command as Control and the Control key as Meta, so either one counts.
  const bool mod = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int key = event->key();
  // Both modes run through the same conditions and only the action itself is skipped in a dry run,
  // so its answer matches what the real key press returns.
  auto act = [dryRun](auto&& f) {
    if (!dryRun) f();
    return true;
  };
  if (mod && key == Qt::Key_Z) return act([&] { shift ? _controller->redo() : _controller->undo(); });
  if (mod && key == Qt::Key_Y) return act([&] { _controller->redo(); });
  // Plus often shares a key with equals, so depending on the layout and Shift either code may
  // arrive.
  if (mod && (key == Qt::Key_Equal || key == Qt::Key_Plus)) return act([&] { _zoomByKey(kKeyZoomIn); });
  if (mod && key == Qt::Key_Minus) return act([&] { _zoomByKey(kKeyZoomOut); });
  if (mod && key == Qt::Key_0) return act([&] { _controller->setView(ViewTransform{}); });
  if (mod && key == Qt::Key_C) {
    // The clipboard holds the item itself, not its id, so it can be pasted after the original was
    // deleted. With nothing selected the key ends up unhandled.
    if (DrawingPtr selected = findDrawing(_controller->drawings(), _controller->selectedId()))
      return act([&] { _clipboard = std::move(selected); });
  }
  if (mod && key == Qt::Key_V && _clipboard) {
    return act([&] {
      // Each paste gets a fresh id, because selection, dragging and deletion find items by id.
      const DrawingPtr copy = duplicateDrawing(*_clipboard, newUlid());
      _controller->addDrawing(copy);
      _controller->setSelectedId(copy->id());
    });
  }
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    // A selection that names nothing counts as none.
    DrawingPtr target = findDrawing(_controller->drawings(), _controller->selectedId());
    if (!target && !_controller->selectedId()) target = findDrawing(_controller->drawings(), _controller->hoveredId());
    if (!target) return false;
    return act([&] {
      const std::string id = target->id();
      DrawingList next;
      for (const DrawingPtr& d : _controller->drawings())
        if (d->id() != id) next.push_back(d);
      _controller->replaceDrawings(next);
      // Selection and hover are cleared only if they named the deleted item; another item keeps
      // its state.
      if (_controller->selectedId() == id) _controller->setSelectedId(std::nullopt);
      if (_controller->hoveredId() == id) _controller->setHoveredId(std::nullopt);
    });
  }
  // Escape counts as handled even when nothing is selected.
  if (key == Qt::Key_Escape) return act([&] { _controller->setSelectedId(std::nullopt); });
  return false;
}

void AnnotationCanvas::keyPressEvent(QKeyEvent* event) {
  const bool handled = guardedKey("key", [&] { return _onShortcutKey(event, false); });
  // An ignored key press is passed on by Qt to the parent widget.
  handled ? event->accept() : event->ignore();
}

void AnnotationCanvas::keyReleaseEvent(QKeyEvent* event) {
  // Only the space bar has an effect here, since _onShortcutKey refuses other releases. The event
  // is ignored whatever the result, so the parents see it too.
  guardedKey("key", [&] { return _onShortcutKey(event, false); });
  event->ignore();
}

bool AnnotationCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (!_textEdit) return QWidget::eventFilter(watched, event);
  if (watched == _textEdit) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        return guardedKey("editor key", [&] {
          // Tracked in the editor as well, so that a space bar released there does not leave the
          // held state on. The space is still typed, because _onEditorKey does not take it.
          _trackSpace(key);
          return _onEditorKey(key);
        });
      }
      case QEvent::ShortcutOverride: {
        // Enter and Escape belong to the editor while it is open, not to the window's actions.
        const int k = static_cast<QKeyEvent*>(event)->key();
        // Accepting this event makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) event->accept();
        return false;
      }
      case QEvent::InputMethod:
        // Finishing or dropping a composition sends an empty preedit string, which clears the
        // flag.
        _composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        return false;
      default:
        return false;
    }
  }
  if (watched == _textEdit->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    // The canvas lies under its editor: a press there is the canvas's first.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // Taken before the press is handled, because handling it may close, reopen or move the editor.
    const int generation = _editorGeneration;
    const QPointF pos = _textEdit->viewport()->mapTo(this, mouse->position());
    guardedKey("editor press", [&] {
      _onPointerDown(pos, Qt::LeftButton, mouse->modifiers());
      return true;
    });
    // Closed or reopened by the press: the editor must not act on it as well.
    if (!_editorPos || generation != _editorGeneration) return true;
    // The editor keeps the press and its pointer, so no gesture may begin under it.
    _panning = false;
    _activeHandle.reset();
    _dragId.reset();
    _laserActive = false;
    if (!_pendingPlacement) {
      _draft.reset();
      _pencilPoints.clear();
    }
    _updateCursor();
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vp::annotation
