/*
 * Shows a popup menu on an overlay layer and reports its outcome through a callback: the chosen
 * row's value, or nullopt when it closes without a choice. showAppMenu builds the layer, panel and
 * rows, places them and installs a key filter. Row taps, outside clicks, Escape and dismissAppMenu
 * all end in dismiss, which runs the callback at most once. The open menu's state is kept alive by
 * gOpen, while the widgets' handlers hold weak references, so a late event finds nothing to close.
 * The kebab button is one caller, opening its items just below itself.
 */
#include "presentation/widgets/app_menu.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/popup_shadow.h"

namespace vp {

namespace {

// A row widget takes 28 + 2 * 2 = 32 pixels; placeAppMenu has that 32 written out, so the two must
// change together.
constexpr int kAppMenuRowHeight = 28;
constexpr int kRowMargin = 2;
constexpr int kAppMenuPanelPadding = 4;
constexpr int kAppMenuWindowMargin = 8;
// In a tiny window a menu still shows a few rows.
constexpr int kAppMenuMinHeight = 3 * (kAppMenuRowHeight + 2 * kRowMargin) + 2 * kAppMenuPanelPadding;

QFont rowFont() {
  QFont f;
  f.setPixelSize(11);
  return f;
}

void moveInMenu(QWidget* from, bool up);

// A disabled row still swallows clicks but takes no hover, focus or choice, so clicking it leaves
// the menu open.
class AppMenuRow : public QWidget {
 public:
  AppMenuRow(const AppMenuItem& item, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _item(item), _onTap(std::move(onTap)) {
    setFixedHeight(kAppMenuRowHeight + 2 * kRowMargin);
    setObjectName(QStringLiteral("vpAppMenuRow"));
    if (_item.enabled) setCursor(Qt::PointingHandCursor);
    if (!_item.tooltip.isEmpty()) setToolTip(_item.tooltip);
    setAttribute(Qt::WA_Hover);
    // menuRows reads this policy to tell which rows the keys can reach. TabFocus also means a
    // mouse press does not move the focus.
    setFocusPolicy(_item.enabled ? Qt::TabFocus : Qt::NoFocus);
    setKitAccessible(this, KitRole::menuItem, _item.label);
  }
  // The same insets as paintEvent uses: with an icon and a label 50.3 wide, 12 + 22 + 51 + 12 =
  // 97.
  int naturalWidth() const {
    const int icon = _item.icon != Glyph::none ? 14 + 8 : 0;
    // Rounded up: the painted text is measured in fractions and would be cut by a pixel.
    return 12 + icon + int(std::ceil(QFontMetricsF(rowFont()).horizontalAdvance(_item.label))) + 12;
  }
  bool hovered() const { return _hovered; }
  const AppMenuItem& item() const { return _item; }

 protected:
  void enterEvent(QEnterEvent*) override {
    if (_item.enabled && !_hovered) { _hovered = true; update(); }
  }
  void leaveEvent(QEvent*) override {
    if (_hovered) { _hovered = false; update(); }
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }  // a tap here is never "outside"
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // A press dragged off the row and released there chooses nothing.
    if (_item.enabled && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  bool event(QEvent* e) override {
    // Tab goes round the menu's rows, as Down does; it never leaves an open menu.
    if (e->type() == QEvent::KeyPress) {
      // Caught here because QWidget::event would use Tab to move the focus before keyPressEvent
      // could see it.
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
        moveInMenu(this, key == Qt::Key_Backtab || key == Qt::Key_Up);
        return true;
      }
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool chooses = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    // The base class ignores the key, so it travels up the parents; that is how Escape gets from a
    // focused row to the filter on the layer.
    if (!chooses || !_item.enabled) return QWidget::keyPressEvent(e);
    // Repeats are swallowed: an Enter still held from opening the menu would otherwise choose the
    // row that has just got the focus.
    if (!e->isAutoRepeat() && _onTap) _onTap();
  }
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, kRowMargin, 0, -kRowMargin);
    if (hasFocus()) paintFocusRing(p, box, 6);
    if (_hovered || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.10));
      p.drawRoundedRect(box, 6, 6);
    }
    const QColor fg = !_item.enabled ? colors::disabledText : _item.destructive ? colors::error : colors::text;
    double x = 12;
    if (_item.icon != Glyph::none) {
      paintGlyph(p, _item.icon, QRectF(x, box.center().y() - 7, 14, 14), fg);
      x += 14 + 8;
    }
    p.setFont(rowFont());
    p.setPen(fg);
    const QRectF textBox(x, box.top(), box.width() - x - 12, box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(rowFont()).elidedText(_item.label, Qt::ElideRight, int(textBox.width())));
  }

 private:
  AppMenuItem _item;
  std::function<void()> _onTap;
  bool _hovered = false;
};

// A press on the padding or a divider stops here, so it does not reach the layer as an outside
// click.
class AppMenuPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// Qt owns the widgets and may delete them before this state goes, hence the guarded pointers.
struct OpenMenu {
  QPointer<OverlayLayer> layer;
  QPointer<QWidget> panel;
  AppMenuResult onResult;
  bool done = false;
  QPointer<QWidget> opener;  // had the keyboard when the menu opened
};

// The rows of the open menu that take the keyboard, top to bottom.
QList<QWidget*> menuRows(const QWidget* layer) {
  // The order is that in which showAppMenu created the rows, which is also their order on screen.
  QList<QWidget*> out;
  for (QWidget* row : layer->findChildren<QWidget*>(QStringLiteral("vpAppMenuRow")))
    if (row->focusPolicy() != Qt::NoFocus) out.append(row);
  return out;
}

// From `from` one row up or down, round the ends; the row comes into view.
void moveInMenu(QWidget* from, bool up) {
  // The layer is found by its object name, which must stay the one showAppMenu gives it.
  QWidget* layer = from;
  while (layer && layer->objectName() != QLatin1String("vpAppMenuLayer")) layer = layer->parentWidget();
  if (!layer) return;
  const QList<QWidget*> list = menuRows(layer);
  if (list.isEmpty()) return;
  const qsizetype at = list.indexOf(QApplication::focusWidget());
  const qsizetype n = list.size();
  // With no row focused, Down starts at the first and Up at the last. Adding n - 1 steps back
  // without going negative: of 4 rows, Up from 0 gives 3 % 4 = 3, and Down from 3 gives 4 % 4 = 0.
  const qsizetype next = at < 0 ? (up ? n - 1 : 0) : (at + (up ? n - 1 : 1)) % n;
  list[next]->setFocus(Qt::TabFocusReason);
  for (QWidget* w = list[next]->parentWidget(); w && w != layer; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(list[next], 0, 0);
}

// The menu by keys, as a desktop menu: Up and Down move between the rows (round), Escape
// closes it. Tab stays inside.
class AppMenuKeys : public QObject {
 public:
  // As a child of the layer the filter dies with it, so the plain _layer pointer stays valid.
  AppMenuKeys(QWidget* layer, std::function<void()> onEscape) : QObject(layer), _layer(layer), _onEscape(std::move(onEscape)) {
    layer->installEventFilter(this);
  }
  QList<QWidget*> rows() const { return menuRows(_layer); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      _onEscape();
      return true;
    }
    const bool down = key->key() == Qt::Key_Down;
    const bool up = key->key() == Qt::Key_Up;
    if (!down && !up) return false;
    const QList<QWidget*> list = rows();
    if (list.isEmpty()) return true;
    // Any row will do here: moveInMenu uses it only to climb to the layer and takes the position
    // from the focused widget.
    moveInMenu(list.front(), up);
    return true;
  }

 private:
  QWidget* _layer;
  std::function<void()> _onEscape;
};

std::shared_ptr<OpenMenu> gOpen;

// The menu is taken by value on purpose: callers pass gOpen itself, and a reference would turn
// null at the reset below.
void dismiss(std::shared_ptr<OpenMenu> menu, std::optional<QVariant> value) {
  if (!menu || menu->done) return;
  // Set before anything else happens, so a second dismissal, even from within the callback, does
  // nothing.
  menu->done = true;
  if (gOpen == menu) gOpen.reset();
  // Closed by keys, the keyboard goes back to what opened the menu.
  const QWidget* focused = QApplication::focusWidget();
  // Has to be asked before the layer is hidden, since hiding it takes the focus away from its
  // rows.
  const bool hadKeyboard = menu->layer && focused && menu->layer->isAncestorOf(focused);
  // Deletion is deferred because this may run inside a row's or the layer's own event handler;
  // hiding takes the menu off the screen at once.
  if (menu->layer) menu->layer->deleteLater();
  if (menu->layer) menu->layer->hide();
  if (hadKeyboard && menu->opener && menu->opener->isVisible()) menu->opener->setFocus(Qt::OtherFocusReason);
  // Runs last, with gOpen already cleared and the focus handed back, so the callback may open
  // another menu or move the focus itself.
  if (menu->onResult) menu->onResult(std::move(value));
}

}  // namespace

// Sets exactly one of left and right and one of top and bottom; right and bottom are distances
// from the far edges. In an 800 x 600 window with the anchor at (700, 580), 5 items and maxWidth
// 200, 580 + 160 > 592 gives bottom = 20, so the menu ends at the anchor, and 700 + 200 > 792
// gives right = 8.
AppMenuPlacement placeAppMenu(QSize screen, QPoint anchor, int itemCount, bool expandLeftward, int maxWidth) {
  const int w = screen.width(), h = screen.height();
  const int x = anchor.x(), y = anchor.y();
  AppMenuPlacement out;
  const int estimated = 32 * itemCount;
  if (y + estimated > h - 8) out.bottom = h - y; else out.top = y;
  if (!expandLeftward) {
    if (x + maxWidth > w - 8) out.right = 8; else out.left = x;
  } else {
    // Normally the panel's right edge sits at the anchor; with too little room on the left it is
    // pinned 8 from the left edge instead.
    if (x < maxWidth + 8) out.left = 8; else out.right = w - x;
  }
  return out;
}

void showAppMenu(QPoint globalAnchor, QWidget* context, const QList<AppMenuItem>& items, AppMenuResult onResult,
                 bool expandLeftward, int maxWidth) {
  // The earlier menu's callback gets its nullopt before the new menu is built.
  if (gOpen) dismiss(gOpen, std::nullopt);
  if (!context) {
    if (onResult) onResult(std::nullopt);
    return;
  }
  auto menu = std::make_shared<OpenMenu>();
  menu->onResult = std::move(onResult);
  gOpen = menu;
  auto* layer = new OverlayLayer(context);
  layer->setObjectName(QStringLiteral("vpAppMenuLayer"));
  menu->layer = layer;
  std::weak_ptr<OpenMenu> weak = menu;
  layer->setOutsideClickHandler([weak] { dismiss(weak.lock(), std::nullopt); });

  auto* panel = new AppMenuPanel(layer);
  panel->setObjectName(QStringLiteral("vpAppMenuPanel"));
  menu->panel = panel;
  applyPopupShadow(panel);
  // More rows than the window holds: the panel keeps to the window and its rows scroll.
  int bodyHeight = 0;
  for (const AppMenuItem& item : items) bodyHeight += item.isDivider ? 1 : kAppMenuRowHeight + 2 * kRowMargin;
  const int available = std::max(kAppMenuMinHeight, layer->height() - 2 * kAppMenuWindowMargin);
  // In a window 600 high, 584 is available: 20 rows need 640 + 8 = 648 and scroll, 10 rows need
  // 328 and do not.
  const bool scrolls = bodyHeight + 2 * kAppMenuPanelPadding > available;
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(kAppMenuPanelPadding, kAppMenuPanelPadding, kAppMenuPanelPadding, kAppMenuPanelPadding);
  outer->setSpacing(0);
  QWidget* body = panel;
  QScrollArea* scroller = nullptr;
  QVBoxLayout* column = outer;
  if (scrolls) {
    scroller = new QScrollArea(panel);
    scroller->setObjectName(QStringLiteral("vpAppMenuScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    body = new QWidget;
    body->setObjectName(QStringLiteral("vpAppMenuBody"));
    body->setAutoFillBackground(false);
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  int natural = 0;
  for (const AppMenuItem& item : items) {
    if (item.isDivider) {
      auto* line = new QWidget(body);
      line->setFixedHeight(1);
      line->setAutoFillBackground(true);
      QPalette pal = line->palette();
      pal.setColor(QPalette::Window, colors::divider);
      line->setPalette(pal);
      column->addWidget(line);
      continue;
    }
    // The value is copied into the handler, as the caller's list need not outlive this call.
    auto* row = new AppMenuRow(item, [weak, value = item.value] { dismiss(weak.lock(), value); }, body);
    natural = std::max(natural, row->naturalWidth());
    column->addWidget(row);
  }
  if (scroller) {
    // Room for the bar beside the rows.
    natural += scroller->verticalScrollBar()->sizeHint().width();
    // The scroll area takes ownership of the body, which had no parent until now. Its layout has
    // to be in place before this call.
    scroller->setWidget(body);
    outer->addWidget(scroller);
  }
  // maxWidth wins over the widest row, whose label is then elided when painted.
  const int width = std::min(natural + 2 * kAppMenuPanelPadding, maxWidth);
  panel->setFixedWidth(std::max(width, 2 * kAppMenuPanelPadding));
  if (scrolls) panel->setFixedHeight(available);
  else panel->adjustSize();

  const QPoint anchor = layer->mapFromGlobal(globalAnchor);
  const AppMenuPlacement place = placeAppMenu(layer->size(), anchor, int(items.size()), expandLeftward, maxWidth);
  const int x = place.left ? *place.left : layer->width() - *place.right - panel->width();
  // The real panel height is used here, so the estimate in placeAppMenu decides only the
  // direction. With bottom = 20 in a 600 high layer, a panel of 168 gets y = 412 and ends at 580.
  int y = place.top ? *place.top : layer->height() - *place.bottom - panel->height();
  // A panel as tall as the window would run off either edge from the anchor.
  if (scrolls) y = kAppMenuWindowMargin;
  panel->move(x, y);
  panel->show();
  auto* keys = new AppMenuKeys(layer, [weak] { dismiss(weak.lock(), std::nullopt); });
  // Opened from the keyboard (or by a shortcut), the keyboard goes on into the menu.
  menu->opener = QApplication::focusWidget();
  // Otherwise the focus stays where it was, and dismiss hands it back only if the layer held it.
  if (keyboardDriven() && menu->opener && menu->opener->window() == layer->window()) {
    const QList<QWidget*> rows = keys->rows();
    if (!rows.isEmpty()) rows.front()->setFocus(Qt::TabFocusReason);
  }
}

QWidget* openAppMenuPanel() { return gOpen ? gOpen->panel.data() : nullptr; }

void dismissAppMenu() {
  if (gOpen) dismiss(gOpen, std::nullopt);
}

AppKebabButton::AppKebabButton(QWidget* parent) : QWidget(parent) {
  setFixedSize(28, 28);
  setCursor(Qt::PointingHandCursor);
}

void AppKebabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  paintGlyph(p, _icon, QRectF(5, 5, 18, 18), _iconColor.value_or(colors::secondaryText));
}

void AppKebabButton::enterEvent(QEnterEvent*) {
  if (!_hovered) { _hovered = true; update(); }
}
void AppKebabButton::leaveEvent(QEvent*) {
  if (_hovered) { _hovered = false; update(); }
}

// A ready list wins over the builder; with neither, a click does nothing.
void AppKebabButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!rect().contains(e->position().toPoint())) return;
  if (_items) {
    openWith(*_items);
    return;
  }
  if (!_itemsBuilder) return;
  // The builder may answer later, when the button is already gone, so the pointer is guarded.
  QPointer<AppKebabButton> self(this);
  _itemsBuilder([self](QList<AppMenuItem> items) {
    // The button may have left the screen while the items were being built.
    if (!self || !self->isVisible()) return;
    self->openWith(items);
  });
}

void AppKebabButton::openWith(const QList<AppMenuItem>& items) {
  const QPoint anchor = mapToGlobal(QPoint(0, height() + 4));
  QPointer<AppKebabButton> self(this);
  showAppMenu(anchor, this, items, [self](std::optional<QVariant> value) {
    // A menu closed without a choice gives nullopt and is not reported to _onSelected.
    if (value && self && self->_onSelected) self->_onSelected(*value);
  });
}

}  // namespace vp
