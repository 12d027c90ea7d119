/*
 * Opens a floating list for a field that is tapped, keeps it placed against that field and closes
 * it again. Opening builds an overlay layer with a rounded panel, fills it with the rows of the
 * subclass and hands placement to a follower, which calls `place()` with the field's rectangle or
 * null. `_open` and the guarded pointers to layer, panel and content are the shared state, and
 * `closeList()` is where they are reset before the layer is deleted later. The rows and their step
 * buttons lay themselves out and paint by hand, and rows also move the keyboard focus among
 * themselves.
 */
#include "presentation/widgets/dropdown_base.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/popup_shadow.h"

namespace vp {

namespace {

class ListPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A plain QWidget ignores a press, which would then travel up to the layer the panel lies in.
  // Accepting it keeps a press on the padding between rows inside the list.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// Used twice, as the panel's layout margin and in the height computed by `place()`. The two must
// agree, or the last row is cut off or followed by a gap.
constexpr int kDropdownBasePanelPadding = 4;

}  // namespace

// The open list by keys: Up and Down move between its rows, Escape closes it and gives the
// keyboard back to the field.
class DropdownListKeys : public QObject {
 public:
  // The panel is the parent, so the filter dies with the list it watches and `_panel` needs no
  // guard.
  DropdownListKeys(QWidget* panel, std::function<void()> onEscape) : QObject(panel), _panel(panel), _onEscape(std::move(onEscape)) {
    panel->installEventFilter(this);
  }

  // The rows that can take focus, from top to bottom. `isVisibleTo(_panel)` also works while the
  // panel itself is still hidden, which it is until `place()` first shows it.
  QList<DropdownListRow*> rows() const {
    QList<DropdownListRow*> out;
    for (auto* row : _panel->findChildren<DropdownListRow*>())
      if (row->isVisibleTo(_panel) && row->interactive()) out.append(row);
    // `findChildren` follows the widget tree, so rows are sorted by their position within the
    // panel to match what the user sees.
    std::sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
      return a->mapTo(_panel, QPoint()).y() < b->mapTo(_panel, QPoint()).y();
    });
    return out;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      _onEscape();
      return true;
    }
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
    const QList<DropdownListRow*> list = rows();
    // With no row to go to, the arrow key is still consumed so it does not act on anything outside
    // the list.
    if (list.isEmpty()) return true;
    const qsizetype at = list.indexOf(qobject_cast<DropdownListRow*>(QApplication::focusWidget()));
    // Without a focused row, either arrow goes to the first one. Otherwise the move stops at the
    // ends: in a list of 5, Down at index 4 stays at 4 and Up at index 0 stays at 0.
    const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + (key->key() == Qt::Key_Up ? -1 : 1), 0, list.size() - 1);
    list[next]->setFocus(Qt::TabFocusReason);
    return true;
  }

 private:
  QWidget* _panel;
  std::function<void()> _onEscape;
};

DropdownFieldBase::DropdownFieldBase(QWidget* parent) : KitControl(parent) {}

void DropdownFieldBase::keyPressEvent(QKeyEvent* e) {
  const bool opens = e->key() == Qt::Key_F4 || ((e->modifiers() & Qt::AltModifier) && e->key() == Qt::Key_Down);
  if (opens && interactive()) {
    activate();
    return;
  }
  KitControl::keyPressEvent(e);
}

DropdownFieldBase::~DropdownFieldBase() {
  // Leaving the screen takes an open list with it; no callback runs.
  if (_layer) delete _layer.data();
}

QWidget* DropdownFieldBase::listPanel() const { return _panel.data(); }

// The second tap on an open field closes it. Either sign of an open list is enough, so a layer
// that was destroyed from elsewhere still gets its leftover `_open` flag reset.
void DropdownFieldBase::tapped() {
  if (_open || _layer) {
    closeList();
    return;
  }
  if (!isLaidOutAndVisible(this)) return;
  openList();
}

void DropdownFieldBase::openList() {
  _open = true;
  update();
  auto* layer = new OverlayLayer(this);
  layer->setObjectName(QStringLiteral("vpDropdownLayer"));
  _layer = layer;
  // The callbacks below belong to objects that may outlive the field, so they hold a guarded
  // pointer and check it instead of capturing `this`.
  QPointer<DropdownFieldBase> self(this);
  layer->setOutsideClickHandler([self] { if (self) self->closeList(); });

  auto* panel = new ListPanel(layer);
  panel->setObjectName(QStringLiteral("vpDropdownList"));
  applyPopupShadow(panel);
  _panel = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(kDropdownBasePanelPadding, kDropdownBasePanelPadding, kDropdownBasePanelPadding, kDropdownBasePanelPadding);
  QWidget* content = buildListContent();
  // Kept apart from the panel because `place()` needs the full height of the rows, which a scroll
  // area's own size hint would not give.
  _content = content;
  if (listRules().scrolls) {
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(scroll);
  } else {
    // Without a scroll area nothing limits the content, and `place()` gives the panel its full
    // height.
    content->setParent(panel);
    column->addWidget(content);
  }
  auto* follower = new AnchorFollower(this, layer, [self](const QRect* field) { if (self) self->place(field); });
  follower->refresh();
  auto* keys = new DropdownListKeys(panel, [self] {
    // `closeList()` moves the focus only if it was inside the list; the extra `setFocus` covers
    // Escape pressed with the focus elsewhere.
    if (!self) return;
    self->closeList();
    self->setFocus(Qt::TabFocusReason);
  });
  // Opened from the keyboard, the keyboard goes on into the list, at its current row.
  if (hasFocus() && keyboardDriven()) {
    const QList<DropdownListRow*> rows = keys->rows();
    DropdownListRow* start = rows.isEmpty() ? nullptr : rows.front();
    for (DropdownListRow* row : rows)
      if (row->accessibleChecked().value_or(false)) start = row;
    if (start) start->setFocus(Qt::TabFocusReason);
  }
}

// Called with the field's rectangle in the layer's coordinates. With null the panel is only
// hidden: the list stays open and comes back at the next call that has a rectangle.
void DropdownFieldBase::place(const QRect* field) {
  if (!_panel || !_layer) return;
  if (!field) {
    _panel->hide();  // the field is not on screen
    return;
  }
  const ListRules rules = listRules();
  // Never narrower than its field: a wider field would show behind the list's right edge.
  const double width = std::max(dropdownListWidth(field->width(), rules.minWidth, rules.maxWidth),
                                double(field->width()));
  // The side is chosen with the final width, after it has been widened to the field, so that the
  // overflow test matches the geometry set below.
  const bool right = dropdownAlignsRight(field->left(), width, _layer->width());
  const double top = field->top(), bottom = field->top() + field->height();
  // The direction depends on `wantedHeight`, not on how many rows there are, so a short list opens
  // on the same side as a long one.
  const DropdownFlip flip = resolveDropdownFlip(right, rules.wantedHeight, _layer->height(), bottom, top, rules.gap);
  _flip = flip;
  const int contentHeight = (_content ? _content->sizeHint().height() : 0) + 2 * kDropdownBasePanelPadding;
  // Only a scrolling list is cut to the room found. For example, 12 rows of 30 need 360 + 8 = 368,
  // and with a `maxHeight` of 280 the panel becomes 280 high and the rest scrolls.
  const int height = rules.scrolls ? std::min(contentHeight, int(flip.maxHeight)) : contentHeight;
  const double x = right ? field->left() + field->width() - width : field->left();
  // Above the field, the real height is subtracted so the panel's bottom edge keeps the gap. A
  // field top of 464, a gap of 4 and a height of 158 give 464 - 4 - 158 = 302.
  const double y = flip.opensAbove() ? top + flip.offsetY - height : bottom + flip.offsetY;
  _panel->setGeometry(int(x), int(y), int(width), height);
  _panel->show();
  _panel->raise();
}

// Does nothing on a closed list. The focus is moved while the layer is still visible, since hiding
// it would make Qt choose another widget. The members are cleared before the layer is hidden, so a
// `place()` arriving late returns at once, and `listClosed()` runs last, when `isOpen()` is
// already false.
void DropdownFieldBase::closeList() {
  if (_layer) {
    OverlayLayer* layer = _layer.data();
    // A choice made by keys leaves the keyboard on the field, not on the page behind.
    if (QWidget* focused = QApplication::focusWidget(); focused && layer->isAncestorOf(focused))
      setFocus(Qt::TabFocusReason);
    _layer = nullptr;
    _panel = nullptr;
    layer->hide();
    layer->deleteLater();  // a row of it may be in its own click handler
  }
  if (_open) {
    _open = false;
    listClosed();
    update();
  }
}

DropdownListRow::DropdownListRow(const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  setFixedHeight(30);  // 28 and a 1 px margin above and below
  setMinimumWidth(0);
}

// Handles the arrows for a row that has the focus. At the first or last row the focus stays put,
// yet the key is accepted so it does not also reach the panel's filter or scroll the area.
void DropdownListRow::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) return KitControl::keyPressEvent(e);
  // The panel is found by the object name given in `openList()`; renaming it there breaks this
  // search. A row used outside such a panel leaves the key to `KitControl`.
  QWidget* panel = parentWidget();
  while (panel && panel->objectName() != QLatin1String("vpDropdownList")) panel = panel->parentWidget();
  if (!panel) return KitControl::keyPressEvent(e);
  QList<DropdownListRow*> rows;
  for (auto* row : panel->findChildren<DropdownListRow*>())
    if (row->isVisibleTo(panel) && row->interactive()) rows.append(row);
  std::sort(rows.begin(), rows.end(), [panel](QWidget* a, QWidget* b) {
    return a->mapTo(panel, QPoint()).y() < b->mapTo(panel, QPoint()).y();
  });
  const qsizetype at = rows.indexOf(this);
  const qsizetype next = at + (e->key() == Qt::Key_Up ? -1 : 1);
  if (next >= 0 && next < rows.size()) {
    rows[next]->setFocus(Qt::TabFocusReason);
    // The list may sit in a scroll area, and focus set by code does not scroll it, so the new row
    // is brought into view here.
    for (QWidget* w = rows[next]->parentWidget(); w && w != panel; w = w->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(rows[next], 0, 0);
  }
  e->accept();
}

void DropdownListRow::setLeading(QWidget* leading) {
  _leading = leading;
  _leading->setParent(this);
  // Places the widget now instead of at the next resize. The handler never reads its event, so
  // null is fine.
  resizeEvent(nullptr);
}

void DropdownListRow::setDot(std::optional<QColor> dot) { _dot = dot; update(); }

void DropdownListRow::setSteps(std::function<void()> onPrevious, std::function<void()> onNext) {
  _steps = {new DropdownStepButton(false, std::move(onPrevious), this),
            new DropdownStepButton(true, std::move(onNext), this)};
  resizeEvent(nullptr);
}

// The current row keeps its stronger fill under the mouse, because it is tested before hovering.
QColor DropdownListRow::fillColor() const {
  if (_current) return colors::withOpacity(colors::accent, 0.3);
  if (hovered()) return colors::withOpacity(colors::accent, 0.1);
  return Qt::transparent;
}

void DropdownListRow::resizeEvent(QResizeEvent*) {
  int x = 8;
  if (_leading) {
    _leading->move(x, (height() - _leading->height()) / 2);
    x += _leading->width() + 8;
  }
  int right = width() - 4;
  // Buttons are placed from the right edge inwards, last one first. In a row 200 wide the "Next"
  // button starts at 174 and "Previous" at 150.
  for (int i = int(_steps.size()) - 1; i >= 0; --i) {
    _steps[i]->setGeometry(right - 22, (height() - 22) / 2, 22, 22);
    right -= 24;
  }
}

// The room left for the text, which must follow `resizeEvent()`. With two steps in a row 200 wide
// it ends at 200 - 8 - 48 = 144, 6 px before the first button. `std::max` keeps the width from
// going negative in a very narrow row.
QRectF DropdownListRow::labelBox() const {
  double x = 8;
  if (_leading) x += _leading->width() + 8;
  if (_dot) x += 8 + 8;
  const double right = width() - 8 - (_steps.isEmpty() ? 0 : 24 * _steps.size());
  return QRectF(x, 1, std::max(0.0, right - x), height() - 2);
}

void DropdownListRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = fillColor();
  if (fill.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 6, 6);
  }
  const QRectF box = labelBox();
  if (_dot) {
    p.setPen(Qt::NoPen);
    p.setBrush(*_dot);
    // `labelBox()` reserved 16 px for the dot. With no leading widget the text starts at 24, so
    // the centre is at 12 and the dot covers 8 to 16.
    p.drawEllipse(QPointF(box.left() - 12, height() / 2.0), 4, 4);
  }
  QFont f = font();
  f.setPixelSize(13);
  if (_bold) f.setWeight(QFont::Bold);
  p.setFont(f);
  p.setPen(_bold ? colors::accent : colors::text);
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(box.width())));
}

DropdownStepButton::DropdownStepButton(bool next, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _next(next), _onTap(std::move(onTap)) {
  setFixedSize(22, 22);
  // `acceptsPointer()` depends on `_onTap`, which is not yet set while the `KitControl`
  // constructor runs, so the state has to be worked out again here.
  refreshInteractivity();
}

void DropdownStepButton::mousePressEvent(QMouseEvent* e) {
  KitControl::mousePressEvent(e);
  // Accepted after the base handler, so this holds whatever that handler left in the event.
  e->accept();
}

void DropdownStepButton::mouseReleaseEvent(QMouseEvent* e) {
  KitControl::mouseReleaseEvent(e);
  e->accept();
}

QColor DropdownStepButton::glyphColor() const {
  if (!interactive()) return colors::withOpacity(colors::secondaryText, 0.3);
  return hovered() ? colors::text : colors::secondaryText;
}

void DropdownStepButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (interactive() && hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.06));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  paintGlyph(p, _next ? Glyph::chevronRight : Glyph::chevronLeft, QRectF(3, 3, 16, 16), glyphColor());
}

}  // namespace vp
