/*
 * Builds the searchable menu: a trigger widget opens a popup in an overlay layer, and the popup
 * can open a sort and source panel over itself. Typing, picking a sort and picking a source each
 * change one input and then call rebuildList(), which recreates the rows from the model's filtered
 * and sorted indices. Closing by pick, action, Escape, outside click or replacement goes through
 * closeWith(), which reports to the trigger's callback once. The file-level pointer to the open
 * popup keeps menus exclusive, so open() dismisses the old one before it registers the new one.
 */
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include "data/preferences/preferences_store.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/popup_shadow.h"

namespace vp {

namespace {

// The one popup now open, shared by all triggers. Being a QPointer, it turns null if the popup is
// destroyed by its parent.
QPointer<SheetMenuPopup> gActive;

// The #AARRGGBB form keeps the alpha in Qt style sheets: red at alpha 128 gives "#80ff0000".
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A row with the hover tint and a click anywhere on it.
class HoverRow : public QWidget {
 public:
  // A set `current` is the fixed fill of a chosen row and takes the place of the hover tint;
  // without it the row is filled only while hovered.
  HoverRow(int height, std::function<void()> onTap, QWidget* parent, double radius = 8,
           std::optional<QColor> current = std::nullopt)
      : QWidget(parent), _onTap(std::move(onTap)), _radius(radius), _current(current) {
    setFixedHeight(height);
    setCursor(handClickableCursor(true));
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release, and only inside the row, so a press can be cancelled by dragging off before
    // letting go. The callback may close the menu that holds this row; that path uses
    // deleteLater(), so the row outlives the call.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QColor fill = Qt::transparent;
    if (_current) fill = *_current;
    else if (_hovered) fill = colors::withOpacity(colors::accent, 0.10);
    if (fill.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), _radius, _radius);
  }

 private:
  std::function<void()> _onTap;
  double _radius;
  std::optional<QColor> _current;
  bool _hovered = false;
};

// The check mark of the current choice, or an empty space of the same width.
QLabel* checkMark(bool shown, QWidget* parent) {
  auto* mark = new QLabel(parent);
  mark->setFixedSize(18, 18);
  if (shown) mark->setPixmap(glyphIcon(Glyph::check, colors::accent, 16).pixmap(16, 16));
  return mark;
}

QLabel* textLabel(const QString& text, const QColor& color, bool bold, QWidget* parent, int px = 13) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  // The transparent background lets the fill painted by the row behind show through the text.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  return label;
}

// A label cut with an ellipsis to its width.
class SearchableSheetMenuElidedLabel : public QLabel {
 public:
  SearchableSheetMenuElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), _full(text) {
    // With the Ignored policy the text's own width puts no demand on the layout, so a long name
    // shrinks to the space left instead of pushing the other cells out. It also keeps the
    // shortened text set on resize from changing the width the layout hands out.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
  }
  QString fullText() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // Cuts from the full text, not from what is displayed, so the name comes back whole when the
    // label grows again.
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
  }

 private:
  QString _full;
};

QWidget* searchableSheetMenuDivider(QWidget* parent, const QColor& color = colors::divider) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(false);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(css(color)));
  // Makes Qt draw the style sheet background on a widget that has no paint code of its own.
  line->setAttribute(Qt::WA_StyledBackground);
  return line;
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
  auto* label = textLabel(text.toUpper(), colors::secondaryText, true, parent, 10);
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  label->setFont(f);
  label->setContentsMargins(8, 6, 8, 2);
  return label;
}

// The 16 x 16 broker logo: vector when the path ends in ".svg", else a scaled raster.
QWidget* brokerLogo(const QString& asset, QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setFixedSize(16, 16);
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined contents, so it is cleared first. If a raster file cannot be
  // loaded, this blank image is used and the logo still takes up its 16 pixels.
  pixmap.fill(Qt::transparent);
  if (asset.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgRenderer renderer(asset);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(0, 0, 16, 16));
  } else {
    QPixmap raster(asset);
    // The aspect ratio is kept, so a 32 x 16 image becomes 16 x 8 rather than being stretched to a
    // square.
    if (!raster.isNull()) pixmap = raster.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  box->setPixmap(pixmap);
  return box;
}

// Draws its own icon, three slider lines with a knob on each, instead of loading one. The active
// state only changes the line colour; the hover state adds a rounded tint behind it.
class TuneButton : public QWidget {
 public:
  TuneButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedSize(32, 32);
    setCursor(handClickableCursor(true));
  }
  void setActive(bool active) { _active = active; update(); }
  bool active() const { return _active; }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.18));
      p.drawRoundedRect(rect(), 6, 6);
    }
    const QColor c = _active ? colors::accent : colors::secondaryText;
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Positions within the fixed 32 x 32 box: lines at these heights run from x 8 to 24, and each
    // knob sits on its line at the matching x, for example (19, 10) on the first.
    const double ys[] = {10, 16, 22};
    const double knobs[] = {19, 12, 21};
    for (int i = 0; i < 3; ++i) {
      p.drawLine(QPointF(8, ys[i]), QPointF(24, ys[i]));
      p.setBrush(colors::elevated);
      p.drawEllipse(QPointF(knobs[i], ys[i]), 2.2, 2.2);
    }
  }

 private:
  std::function<void()> _onTap;
  bool _hovered = false, _active = false;
};

// A #1A1D22 rounded panel.
class Panel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::elevated);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole outline
    // inside the widget and lands it on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// Covers the layer it is given and tells a press on bare area from one on its child panel. It also
// swallows presses and wheel turns, so nothing beneath reacts while the panel is open.
class PanelBarrier : public QWidget {
 public:
  PanelBarrier(QWidget* layer, std::function<void()> onOutside) : QWidget(layer), _onOutside(std::move(onOutside)) {
    setGeometry(layer->rect());
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    // Presses that the panel or its rows leave unhandled bubble up to here, so the position is
    // checked for a child before the press counts as outside.
    if (childAt(e->position().toPoint()) == nullptr && _onOutside) {
      // The local copy keeps the callback alive even if the call destroys this widget and its
      // member with it.
      auto outside = _onOutside;
      outside();
    }
  }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }

 private:
  std::function<void()> _onOutside;
};

}  // namespace

// Tries right, then left, then a clamped position that may overlap the popup. With a popup at 100
// that is 260 wide and a panel of 220, the right side is 364 and ends at 584, which fits a window
// of 600 (limit 592). In a window of 560 (limit 552) it does not fit, the left side would be -124,
// and the result is 560 - 8 - 220 = 332.
int sheetMenuPanelLeft(const QRect& popup, int panelWidth, int windowWidth) {
  // Beside the list rather than over it: to the right, or to the left without room there.
  constexpr int gap = 4, margin = 8;
  const int right = popup.left() + popup.width() + gap;
  if (right + panelWidth <= windowWidth - margin) return right;
  const int left = popup.left() - gap - panelWidth;
  if (left >= margin) return left;
  // The margin wins over the right edge, so in a very narrow window the panel starts at 8 and may
  // run past the right side.
  return std::max(margin, windowWidth - margin - panelWidth);
}

namespace {

// Uses left plus width and top plus height because QRect's own right and bottom are one pixel
// less. For a rectangle at (10, 20) sized 100 x 30, the bottom right corner here is (110, 50), so
// popup and trigger edges line up without an off-by-one.
QPoint cornerOf(const QRect& r, DropdownCorner c) {
  switch (c) {
    case DropdownCorner::topLeft: return r.topLeft();
    case DropdownCorner::topRight: return {r.left() + r.width(), r.top()};
    case DropdownCorner::bottomLeft: return {r.left(), r.top() + r.height()};
    case DropdownCorner::bottomRight: return {r.left() + r.width(), r.top() + r.height()};
  }
  return r.topLeft();
}

}  // namespace

// ---- trigger ---------------------------------------------------------------------------

SearchableSheetMenu::SearchableSheetMenu(QWidget* child, std::vector<SheetMenuItem> items,
                                         std::optional<QString> selectedId,
                                         std::function<void(std::optional<QString>)> onSelected,
                                         std::shared_ptr<PreferencesStore> preferences, QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _selectedId(std::move(selectedId)),
      _onSelected(std::move(onSelected)),
      _preferences(std::move(preferences)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) {
    child->setParent(this);
    // Mouse events pass through the child to this widget, which is what makes a click on the child
    // open the menu.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(child);
  }
  setCursor(handClickableCursor(true));
}

void SearchableSheetMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

SheetMenuPopup* SearchableSheetMenu::activePopup() { return gActive.data(); }

void SearchableSheetMenu::dismissActive() {
  if (!gActive) return;
  QPointer<SheetMenuPopup> popup = gActive;
  // Cleared before closing, since the close callback may run code that opens another menu or asks
  // for the active one.
  gActive = nullptr;
  if (!popup->isClosed()) popup->closeWith(std::nullopt);
}

// Order matters: the old popup is closed first, then the placement is resolved, then the new popup
// is created and registered. The popup receives the items, selection and actions as they are now,
// so later setter calls on the trigger take effect at the next opening.
void SearchableSheetMenu::open() {
  dismissActive();
  QWidget* window = this->window();
  const std::optional<QRect> trigger =
      isLaidOutAndVisible(this) ? std::optional<QRect>(QRect(mapTo(window, QPoint(0, 0)), size())) : std::nullopt;
  // The corners are chosen once here and captured below, so the menu does not flip sides while it
  // follows a moving trigger.
  const auto placement = resolveSheetMenuPlacement(trigger, window->size(), _items.size(), _actions.size());

  auto* layer = new OverlayLayer(this);
  auto actions = _actions;
  auto onSelected = _onSelected;
  auto* popup = new SheetMenuPopup(layer, _items, _selectedId, _actions, _preferences,
                                   [actions, onSelected](std::optional<QString> result, int actionIndex) {
                                     if (actionIndex >= 0) {
                                       if (actions[actionIndex].onTap) actions[actionIndex].onTap();
                                       return;
                                     }
                                     if (onSelected) onSelected(result);
                                   });
  layer->setOutsideClickHandler([popup = QPointer<SheetMenuPopup>(popup)] {
    if (popup) popup->closeWith(std::nullopt);
  });
  gActive = popup;
  popup->adjustSize();
  popup->setFixedWidth(int(kSheetMenuWidth));
  // Follows the trigger; hidden while the trigger is off screen.
  new AnchorFollower(this, layer, [popup = QPointer<SheetMenuPopup>(popup), placement](const QRect* anchor) {
    if (!popup) return;
    if (!anchor) {
      popup->hide();
      return;
    }
    // Lines up a corner of the popup with a corner of the trigger. For a trigger at (50, 100)
    // sized 120 x 30, the bottom left corner gives (50, 130) plus the vertical offset. A popup
    // anchored by its top left starts there, while one anchored by its bottom left and 200 high
    // starts 200 further up.
    const QPoint at = cornerOf(*anchor, placement.flip.fieldAnchor) + QPoint(0, int(placement.flip.offsetY));
    // The height is taken afresh at every call, so it reflects the number of rows listed at that
    // moment.
    const QSize s = popup->sizeHint().expandedTo(QSize(int(kSheetMenuWidth), 0));
    QRect r(QPoint(0, 0), QSize(int(kSheetMenuWidth), s.height()));
    switch (placement.flip.popupAnchor) {
      case DropdownCorner::topLeft: r.moveTopLeft(at); break;
      case DropdownCorner::topRight: r.moveTopLeft(at - QPoint(r.width(), 0)); break;
      case DropdownCorner::bottomLeft: r.moveTopLeft(at - QPoint(0, r.height())); break;
      case DropdownCorner::bottomRight: r.moveTopLeft(at - QPoint(r.width(), r.height())); break;
    }
    popup->setGeometry(r);
    popup->show();
    popup->raise();
  });
  layer->show();
  layer->raise();
}

// ---- popup -----------------------------------------------------------------------------

SheetMenuPopup::SheetMenuPopup(OverlayLayer* layer, const std::vector<SheetMenuItem>& items,
                               std::optional<QString> selectedId, const std::vector<SheetMenuAction>& actions,
                               std::shared_ptr<PreferencesStore> preferences,
                               std::function<void(std::optional<QString>, int)> onClosed)
    : QWidget(layer),
      _layer(layer),
      _items(items),
      _selectedId(std::move(selectedId)),
      _actions(actions),
      _preferences(std::move(preferences)),
      _onClosed(std::move(onClosed)) {
  setObjectName(QStringLiteral("sheetMenuPopup"));
  applyPopupShadow(this);
  // Key presses that the focused search field ignores travel up to the layer, where eventFilter()
  // picks out Escape.
  if (_layer) _layer->installEventFilter(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  auto* searchRow = new QHBoxLayout();
  searchRow->setContentsMargins(8, 2, 2, 2);
  _search = new QLineEdit(this);
  _search->setPlaceholderText(QStringLiteral("Search…"));
  _search->setFrame(false);
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #F5F5F7; border: none; }"));
  connect(_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
  searchRow->addWidget(_search, 1);
  _sortButton = new TuneButton([this] { openPanel(); }, this);
  searchRow->addWidget(_sortButton);
  column->addLayout(searchRow);
  column->addWidget(searchableSheetMenuDivider(this));

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // Created without a parent because setWidget() below hands ownership to the scroll area.
  _rows = new QWidget();
  _rows->setStyleSheet(QStringLiteral("background: transparent;"));
  _rowsLayout = new QVBoxLayout(_rows);
  _rowsLayout->setContentsMargins(0, 0, 0, 0);
  _rowsLayout->setSpacing(0);
  _scroll->setWidget(_rows);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll);
  _noMatches = textLabel(QStringLiteral("No matches"), colors::secondaryText, false, this);
  _noMatches->setContentsMargins(12, 12, 12, 12);
  column->addWidget(_noMatches);

  if (!_actions.empty()) {
    column->addWidget(searchableSheetMenuDivider(this));
    for (int i = 0; i < int(_actions.size()); ++i) {
      if (_actions[i].separatorAbove) column->addWidget(searchableSheetMenuDivider(this, Qt::transparent));
      // The row captures its index, not the action, and closeWith() carries that index back to the
      // callback. The order of _actions must therefore stay fixed after construction.
      auto* row = new HoverRow(36, [this, i] { clickAction(i); }, this);
      row->setObjectName(QStringLiteral("sheetMenuAction"));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(12, 0, 12, 0);
      h->setSpacing(10);
      if (_actions[i].icon != Glyph::none) {
        auto* icon = new QLabel(row);
        icon->setPixmap(glyphIcon(_actions[i].icon, colors::secondaryText, 16).pixmap(16, 16));
        h->addWidget(icon);
      }
      h->addWidget(textLabel(_actions[i].label, colors::text, false, row), 1);
      column->addWidget(row);
    }
  }
  // Has to come after the search field, sort button, scroll area and empty-list label exist,
  // because it touches each of them.
  rebuildList();

  // The stored sort arrives after the first frame; an unknown text keeps the default.
  QPointer<SheetMenuPopup> self(this);
  // Passing `this` as context drops the call if the popup is gone by then. The closed flag is
  // checked as well, since a closed popup lingers until its layer's deferred deletion runs. The
  // list is rebuilt only when a stored sort was recognised, and the search field gets focus either
  // way.
  QTimer::singleShot(0, this, [self] {
    if (!self || self->_closed) return;
    if (self->_preferences)
      if (auto stored = parseSheetMenuSort(self->_preferences->getString(kSheetMenuSortKey))) {
        self->_sort = *stored;
        self->rebuildList();
      }
    self->_search->setFocus();
  });
}

SheetMenuPopup::~SheetMenuPopup() {
  // Covers a popup destroyed with its layer without closeWith(). The comparison leaves the pointer
  // alone when it already names a newer popup.
  if (gActive == this) gActive = nullptr;
}

bool SheetMenuPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _layer && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_closed) {
    // closePanel() clears its pointer at once, so a second Escape closes the menu even if the
    // panel's deferred deletion has not run yet.
    if (_panelLayer) closePanel();
    else closeWith(std::nullopt);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SheetMenuPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::elevated);
  p.drawRoundedRect(rect(), 10, 10);
}

// Throws away all rows and makes new ones from the current search text, filter and sort. Call it
// after changing any of those; nothing is updated in place.
void SheetMenuPopup::rebuildList() {
  while (auto* item = _rowsLayout->takeAt(0)) {
    // A layout item does not own its widget, so both are released separately: the item at once,
    // the widget when control returns to the event loop.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  _shownIds.clear();
  const auto shown = visibleSheetMenuItems(_items, _search->text(), _filter, _sort);
  for (size_t index : shown) {
    const auto& item = _items[index];
    const bool current = _selectedId && *_selectedId == item.id;
    auto* holder = new QWidget(_rows);
    // 2 above, 36 for the row and 2 below. The list height further down counts on this 40 per
    // entry.
    holder->setFixedHeight(40);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 2, 0, 2);
    // Copied so that the click closure holds its own id instead of a reference into the item list.
    const QString id = item.id;
    auto* row = new HoverRow(36, [this, id] { closeWith(id); }, holder);
    row->setObjectName(QStringLiteral("sheetMenuRow"));
    row->setProperty("itemId", id);
    holderLayout->addWidget(row);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(8);
    h->addWidget(checkMark(current, row));
    if (item.badge) h->addWidget(item.badge(row));
    // An entry's own leading widget takes precedence; the broker logo is used only when there is
    // none.
    if (item.leading) h->addWidget(item.leading(row));
    else if (item.brokerLogoAsset) h->addWidget(brokerLogo(*item.brokerLogoAsset, row));
    auto* name = new SearchableSheetMenuElidedLabel(item.name, row);
    QFont f = name->font();
    f.setPixelSize(13);
    f.setBold(current);
    name->setFont(f);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(css(current ? colors::accent : colors::text)));
    h->addWidget(name, 1);
    if (item.subtitle) h->addWidget(textLabel(*item.subtitle, colors::secondaryText, false, row, 11));
    if (item.trailing) h->addWidget(item.trailing(row));
    _rowsLayout->addWidget(holder);
    _shownIds.push_back(id);
  }
  _rowsLayout->addStretch(1);
  const int count = int(shown.size());
  // Visibility is set before adjustSize(), because hidden widgets take no part in the layout's
  // size. An empty result thus shrinks the popup to the "No matches" text.
  _scroll->setVisible(count > 0);
  _noMatches->setVisible(count == 0);
  // Three entries give 120 and six give 240; seven would need 280 and are held at 252, so the list
  // scrolls from there on.
  _scroll->setFixedHeight(std::min(count * 40, 252));
  _scroll->setVerticalScrollBarPolicy(count > 7 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  // Only a source filter lights the button; a changed sort does not.
  static_cast<TuneButton*>(_sortButton)->setActive(_filter.has_value());
  adjustSize();
  if (parentWidget()) resize(int(kSheetMenuWidth), sizeHint().height());
}

std::vector<QString> SheetMenuPopup::shownIds() const { return _shownIds; }
// Asks for the label's own hidden flag, because isVisible() would also be false whenever the popup
// itself is not on screen.
bool SheetMenuPopup::showsNoMatches() const { return !_noMatches->isHidden(); }
bool SheetMenuPopup::scrollBarAlwaysShown() const {
  return _scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// The single way out, and it takes effect once: later calls return at the flag. The callback runs
// last, when the popup is hidden, unregistered and scheduled for deletion, so it may open another
// menu. A row pick arrives as an id with index -1, an action as no id with its index, a dismissal
// as no id with -1.
void SheetMenuPopup::closeWith(std::optional<QString> id, int actionIndex) {
  if (_closed) return;
  _closed = true;
  closePanel();
  if (gActive == this) gActive = nullptr;
  // Moved into a local so that the callback no longer depends on this object while it runs.
  auto onClosed = std::move(_onClosed);
  hide();
  if (_layer) _layer->deleteLater();
  if (onClosed) onClosed(std::move(id), actionIndex);
}

void SheetMenuPopup::clickAction(int index) { closeWith(std::nullopt, index); }

void SheetMenuPopup::closePanel() {
  // Deletion is deferred because the caller is often a row inside this panel, still in its mouse
  // handler. The panel is a child of the barrier and goes with it.
  if (_panelLayer) _panelLayer->deleteLater();
  _panelLayer = nullptr;
  _panel = nullptr;
}

void SheetMenuPopup::pickSort(SheetMenuSort sort) {
  closePanel();
  if (_closed) return;
  _sort = sort;
  // The sort is saved under the name that parseSheetMenuSort() reads back. The write's result is
  // ignored, so the list is sorted as chosen for this menu either way.
  if (_preferences) (void)_preferences->setString(kSheetMenuSortKey, sheetMenuSortName(sort));
  rebuildList();
}

void SheetMenuPopup::pickFilter(std::optional<QString> source) {
  closePanel();
  if (_closed) return;
  _filter = std::move(source);
  rebuildList();
}

void SheetMenuPopup::openPanel() {
  closePanel();
  if (!_layer) return;
  // A transparent barrier over the whole popup layer, above the popup: a click on it closes
  // the panel without a pick. It lives in the popup's own layer so the two stay in order.
  auto* layer = new PanelBarrier(_layer, [this] { closePanel(); });
  _panelLayer = layer;
  auto* panel = new Panel(layer);
  panel->setObjectName(QStringLiteral("sheetMenuPanel"));
  _panel = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(0);

  // Works only with its arguments and uses no local of openPanel(), so the copy kept inside `fill`
  // stays usable after this method returns.
  auto addRow = [&](QWidget* parent, QVBoxLayout* into, const QString& label, bool current,
                    std::function<void()> onTap) {
    auto* row = new HoverRow(28, std::move(onTap), parent, 6,
                             current ? std::optional<QColor>(colors::withOpacity(colors::accent, 0.30)) : std::nullopt);
    row->setObjectName(QStringLiteral("sheetMenuPanelRow"));
    row->setProperty("label", label);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(6, 0, 8, 0);
    h->setSpacing(6);
    h->addWidget(checkMark(current, row));
    auto* text = new SearchableSheetMenuElidedLabel(label, row);
    QFont f = text->font();
    f.setPixelSize(13);
    f.setBold(current);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(current ? colors::accent : colors::text)));
    h->addWidget(text, 1);
    into->addWidget(row);
  };

  column->addWidget(sectionHeader(QStringLiteral("Sort"), panel));
  for (auto sort : {SheetMenuSort::updatedDesc, SheetMenuSort::createdDesc, SheetMenuSort::nameAsc,
                    SheetMenuSort::nameDesc})
    addRow(panel, column, sheetMenuSortLabel(sort), sort == _sort, [this, sort] { pickSort(sort); });

  const auto sources = availableSheetMenuSources(_items);
  // With fewer than two distinct sources a filter could not narrow anything useful, so the section
  // is left out.
  if (sources.size() >= 2) {
    column->addWidget(sectionHeader(QStringLiteral("Source"), panel));
    addRow(panel, column, QStringLiteral("All"), !_filter, [this] { pickFilter(std::nullopt); });
    const bool hasManual = std::find(sources.begin(), sources.end(), QStringLiteral("Manual")) != sources.end();
    if (hasManual)
      addRow(panel, column, QStringLiteral("Manual"), _filter == QStringLiteral("Manual"),
             [this] { pickFilter(QStringLiteral("Manual")); });
    // Manual has its own row above, so only the rest go into the searchable list. Sources "Alpha",
    // "Manual" and "Zeta" leave "Alpha" and "Zeta" here, still in sorted order.
    std::vector<QString> others;
    for (const auto& s : sources)
      if (s != QStringLiteral("Manual")) others.push_back(s);
    if (!others.empty()) {
      column->addWidget(sectionHeader(QStringLiteral("Broker"), panel));
      auto* search = new QLineEdit(panel);
      search->setObjectName(QStringLiteral("brokerSearch"));
      filterSearchDecoration(search, QStringLiteral("Search broker…"));
      column->addWidget(search);
      column->addSpacing(4);
      column->addWidget(searchableSheetMenuDivider(panel));
      auto* scroll = new QScrollArea(panel);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
      scroll->viewport()->setAutoFillBackground(false);
      auto* list = new QWidget();
      list->setStyleSheet(QStringLiteral("background: transparent;"));
      auto* listLayout = new QVBoxLayout(list);
      listLayout->setContentsMargins(0, 0, 0, 0);
      listLayout->setSpacing(0);
      scroll->setWidget(list);
      column->addWidget(scroll);
      auto* none = textLabel(QStringLiteral("  No matches"), colors::secondaryText, false, panel);
      none->setObjectName(QStringLiteral("brokerNoMatches"));
      none->setContentsMargins(6, 6, 6, 6);
      column->addWidget(none);
      // Rebuilds the broker rows for a search text, ignoring case. It keeps its own copy of the
      // broker names because it runs again on each edit, long after openPanel() has returned.
      auto fill = [this, list, listLayout, scroll, none, others, addRow](const QString& text) {
        while (auto* item = listLayout->takeAt(0)) {
          if (auto* w = item->widget()) w->deleteLater();
          delete item;
        }
        const QString q = text.toLower();
        int count = 0;
        for (const auto& source : others) {
          if (!source.toLower().contains(q)) continue;
          addRow(list, listLayout, source, _filter == source, [this, source] { pickFilter(source); });
          ++count;
        }
        scroll->setVisible(count > 0);
        // Five rows take 140; six would take 168 and are cut to 160, which is also the count at
        // which the scroll bar becomes permanent.
        scroll->setFixedHeight(std::min(count * 28, 160));
        scroll->setVerticalScrollBarPolicy(count > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        none->setVisible(count == 0);
      };
      // The first fill must precede adjustSize() below, since the panel's height is measured with
      // its rows in place.
      fill({});
      connect(search, &QLineEdit::textChanged, panel, fill);
    }
  }
  applyPopupShadow(panel);
  panel->adjustSize();
  // The width is kept between 220 and 280: a hint of 180 becomes 220 and one of 350 becomes 280.
  // Longer names are then cut by their labels.
  const QSize size(std::clamp(panel->sizeHint().width(), 220, 280), panel->sizeHint().height());
  const int top = _sortButton->mapTo(_layer, QPoint(0, _sortButton->height() + 4)).y();
  // The popup and the barrier are both children of the layer and the barrier starts at its origin,
  // so all these coordinates share one system.
  panel->setGeometry(QRect(QPoint(sheetMenuPanelLeft(geometry(), size.width(), _layer->width()), top), size));
  // A child added to a parent that is already visible stays hidden until shown explicitly, and
  // raise() puts the barrier above the popup.
  layer->show();
  layer->raise();
  panel->show();
}

}  // namespace vp
