/*
 * Supplies the parts the in-cell editors are built from: the popup's direction, a floating panel
 * that tracks its editor, a line field with its own hint, a list that builds only the rows in
 * view, and painted rows and icons. CellEditorPopup keeps its panel in an OverlayLayer, and an
 * AnchorFollower hands place the editor's box, or null, to move or hide it. LazyRowList sends
 * count changes, resizes and scrolling through buildVisible, which asks the builder for the
 * missing rows. Popup layers and list rows are hidden at once but deleted later, because one of
 * their own click handlers may still be running.
 */
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScrollBar>

#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/clickable.h"

namespace vp {

namespace {

// The popup's rounded background. A mouse event that a widget ignores goes on to its parent, here
// the layer, so the panel accepts both press and release itself.
class CellEditorSupportPopupPanel : public QWidget {
 public:
  CellEditorSupportPopupPanel(double radius, QWidget* parent) : QWidget(parent), _radius(radius) {
    setObjectName(QStringLiteral("cellEditorPopup"));
  }

 protected:
  // A click on the panel's own background is not a click outside it.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }

 private:
  double _radius;
};

}  // namespace

// With a window 800 high, a row of 36 and 200 needed, a top of 700 leaves 64 below and opens
// upward, while a top of 500 leaves 264 and opens downward. In a window 200 high, a top of 50
// leaves 114, which is too little but still more than the 50 above, so it opens downward.
bool popupOpensUpward(double top, double windowHeight, double rowHeight, double neededSpace) {
  const double below = windowHeight - top - rowHeight;
  if (std::isnan(below)) return false;
  return below < neededSpace && top > below;
}

bool computePopupOpensUpward(const QWidget* editor, const CellPopupMetrics& metrics) {
  if (!isLaidOutAndVisible(editor)) return false;
  const QWidget* window = editor->window();
  const double top = editor->mapTo(window, QPoint(0, 0)).y();
  // The row height comes from the metrics, whereas place() later uses the editor's real height.
  return popupOpensUpward(top, window->height(), metrics.rowHeight, metrics.neededSpace);
}

// ---- popup -------------------------------------------------------------------------------

CellEditorPopup::CellEditorPopup(QWidget* editor, bool opensUpward, int width, double radius,
                                 std::function<void()> onOutsideClick)
    : _editor(editor), _upward(opensUpward), _passesClicks(!onOutsideClick), _width(width) {
  // The initializer list has already derived _passesClicks from the handler, which is moved away
  // below; testing the handler after that move would be unreliable.
  auto* layer = new OverlayLayer(editor);
  layer->setObjectName(QStringLiteral("cellEditorLayer"));
  if (onOutsideClick) layer->setOutsideClickHandler(std::move(onOutsideClick));
  _layer = layer;
  _panel = new CellEditorSupportPopupPanel(radius, layer);
  auto* shadow = new QGraphicsDropShadowEffect(_panel);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 110));
  _panel->setGraphicsEffect(shadow);
  _panel->hide();
  // Without a handler the layer stays hidden until place() has masked it to the panel, so that it
  // does not take clicks meant for the widgets below.
  if (_passesClicks) layer->hide();
  // Created last, because its callback uses _layer and _panel. _height is still 0 here, so the
  // panel stays hidden until setHeight gives it a size.
  _follower = new AnchorFollower(editor, layer, [this](const QRect* box) { place(box); });
}

CellEditorPopup::~CellEditorPopup() {
  // The follower's callback captures this, so it is deleted right now and not later. If it is
  // already gone the QPointer is null, and deleting null does nothing.
  delete _follower.data();
  if (_layer) {
    // The click that ends an edit may still be inside one of the layer's widgets.
    _layer->hide();
    _layer->deleteLater();
  }
}

void CellEditorPopup::setHeight(int height) {
  _height = height;
  refresh();
}

void CellEditorPopup::refresh() {
  if (_follower) _follower->refresh();
}

bool CellEditorPopup::isShowing() const { return _layer && _layer->isVisible() && _panel->isVisible(); }

void CellEditorPopup::place(const QRect* editorBox) {
  if (!_layer) return;
  // The visible region is empty when the editor is hidden or clipped away by its ancestors, for
  // instance when its row is scrolled out of view, even if its box is still known.
  const bool onScreen = editorBox && _editor && !_editor->visibleRegion().isEmpty();
  if (!onScreen || _height <= 0) {
    _panel->hide();
    if (_passesClicks) _layer->hide();
    return;
  }
  const int x = editorBox->left();
  // For an editor at top 300 and 36 high with a popup of 168, y is 132 upward and 336 downward.
  // QRect::bottom() would be one pixel short, hence top plus height.
  const int y = _upward ? editorBox->top() - _height : editorBox->top() + editorBox->height();
  _panel->setGeometry(x, y, _width, _height);
  if (_passesClicks) {
    // The mask limits the layer to the panel's rectangle for painting and for the mouse. It has to
    // be set again whenever the geometry changes.
    _layer->setMask(QRegion(_panel->geometry()));
    _layer->show();
    _layer->raise();
  }
  _panel->show();
  _panel->raise();
}

// ---- query field ---------------------------------------------------------------------------

CellQueryField::CellQueryField(const QString& hint, int textPx, const QColor& textColor, QWidget* parent)
    : QLineEdit(parent), _hint(hint) {
  setFrame(false);
  setFont(cellFont(textPx));
  setTextMargins(6, 0, 6, 0);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                    .arg(textColor.name()));
}

CellQueryField* addEditorQueryField(QWidget* editor, const QString& hint, const QString& initialText,
                                    std::function<void()> onChanged) {
  auto* row = new QHBoxLayout(editor);
  row->setContentsMargins(0, 0, 0, 0);
  auto* field = new CellQueryField(hint, 12, colors::text, editor);
  // Set before the signals are connected, so the initial text does not reach onChanged while the
  // caller still has no pointer to the field.
  field->setText(initialText);
  row->addWidget(field);
  // Focus given to the editor lands in the field, and the field's events pass through the editor's
  // eventFilter before the field handles them.
  editor->setFocusProxy(field);
  field->installEventFilter(editor);
  // Each connection holds its own copy of onChanged and ends with the editor, which is its context
  // object.
  QObject::connect(field, &QLineEdit::textChanged, editor, [onChanged] { onChanged(); });
  QObject::connect(field, &QLineEdit::selectionChanged, editor, [onChanged] { onChanged(); });
  return field;
}

// The hint is painted here because QLineEdit would draw a placeholder in the field's own font, and
// this one is smaller. It shows only while the text is empty.
void CellQueryField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!text().isEmpty() || _hint.isEmpty()) return;
  QPainter p(this);
  p.setFont(cellFont(11));
  p.setPen(colors::secondaryText);
  // The 6 on either side matches the text margins set in the constructor.
  const QRect box = rect().adjusted(6 + 2, 0, -6, 0);
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(_hint, Qt::ElideRight, box.width()));
}

// ---- lazy list ------------------------------------------------------------------------------

LazyRowList::LazyRowList(int rowHeight, RowBuilder builder, QWidget* parent)
    : QScrollArea(parent), _rowHeight(rowHeight), _builder(std::move(builder)), _content(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The content is sized by hand to count times row height, so the scroll bar spans all rows
  // although only a few of them exist.
  setWidgetResizable(false);
  // A click in the list must leave the focus in the query field, since losing it can end the edit.
  setFocusPolicy(Qt::NoFocus);
  setWidget(_content);
  _content->setAutoFillBackground(false);  // setWidget turns it on
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
      "QScrollBar::handle:vertical { background: #373B45; border-radius: 3px; min-height: 20px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

void LazyRowList::setRowCount(int count) {
  // A negative count is treated as an empty list.
  _count = std::max(0, count);
  _content->resize(viewport()->width(), _count * _rowHeight);
  buildVisible(true);
}

void LazyRowList::rebuildRows() { buildVisible(true); }

// The order matters: buildVisible returns at once without a builder, so the rows must go while it
// is still set. A count of 0 makes the last index -1, so all rows are dropped and none built.
// Clearing the builder then frees what it captured and turns later scrolls and resizes into
// no-ops.
void LazyRowList::detach() {
  _count = 0;
  buildVisible(true);
  _builder = nullptr;
}

int LazyRowList::scrollOffset() const { return verticalScrollBar()->value(); }
// The scroll bar clamps the offset to its range, so the value read back can differ from the one
// passed in.
void LazyRowList::setScrollOffset(int offset) { verticalScrollBar()->setValue(offset); }
int LazyRowList::visibleHeight() const { return viewport()->height(); }

QWidget* LazyRowList::rowWidget(int index) const {
  auto it = _rows.find(index);
  return it == _rows.end() ? nullptr : it->second;
}

// The visitor must not scroll, resize or rebuild the list, because buildVisible would change _rows
// in the middle of this loop.
void LazyRowList::forEachRow(const std::function<void(int, QWidget*)>& visit) const {
  for (const auto& [index, row] : _rows) visit(index, row);
}

// With rows of 28 and a view of 140 at offset 0, row 6 spans 168 to 196, so the offset becomes 56
// and the row sits at the bottom edge. A row already in full view moves nothing.
void LazyRowList::ensureRowVisible(int index) {
  const int top = index * _rowHeight;
  const int offset = scrollOffset();
  if (top < offset) setScrollOffset(top);
  else if (top + _rowHeight > offset + visibleHeight()) setScrollOffset(top + _rowHeight - visibleHeight());
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  _content->resize(viewport()->width(), _count * _rowHeight);
  // Rows get their width when they are built, so a new viewport width needs all of them built
  // again.
  buildVisible(true);
}

void LazyRowList::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  // Runs after the base class has moved the content. Rows still in view are kept, so scrolling
  // builds only those that come in.
  buildVisible(false);
}

void LazyRowList::buildVisible(bool rebuildAll) {
  if (!_builder) return;
  const int offset = scrollOffset();
  const int first = std::max(0, offset / _rowHeight);
  // At offset 70 with rows of 28 and a view of 140, first is 2 and last is 7, so partly visible
  // rows count. The view is taken as at least one row high, which lets a list without a height yet
  // build something. The row height must not be 0.
  const int last = std::min(_count - 1, (offset + std::max(visibleHeight(), _rowHeight)) / _rowHeight);
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (rebuildAll || it->first < first || it->first > last) {
      // A row may be running its own click; let it finish first.
      it->second->hide();
      it->second->deleteLater();
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = first; i <= last; ++i) {
    if (_rows.count(i)) continue;
    // The builder must return a new, non-null widget with the given parent, which then owns it;
    // the list sets its position and size.
    QWidget* row = _builder(i, _content);
    row->setGeometry(0, i * _rowHeight, _content->width(), _rowHeight);
    // Needed because a child added to a parent that is already visible stays hidden until it is
    // shown.
    row->show();
    _rows[i] = row;
  }
}

// ---- rows ------------------------------------------------------------------------------------

CellOptionRow::CellOptionRow(const QString& text, QColor dot, int dotSize, std::function<void()> onTap,
                             std::function<void()> onHover, QWidget* parent)
    : KitControl(parent), _text(text), _dot(dot), _dotSize(dotSize), _onTap(std::move(onTap)),
      _onHover(std::move(onHover)) {
  setFixedHeight(28);
  // Without tracking, move events arrive only while a button is held, and the highlight would not
  // follow the pointer.
  setMouseTracking(true);
}

void CellOptionRow::setLeading(QWidget* leading) {
  _leading = leading;
  leading->setParent(this);
  // Called by hand to position the new widget, as no real resize may follow. The handler never
  // reads its event, so null is fine here.
  resizeEvent(nullptr);
}

// The highlight follows the pointer only when it moves: a popup that opens under a resting
// pointer must keep the cell's own value highlighted, or Enter would commit another option.
void CellOptionRow::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (_onHover) _onHover();
}

void CellOptionRow::resizeEvent(QResizeEvent*) {
  if (_leading) _leading->move(8, (height() - _leading->height()) / 2);
}

void CellOptionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
  if (_fill > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, _fill));
    p.drawRoundedRect(box, 6, 6);
  }
  // Positions add up from the left: with a leading widget 16 wide and a dot of 8, the dot starts
  // at 30 and the text at 44. Without the leading widget they start at 8 and 22.
  double x = 8;
  if (_leading) x += _leading->width() + 6;
  p.setPen(Qt::NoPen);
  p.setBrush(_dot);
  p.drawEllipse(QRectF(x, box.center().y() - _dotSize / 2.0, _dotSize, _dotSize));
  x += _dotSize + 6;
  p.setFont(cellFont(12));
  p.setPen(colors::text);
  // Clamped at 0, since in a very narrow row the text would otherwise get a negative width.
  const QRectF textBox(x, box.top(), std::max(0.0, box.right() - 8 - x), box.height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(_text, Qt::ElideRight, int(textBox.width())));
}

EditOptionsRow::EditOptionsRow(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("editOptionsRow"));
  setFixedHeight(kHeight);
}

void EditOptionsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.1));
    p.drawRoundedRect(box, 6, 6);
  }
  paintCellIcon(p, CellIcon::edit, QRectF(8, box.center().y() - 6, 12, 12), colors::secondaryText);
  p.setFont(cellFont(11, QFont::Normal, true));
  p.setPen(colors::secondaryText);
  // The 36 is the 28 taken up by the icon and its gaps plus 8 left free on the right.
  p.drawText(QRectF(8 + 12 + 8, box.top(), box.width() - 36, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Edit options..."));
}

// ---- icons -----------------------------------------------------------------------------------

void paintCellIcon(QPainter& p, CellIcon icon, const QRectF& box, const QColor& color) {
  // Paired with the restore at the end, so the caller's pen, brush and render hints survive.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The largest centred square in the box is used, so an icon keeps its proportions in an oblong
  // box.
  const double s = std::min(box.width(), box.height());
  const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  // Glyphs on a 24-unit grid, like the platform's icon set.
  auto at = [&](double x, double y) { return QPointF(b.left() + x * s / 24.0, b.top() + y * s / 24.0); };
  // In a 16-pixel box one grid unit is two thirds of a pixel, so this circle runs from about 1.3
  // to 14.7.
  const QRectF circle(at(2, 2), at(22, 22));
  // Cuts the stroked mark out of the disc as a hole, so whatever lies behind the icon shows
  // through and no second colour is needed.
  auto cutOut = [&](const QPainterPath& mark, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width * s / 24.0);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath disc;
    disc.addEllipse(circle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(disc.subtracted(stroker.createStroke(mark)));
  };
  switch (icon) {
    case CellIcon::checkCircle: {
      QPainterPath mark;
      mark.moveTo(at(6.8, 12.4));
      mark.lineTo(at(10.2, 15.8));
      mark.lineTo(at(17.2, 8.8));
      cutOut(mark, 2.2);
      break;
    }
    case CellIcon::cancelCircle: {
      QPainterPath mark;
      mark.moveTo(at(8.2, 8.2));
      mark.lineTo(at(15.8, 15.8));
      // Starts a second, separate stroke; a lineTo here would join the two arms of the cross.
      mark.moveTo(at(15.8, 8.2));
      mark.lineTo(at(8.2, 15.8));
      cutOut(mark, 2.2);
      break;
    }
    case CellIcon::dash:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRect(QRectF(at(5, 11), at(19, 13)));
      break;
    case CellIcon::dashCircleOutline:
      p.setPen(QPen(color, 2 * s / 24.0));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(at(3, 3), at(21, 21)));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRect(QRectF(at(7, 11), at(17, 13)));
      break;
    case CellIcon::notes:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRect(QRectF(at(3, 6), at(21, 8)));
      p.drawRect(QRectF(at(3, 11), at(21, 13)));
      p.drawRect(QRectF(at(3, 16), at(15, 18)));
      break;
    case CellIcon::add:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRect(QRectF(at(5, 11), at(19, 13)));
      p.drawRect(QRectF(at(11, 5), at(13, 19)));
      break;
    case CellIcon::close:
      paintGlyph(p, Glyph::close, b, color);
      break;
    case CellIcon::edit:
      paintGlyph(p, Glyph::edit, b, color);
      break;
  }
  p.restore();
}

QFont cellFont(int pixelSize, int weight, bool italic) {
  // Starts from the application font, so a change of the app's family reaches the cell editors
  // too.
  QFont f = QApplication::font();
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  return f;
}

QColor optionColor(const std::string& option, const std::vector<std::string>& options,
                   const std::optional<std::map<std::string, std::string>>& colors) {
  // An empty optional becomes a null pointer. In this function colors is the parameter, which
  // hides the namespace of that name.
  return resolveOptionDotColor(option, options, colors ? &*colors : nullptr);
}

std::vector<std::string> filterCandidates(const std::vector<std::string>& candidates, const QString& query) {
  if (query.isEmpty()) return candidates;
  // Lowered once for the whole loop. The query "RE" keeps "Breakout" and "Retest" and drops
  // "Scalp", as a match may sit anywhere in the text.
  const QString needle = query.toLower();
  std::vector<std::string> out;
  for (const std::string& c : candidates)
    if (QString::fromStdString(c).toLower().contains(needle)) out.push_back(c);
  return out;
}

}  // namespace vp
