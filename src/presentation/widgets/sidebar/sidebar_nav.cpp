/*
 * Shows the navigation column as a disposable widget tree: a change of layout, team, sign-in,
 * unread state or current branch makes rebuild() read the providers again and create header,
 * scroll list and entries anew. Each entry sits inside a SidebarTooltip, and both are tied
 * together by a branch index, which is an identifier and not a position. A click or key press runs
 * the entry's tap(), which reports the index through onSelect; the highlight moves only once
 * setCurrentIndex() is called with it. Since the tree is replaced while handlers of the old one
 * may still be running, old widgets are deleted later and keyboard focus is carried over by branch
 * index.
 */
#include "presentation/widgets/sidebar/sidebar_nav.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/icons/vorn_section_icons.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/live_session/live_session_sidebar_button.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/sidebar_layout_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/trade_comments_unread_provider.h"

namespace vp {

// The numbers are branch indexes, so they need not be consecutive or sorted: the team list runs
// 11, 12, 14, 10. rebuild() gives 1 and 10 special treatment in the personal list, so renumbering
// those entries means changing it too.
std::vector<SidebarEntry> sidebarEntries(bool isTeam) {
  if (isTeam)
    return {{11, {SidebarIcon::groups, QStringLiteral("People")}},
            {12, {SidebarIcon::workspaces, QStringLiteral("Groups")}},
            {14, {SidebarIcon::insights, QStringLiteral("Oversight")}},
            {10, {SidebarIcon::settings, QStringLiteral("Settings")}}};
  return {{0, {SidebarIcon::dashboard, QStringLiteral("Dashboard")}},
          {1, {SidebarIcon::candlestick, QStringLiteral("Trades")}},
          {2, {SidebarIcon::calendarCubes, QStringLiteral("Calendar")}},
          {3, {SidebarIcon::insights, QStringLiteral("Equity Curve")}},
          {4, {SidebarIcon::equalizer, QStringLiteral("Analytics Hub")}},
          {5, {SidebarIcon::factCheck, QStringLiteral("Setups")}},
          {6, {SidebarIcon::science, QStringLiteral("Research")}},
          {7, {SidebarIcon::propCalcTiles, QStringLiteral("Prop Calc")}},
          {8, {SidebarIcon::link, QStringLiteral("Connections")}},
          {9, {SidebarIcon::people, QStringLiteral("Mentoring")}},
          {10, {SidebarIcon::settings, QStringLiteral("Settings")}}};
}

// Shapes are drawn on a 24 by 24 unit grid that is scaled to the box, so an 18 px box gives a
// scale of 0.75 and the 1.8 pen comes out 1.35 px wide. The scale comes from the width alone, so
// the box is expected to be square.
void paintSidebarIcon(QPainter& p, SidebarIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.translate(box.topLeft());
  const double s = box.width() / 24.0;
  p.scale(s, s);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    // These two helpers are given the size in pixels, so the grid scale is undone first and only
    // the translation is applied again. The extra save() keeps the restore() at the end of the
    // function balanced.
    case SidebarIcon::calendarCubes: p.restore(); p.save(); p.translate(box.topLeft());
      paintCalendarSixCubes(p, box.width(), color); break;
    case SidebarIcon::propCalcTiles: p.restore(); p.save(); p.translate(box.topLeft());
      paintPropCalcThreeTiles(p, box.width(), color); break;
    case SidebarIcon::dashboard:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(3, 3, 8, 10), 1.5, 1.5);
      p.drawRoundedRect(QRectF(13, 3, 8, 6), 1.5, 1.5);
      p.drawRoundedRect(QRectF(3, 15, 8, 6), 1.5, 1.5);
      p.drawRoundedRect(QRectF(13, 11, 8, 10), 1.5, 1.5);
      break;
    case SidebarIcon::candlestick:
      p.drawLine(QPointF(7, 3), QPointF(7, 21));
      p.drawLine(QPointF(17, 3), QPointF(17, 21));
      p.setBrush(color);
      p.drawRect(QRectF(4.5, 7, 5, 9));
      p.drawRect(QRectF(14.5, 10, 5, 7));
      break;
    case SidebarIcon::insights:
      p.drawPolyline(QPolygonF({{3, 18}, {9, 12}, {13, 15}, {21, 6}}));
      p.drawEllipse(QPointF(19, 4.5), 0.4, 0.4);
      p.drawLine(QPointF(17, 2.5), QPointF(17.8, 4));
      break;
    case SidebarIcon::equalizer:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRect(QRectF(4, 10, 4, 10));
      p.drawRect(QRectF(10, 4, 4, 16));
      p.drawRect(QRectF(16, 13, 4, 7));
      break;
    case SidebarIcon::factCheck:
      p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2, 2);
      p.drawLine(QPointF(6, 9), QPointF(11, 9));
      p.drawLine(QPointF(6, 14), QPointF(11, 14));
      p.drawPolyline(QPolygonF({{13, 12}, {15, 14}, {19, 9}}));
      break;
    case SidebarIcon::science:
      p.drawPolyline(QPolygonF({{9, 3}, {9, 10}, {4, 19}, {5, 21}, {19, 21}, {20, 19}, {15, 10}, {15, 3}}));
      p.drawLine(QPointF(8, 3), QPointF(16, 3));
      p.drawLine(QPointF(7, 15), QPointF(17, 15));
      break;
    case SidebarIcon::link:
      p.drawRoundedRect(QRectF(2, 8, 10, 8), 4, 4);
      p.drawRoundedRect(QRectF(12, 8, 10, 8), 4, 4);
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    case SidebarIcon::people:
    case SidebarIcon::groups:
      p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 to
      // 180 * 16 draws the upper half of the ellipse as shoulders.
      p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
      p.drawEllipse(QPointF(16.5, 8.5), 2.6, 2.6);
      p.drawArc(QRectF(13, 14, 9, 8), 0, 180 * 16);
      if (icon == SidebarIcon::groups) p.drawEllipse(QPointF(3.5, 9), 1.8, 1.8);
      break;
    case SidebarIcon::workspaces:
      p.drawEllipse(QPointF(12, 6.5), 3.5, 3.5);
      p.drawEllipse(QPointF(6.5, 16.5), 3.5, 3.5);
      p.drawEllipse(QPointF(17.5, 16.5), 3.5, 3.5);
      break;
    case SidebarIcon::settings: {
      p.drawEllipse(QPointF(12, 12), 3, 3);
      QPainterPath gear;
      // Eight teeth at 45 degree steps around the centre (12, 12). Each pass saves and restores
      // the painter, so the rotation starts from zero each time instead of adding up.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
        p.restore();
      }
      p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
      break;
    }
  }
  p.restore();
}

namespace {

// The app icon: the bundled round picture when present, else a drawn green disc.
class AppIconMark : public QWidget {
 public:
  explicit AppIconMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    // A failed load leaves the pixmap null, which is what makes paintEvent() draw the fallback
    // mark.
    _pixmap.load(QStringLiteral(":/assets/app_icon_round.png"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    if (!_pixmap.isNull()) {
      p.drawPixmap(rect(), _pixmap);
      return;
    }
    p.fillRect(rect(), colors::primary);
    p.setPen(QPen(colors::accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{5, 16}, {10, 11}, {13, 14}, {19, 7}}));
  }

 private:
  QPixmap _pixmap;
};

// The tooltip is the standard one, which the kit shows as its bubble after the style's
// 400 ms wake-up delay.
class ToggleButton : public QWidget {
 public:
  // The collapsed state is fixed at construction and picks both the tooltip and the chevron; a
  // layout change brings a new button from rebuild() instead of updating this one.
  ToggleButton(bool collapsed, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _collapsed(collapsed), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sidebarToggle"));
    setFixedSize(28, 28);
    setCursor(handClickableCursor(true));
    setToolTip(collapsed ? QStringLiteral("Expand sidebar") : QStringLiteral("Collapse sidebar"));
    setFocusPolicy(Qt::TabFocus);
    setKitAccessible(this, KitRole::button);
  }
  Glyph chevron() const { return _collapsed ? Glyph::chevronRight : Glyph::chevronLeft; }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acting on release inside the bounds lets the user cancel a press by dragging off the button
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool activates = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (!activates) return QWidget::keyPressEvent(e);
    // Repeats from a held key are swallowed without acting, otherwise holding Enter or Space would
    // keep flipping the sidebar.
    if (!e->isAutoRepeat()) tap();
  }
  void tap() {
    if (!_onTap) return;
    auto tap = _onTap;  // the sidebar rebuilds (and deletes this button) inside the tap
    tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 8));
      p.drawRoundedRect(rect(), 6, 6);
    }
    if (hasFocus()) {
      p.setPen(QPen(colors::focusRing, 1.5));
      p.setBrush(Qt::NoBrush);
      // The inset is half the 1.5 px pen, so the whole stroke falls inside the widget and is not
      // cut off at its edge.
      p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    paintGlyph(p, chevron(), QRectF(5, 5, 18, 18), colors::secondaryText);
  }

 private:
  bool _collapsed;
  std::function<void()> _onTap;
  bool _hovered = false;
};

// One row of the list. What it shows (entry, selection, collapsed state, badge) is set once by the
// constructor; only hover and the focus ring change during its life.
class NavEntry : public QWidget {
 public:
  NavEntry(const SidebarEntry& entry, bool selected, bool collapsed, bool badge, std::function<void()> onTap,
           std::function<void(int)> onMove, QWidget* parent)
      : QWidget(parent), _entry(entry), _selected(selected), _collapsed(collapsed), _badge(badge),
        _onTap(std::move(onTap)), _onMove(std::move(onMove)) {
    setObjectName(QStringLiteral("sidebarEntry"));
    // rebuild() reads this property from the focused widget to learn which branch the keyboard was
    // on, so the name must match there.
    setProperty("branchIndex", entry.branchIndex);
    setFixedHeight(40);
    setCursor(handClickableCursor(true));
    setFocusPolicy(Qt::TabFocus);  // keyboard only: a click does not leave a focus ring behind
    setKitAccessible(this, KitRole::pageTab, entry.item.label);
    setKitChecked(this, selected);
  }

  bool ringShown() const { return _ring && hasFocus(); }
  // The keyboard moves here from an entry that a rebuild replaced, showing the ring only
  // if that entry showed it (a click or the window's own focus leaves none).
  void takeFocusFrom(bool ring) {
    // setFocus() can run focusInEvent(), which turns the ring on for this reason, so the ring
    // state carried over from the old entry has to be assigned afterwards.
    setFocus(Qt::OtherFocusReason);
    _ring = ring;
    update();
  }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  // The ring marks keyboard focus only, not the focus a window hands out when it activates.
  void focusInEvent(QFocusEvent* e) override {
    _ring = e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::MouseFocusReason;
    update();
  }
  void focusOutEvent(QFocusEvent*) override {
    _ring = false;
    update();
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
        // The step counts rows, not branch indexes; moveFocus() turns it into a neighbour.
        // Returning without passing the event on keeps the arrow keys from also scrolling the
        // list.
        if (_onMove) _onMove(e->key() == Qt::Key_Up ? -1 : 1);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (!e->isAutoRepeat()) tap();
        return;
      default:
        QWidget::keyPressEvent(e);
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = _selected ? colors::text : colors::secondaryText;
    // The highlight area, from which everything below is measured. An expanded row 220 px wide and
    // 40 px high gives x 12 to 208 and y 2 to 38; a collapsed one 75 px wide gives x 8 to 67.
    const QRectF area = QRectF(rect()).adjusted(_collapsed ? 8 : 12, 2, _collapsed ? -8 : -12, -2);
    p.setPen(Qt::NoPen);
    if (_selected) {
      p.setBrush(colors::withOpacity(colors::accent, 0.12));
      p.drawRoundedRect(area, 8, 8);
    }
    if (_hovered) {
      p.setBrush(QColor(255, 255, 255, 8));
      p.drawRoundedRect(area, 8, 8);
    }
    if (_selected) {
      p.setBrush(colors::accent);
      // A 3 px marker on the left edge, shortened by 9 px at both ends: with an area 36 px high it
      // is 18 px tall.
      p.drawRoundedRect(QRectF(area.left(), area.top() + 9, 3, area.height() - 18), 1.5, 1.5);
    }
    if (_ring && hasFocus()) {
      p.setPen(QPen(colors::accent, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
      p.setPen(Qt::NoPen);
    }
    // Collapsed, the 18 px icon is centred by stepping back half its width. Expanded, it starts 12
    // px inside the area, so at x 24 in a 220 px row.
    const double iconX = _collapsed ? area.center().x() - 9 : area.left() + 12;
    const QRectF iconBox(iconX, area.center().y() - 9, 18, 18);
    paintSidebarIcon(p, _entry.item.icon, iconBox, color);
    if (_collapsed) {
      if (_badge) {
        // The outline in the window's background colour cuts a thin gap between the dot and the
        // icon it overlaps.
        p.setPen(QPen(colors::windowBackground, 1.5));
        p.setBrush(colors::accent);
        p.drawEllipse(QPointF(iconBox.right(), iconBox.top() + 1), 3.5, 3.5);
      }
      // Collapsed rows end here, with no label and with the dot standing in for the bell.
      return;
    }
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(_selected ? QFont::DemiBold : QFont::Light);
    p.setFont(f);
    p.setPen(color);
    // Leaves 12 px after the icon and 8 px before the right edge. In a 220 px row the label spans
    // x 54 to 200; with a badge it stops at 178, clear of the bell that covers 182 to 198.
    QRectF labelBox(iconBox.right() + 12, area.top(), area.right() - iconBox.right() - 12 - 8, area.height());
    if (_badge) labelBox.setRight(labelBox.right() - 22);
    // The text is shortened with the same font it is drawn in, so a long label ends in an ellipsis
    // rather than being cut off or running into the bell.
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_entry.item.label, Qt::ElideRight, int(labelBox.width())));
    if (_badge) paintBell(p, QRectF(area.right() - 26, area.center().y() - 8, 16, 16));
  }

 private:
  // A ringing bell in the accent green.
  static void paintBell(QPainter& p, const QRectF& box) {
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(QPen(colors::accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath bell;
    bell.moveTo(6, 17);
    bell.lineTo(6, 11);
    bell.cubicTo(6, 7, 9, 5, 12, 5);
    bell.cubicTo(15, 5, 18, 7, 18, 11);
    bell.lineTo(18, 17);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
    p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
    // The two sound waves, again in sixteenths of a degree: the left one sweeps from 100 to 170
    // degrees and the right one mirrors it from 10 to 80.
    p.drawArc(QRectF(1, 4, 6, 10), 100 * 16, 70 * 16);
    p.drawArc(QRectF(17, 4, 6, 10), 10 * 16, 70 * 16);
    p.restore();
  }

  void tap() {
    if (!_onTap) return;
    auto onTap = _onTap;  // the sidebar rebuilds (and deletes this entry) inside the tap
    onTap();
  }

  SidebarEntry _entry;
  bool _selected, _collapsed, _badge;
  std::function<void()> _onTap;
  std::function<void(int)> _onMove;
  bool _hovered = false;
  // Kept apart from hasFocus() because an entry can hold the focus without showing a ring, for
  // instance after its window was activated.
  bool _ring = false;
};

}  // namespace

SidebarNav::SidebarNav(state::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("sidebarNav"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // Puts the rebuild off until control returns to the event loop. The changed value is ignored
  // because rebuild() reads all providers itself, and passing `this` as context drops the call if
  // the sidebar is destroyed first.
  auto later = [this](auto&&) { QTimer::singleShot(0, this, [this] { rebuild(); }); };
  // A layout change rebuilds at once rather than through the event loop, so collapsed() is already
  // up to date when this listener returns.
  _subscriptions.push_back(container.listen(state::sidebarLayoutProvider, [this](bool) { rebuild(); }));
  _subscriptions.push_back(container.listen(state::authStateProvider, later));
  _subscriptions.push_back(container.listen(state::isTeamProvider, later));
  _subscriptions.push_back(container.listen(state::hasUnreadTradeCommentsProvider, later));
  rebuild();
}

// The callbacks capture `this`, so the subscriptions are dropped before any other member is
// destroyed.
SidebarNav::~SidebarNav() { _subscriptions.clear(); }

void SidebarNav::setCurrentIndex(int index) {
  // Setting the same index again returns early, which spares a full rebuild when the selected
  // entry is clicked again.
  if (index == _currentIndex) return;
  _currentIndex = index;
  rebuild();
}

QStringList SidebarNav::entryLabels() const { return _labels; }

QWidget* SidebarNav::entryFor(int branchIndex) const {
  // The list holds the tooltip wrappers, so the entry is looked up among the wrapper's children by
  // the object name that NavEntry sets.
  for (const auto& [index, tooltip] : _entries)
    if (index == branchIndex) return tooltip->findChild<QWidget*>(QStringLiteral("sidebarEntry"));
  return nullptr;
}

SidebarTooltip* SidebarNav::tooltipFor(int branchIndex) const {
  for (const auto& [index, tooltip] : _entries)
    if (index == branchIndex) return tooltip;
  return nullptr;
}

void SidebarNav::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

QWidget* SidebarNav::buildHeader() {
  auto* header = new QWidget(_content);
  // The button only flips the provider. The listener registered in the constructor then rebuilds
  // the sidebar, this header included.
  auto* toggle = new ToggleButton(_collapsed, [this] { _container.notifier(state::sidebarLayoutProvider).toggle(); },
                                  header);
  _toggle = toggle;
  if (_collapsed) {
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 18, 0, 12);
    column->setSpacing(10);
    column->addWidget(new AppIconMark(header), 0, Qt::AlignHCenter);
    column->addWidget(toggle, 0, Qt::AlignHCenter);
    return header;
  }
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 18, 12, 12);
  row->setSpacing(10);
  row->addWidget(new AppIconMark(header));
  auto* name = new QLabel(QStringLiteral("Plix"), header);
  name->setStyleSheet(QStringLiteral("color: #F5F5F7; font-weight: 700; font-size: 16px;"));
  row->addWidget(name);
  row->addStretch(1);
  row->addWidget(toggle);
  return header;
}

// Also appends to _entries and _labels, so it must be called in display order: entryLabels() and
// moveFocus() rely on that order.
QWidget* SidebarNav::buildNavItem(const SidebarEntry& entry, bool withBadge) {
  const bool selected = _currentIndex == entry.branchIndex;
  const int index = entry.branchIndex;
  auto* item = new NavEntry(entry, selected, _collapsed, withBadge, [this, index] {
    // onSelect is looked up at the time of the click, so the owner may set or replace it after
    // construction; while it is empty, clicks do nothing.
    if (onSelect) onSelect(index);
  }, [this, index](int step) { moveFocus(index, step); }, nullptr);
  // The wrapper becomes the entry's parent. Its bubble is enabled only when collapsed, since
  // expanded rows already show the label.
  auto* tooltip = new SidebarTooltip(item, entry.item.label, _collapsed);
  _entries.emplace_back(index, tooltip);
  _labels << entry.item.label;
  return tooltip;
}

// Steps through _entries by position because branch indexes have gaps: in the team list, Down from
// 12 lands on 14. The live-session button is not in _entries, so Down from 9 goes straight to 10.
void SidebarNav::moveFocus(int fromBranch, int step) {
  for (size_t i = 0; i < _entries.size(); ++i) {
    if (_entries[i].first != fromBranch) continue;
    const auto next = int(i) + step;
    if (next < 0 || next >= int(_entries.size())) return;  // the ends stay put
    // The Tab reason makes focusInEvent() switch the ring on, so moving by arrow keys looks the
    // same as tabbing.
    if (QWidget* entry = entryFor(_entries[size_t(next)].first)) entry->setFocus(Qt::TabFocusReason);
    return;
  }
}

void SidebarNav::rebuild() {
  // A rebuild replaces every entry; the keyboard stays on the entry it was on.
  int focusedBranch = -1;
  bool ring = false;
  // Has to run before the old content is hidden, because hiding a widget takes the focus away from
  // it. The ancestor check ensures that a rebuild never pulls the focus out of another part of the
  // window.
  if (QWidget* focused = QApplication::focusWidget(); focused && _content && _content->isAncestorOf(focused)) {
    const QVariant branch = focused->property("branchIndex");
    if (branch.isValid()) focusedBranch = branch.toInt();
    if (auto* entry = dynamic_cast<NavEntry*>(focused)) ring = entry->ringShown();
  }
  _collapsed = _container.read(state::sidebarLayoutProvider);
  const bool team = _container.read(state::isTeamProvider);
  const bool authenticated = state::isAuthenticated(_container.read(state::authStateProvider));
  const bool unread = _container.read(state::hasUnreadTradeCommentsProvider);
  if (_content) {
    // Deletion is deferred because the rebuild may have been started by a handler of one of these
    // very widgets. Until it happens, hiding keeps the old content from showing or taking up space
    // beside the new one.
    _content->hide();
    _content->deleteLater();
  }
  // These still refer to widgets of the old tree, so they are emptied before the new one fills
  // them.
  _entries.clear();
  _labels.clear();
  _live = nullptr;
  _badgeShown = false;
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  auto* scroll = new QScrollArea(_content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes straight to the entries
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget();
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 4, 0, 8);
  listLayout->setSpacing(2);
  for (const auto& entry : sidebarEntries(team)) {
    // The live-session button is for signed-in users outside a team and goes directly above
    // Settings, branch 10. It joins _labels but not _entries.
    if (!team && entry.branchIndex == 10 && authenticated) {
      auto* live = new LiveSessionSidebarButton(_container, _collapsed, list);
      _live = live;
      _labels << live->label();
      listLayout->addWidget(live);
    }
    // The badge is left out while Trades is the current branch. With unread comments and branch 1
    // open there is none; moving to branch 2 rebuilds through setCurrentIndex() and it appears.
    const bool badge = !team && entry.branchIndex == 1 && unread && _currentIndex != 1;
    if (badge) _badgeShown = true;
    listLayout->addWidget(buildNavItem(entry, badge));
  }
  listLayout->addStretch(1);
  // The scroll area takes ownership of the list, which was created without a parent.
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  _column->addWidget(_content);
  _content->show();
  // Focus is restored last, once the new entries exist and are shown. If the branch is gone, say
  // 12 after leaving a team, the lookup gives null and no entry takes the focus.
  if (auto* entry = dynamic_cast<NavEntry*>(focusedBranch >= 0 ? entryFor(focusedBranch) : nullptr))
    entry->takeFocusFrom(ring);
}

}  // namespace vp
