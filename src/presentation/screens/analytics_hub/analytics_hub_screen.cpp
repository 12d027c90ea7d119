/*
 * Builds the tabbed analytics page: a header with the tab titles and the current tab's controls,
 * above a body that holds one tab's content at a time. Changing the tab or guide mode rebuilds
 * header and body, while news from the trade providers rebuilds the body only when its state key
 * changes. Controls write their choices to providers in the container, and listeners carry them
 * back to the widgets, so the container holds the shared state. The button pointers are null for
 * tabs that lack the button, which is why the listeners test them. Header parts are built before
 * they are measured, because the one-line or two-line arrangement depends on their size hints.
 */
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/screens/analytics_hub/hyper_edge_view.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"
#include "presentation/screens/analytics_hub/hub_title_strip.h"
#include "presentation/screens/compare/compare_equity_overlay.h"
#include "presentation/screens/compare/compare_panel.h"
#include "presentation/screens/distributions/distribution_charts.h"
#include "presentation/screens/psyche/psyche_profile_content.h"
#include "presentation/screens/time_analysis/guide_panel.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/export/full_report_csv_exporter.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

// Sizes are pixels, as everywhere else in the app: the six titles and a tab's controls
// then share one row at the usual window widths.
QLabel* styled(const QString& s, int px, QFont::Weight w, const QColor& color, QWidget* parent) {
  // The colour goes into the palette's WindowText role, which QLabel draws its text with. A null
  // parent is allowed, but the caller must then put the label into a parent or layout that takes
  // it over.
  auto* l = new QLabel(s, parent);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(w);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

// Adding the child to the layout also makes it a child of the box, so deleting the box deletes
// both.
QWidget* centred(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setAlignment(Qt::AlignCenter);
  col->addWidget(child, 0, Qt::AlignCenter);
  return box;
}

}  // namespace

QString hubTabLabel(_HubTab tab) {
  switch (tab) {
    case _HubTab::timeAnalysis: return QStringLiteral("Time Analysis");
    case _HubTab::distributions: return QStringLiteral("Distributions");
    case _HubTab::compare: return QStringLiteral("Compare");
    case _HubTab::hyperEdge: return QStringLiteral("Hyper Edge");
    case _HubTab::fullReport: return QStringLiteral("Full Report");
    case _HubTab::psyche: return QStringLiteral("Psyche Profile");
  }
  return {};
}

// The array is indexed by the enum's integer value, so its order must match the declaration of the
// tabs; a new tab needs an entry here too. The result serves as the title's object name and as the
// start of the body key, so it must differ for each tab.
QString toString(_HubTab tab) {
  static const char* names[] = {"timeAnalysis", "distributions", "compare", "hyperEdge", "fullReport", "psyche"};
  return QStringLiteral("_HubTab.") + QLatin1String(names[static_cast<int>(tab)]);
}

// A custom zone is cut to the part after its last slash, with underscores turned into spaces:
// "America/New_York" gives "New York", and "America/Argentina/Buenos_Aires" gives "Buenos Aires".
// A name without a slash is kept whole. The zone is ignored in the local and UTC modes.
QString tzSelectorLabel(TimeAnalysisTzMode mode, const std::string& customZone) {
  switch (mode) {
    case TimeAnalysisTzMode::local: return QStringLiteral("Local");
    case TimeAnalysisTzMode::utc: return QStringLiteral("UTC");
    case TimeAnalysisTzMode::custom: break;
  }
  QString last = qs(customZone).section(QLatin1Char('/'), -1);
  return last.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// These words are passed to the CSV export as its period label, so they are kept apart from any
// text shown on screen.
std::string exportPeriodLabel(Period period) {
  switch (period) {
    case Period::today: return "today";
    case Period::thisWeek: return "week";
    case Period::thisMonth: return "month";
    case Period::thisQuarter: return "quarter";
    case Period::thisYear: return "year";
    case Period::lastMonth: return "last_month";
    case Period::lastQuarter: return "last_quarter";
    case Period::allTime: return "all_time";
    case Period::custom: return "custom";
    case Period::lastNTrades: return "last_n_trades";
  }
  return "custom";
}

// ---- header buttons ----

HubHeaderButton::HubHeaderButton(Kind kind, QString text, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _kind(kind), _text(std::move(text)), _onTap(std::move(onTap)) {
  // With a fixed policy the layout gives the button exactly its size hint, so sizeHint() has to
  // cover all that paintEvent() draws.
  if (kind == Kind::tzSelector) setToolTip(QStringLiteral("Analysis timezone"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HubHeaderButton::setText(QString text) {
  // An unchanged text costs no new layout. A changed one alters the size hint, and
  // updateGeometry() makes the layout ask for it again; the resulting layout request on the
  // controls' holder is what lets the header decide anew whether everything fits on one line.
  if (text == _text) return;
  _text = std::move(text);
  updateGeometry();
  update();
}

void HubHeaderButton::setOn(bool on) {
  // The size hint does not depend on this flag, so a repaint is enough.
  _on = on;
  update();
}

// Measuring and painting both take their font from here. If they used different ones, the text
// would no longer fit the width reserved for it.
QFont HubHeaderButton::_font() const {
  QFont f = font();
  switch (_kind) {
    case Kind::tzSelector: f.setPixelSize(12); f.setWeight(QFont::DemiBold); break;
    case Kind::guideToggle: f.setPixelSize(12); f.setWeight(QFont::Medium); break;
    case Kind::exportCsv:
    case Kind::compareChip: f.setPixelSize(11); f.setWeight(QFont::DemiBold); break;
  }
  return f;
}

// The sums run from left to right as the parts are painted. For the timezone button they are
// padding 10, clock 14, gap 4, text, gap 2, arrow box 16, padding 10: a text 40 wide and 15 high
// gives 96 by 26. Any change to an offset in paintEvent() needs the same change here.
QSize HubHeaderButton::sizeHint() const {
  const QFontMetrics fm(_font());
  const int textW = fm.horizontalAdvance(_text);
  const int textH = fm.height();
  switch (_kind) {
    case Kind::tzSelector: return {10 + 14 + 4 + textW + 2 + 16 + 10, std::max(16, textH) + 10};
    case Kind::guideToggle: return {10 + 6 + 6 + textW + 10, textH + 12};
    case Kind::exportCsv: return {8 + 12 + 4 + textW + 8, textH + 8};
    case Kind::compareChip: return {10 + textW + 10, textH + 8};
  }
  return {};
}

void HubHeaderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double h = hoverProgress();
  const QRectF box = QRectF(rect());
  QColor bg;
  QColor fg;
  switch (_kind) {
    case Kind::tzSelector:
      // The resting colour has alpha 0, so this kind fades in from a transparent background, while
      // the others start from the surface colour.
      bg = mix(QColor(0x1A, 0x1D, 0x22, 0), colors::elevated, h);
      fg = mix(colors::secondaryText, colors::text, h);
      break;
    case Kind::guideToggle:
      bg = _on ? QColor(0x3C, 0x2B, 0x85) : mix(colors::surface, colors::elevated, h);
      fg = _on ? colors::white : colors::secondaryText;
      break;
    case Kind::exportCsv:
      bg = mix(colors::surface, colors::elevated, h);
      fg = colors::text;
      break;
    case Kind::compareChip:
      bg = _on ? colors::withOpacity(colors::accent, 0.12) : mix(colors::surface, colors::elevated, h);
      fg = _on ? colors::accent : colors::text;
      break;
  }
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  p.fillPath(path, bg);
  p.setFont(_font());
  const QFontMetrics fm(_font());
  const double cy = box.center().y();
  double x = 0;
  // Sets its own pen, so the cases may leave any pen behind before calling it. It returns the
  // right edge of the text, from which the timezone arrow is placed; the extra pixel of box width
  // leaves room for rounding.
  auto drawText = [&](double left) {
    p.setPen(fg);
    p.drawText(QRectF(left, 0, fm.horizontalAdvance(_text) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    return left + fm.horizontalAdvance(_text);
  };
  switch (_kind) {
    case Kind::tzSelector: {
      const QColor icon = colors::withOpacity(colors::secondaryText, 0.7);
      p.setPen(QPen(icon, 1.4));
      p.setBrush(Qt::NoBrush);
      // The clock is centred at x = 17, the middle of the 14 pixel box that starts after the
      // padding of 10. Both hands start from that point.
      p.drawEllipse(QPointF(10 + 7, cy), 6, 6);
      p.drawLine(QPointF(17, cy), QPointF(17, cy - 3.5));
      p.drawLine(QPointF(17, cy), QPointF(19.5, cy + 1.5));
      // With a text 40 wide the text starts at 28 and ends at 68, so x is 70. The arrow then spans
      // 74 to 82 within its 16 pixel box, which ends at 86 and leaves the right padding of 10 in a
      // width of 96.
      x = drawText(10 + 14 + 4) + 2;
      QPainterPath arrow;
      arrow.moveTo(x + 4, cy - 2);
      arrow.lineTo(x + 12, cy - 2);
      arrow.lineTo(x + 8, cy + 2.5);
      arrow.closeSubpath();
      p.fillPath(arrow, colors::withOpacity(colors::secondaryText, 0.5));
      break;
    }
    case Kind::guideToggle:
      p.setPen(Qt::NoPen);
      p.setBrush(fg);
      p.drawEllipse(QRectF(10, cy - 3, 6, 6));
      drawText(10 + 6 + 6);
      break;
    case Kind::exportCsv: {
      const QColor icon = colors::withOpacity(colors::secondaryText, 0.7);
      p.setPen(QPen(icon, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(14, cy - 5), QPointF(14, cy + 2));
      p.drawPolyline(QPolygonF({QPointF(11, cy - 1), QPointF(14, cy + 2), QPointF(17, cy - 1)}));
      p.drawLine(QPointF(9, cy + 5), QPointF(19, cy + 5));
      drawText(8 + 12 + 4);
      break;
    }
    case Kind::compareChip:
      drawText(10);
      break;
  }
}

// ---- the screen ----

AnalyticsHubScreen::AnalyticsHubScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _tzPicker(showAppTimezonePicker) {
  // Made from the outside in, each part in its place before its content: under the app's
  // style sheet a part put into a parent later has its whole tree styled again.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget;
  page->addWidget(new CenteredContent(column, 1000, ContentAlignment::center, this));
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QWidget(column);
  _header = header;
  _headerGrid = new QGridLayout(header);
  _headerGrid->setContentsMargins(24, 20, 24, 12);
  _headerGrid->setHorizontalSpacing(16);
  _headerGrid->setVerticalSpacing(8);
  _titleStrip = new HubTitleStrip(header);
  // The strip makes the row and its layout; the screen only keeps pointers to them and fills the
  // layout on each header rebuild.
  _titleRow = _titleStrip->rowWidget();
  _titles = _titleStrip->row();
  _titles->setSpacing(16);
  _titleStrip->setFixedHeight(32);
  _trailing = new QWidget(header);
  _trailingRow = new QHBoxLayout(_trailing);
  _trailingRow->setContentsMargins(0, 0, 0, 0);
  _trailingRow->setSpacing(12);
  _headerGrid->addWidget(_titleStrip, 0, 0);
  _headerGrid->addWidget(_trailing, 0, 1);
  // The titles' column takes all spare width, which keeps the controls at the right edge when both
  // share a line.
  _headerGrid->setColumnStretch(0, 1);
  // The header's resizes are watched here because the arrangement depends on its width, not on
  // that of the whole page.
  header->installEventFilter(this);
  _trailing->installEventFilter(this);  // its controls settle their width later (a range's label)
  col->addWidget(header);
  auto* bodyHolder = new QWidget;
  col->addWidget(new WorkspaceCanvas(bodyHolder, false, column), 1);
  _bodyColumn = new QVBoxLayout(bodyHolder);
  _bodyColumn->setContentsMargins(0, 0, 0, 0);

  // The header follows the holders it shows; the body follows the gate and the domain list.
  _subscriptions.push_back(_container.listen(state::timeAnalysisTzModeProvider, [this](const auto&) {
    // The label depends on both the mode and the custom zone, so this listener and the next each
    // read both values afresh. They live as long as the screen, across tab changes, hence the test
    // for a button.
    if (_tzButton)
      _tzButton->setText(tzSelectorLabel(_container.read(state::timeAnalysisTzModeProvider),
                                         _container.read(state::timeAnalysisCustomTzProvider)));
  }));
  _subscriptions.push_back(_container.listen(state::timeAnalysisCustomTzProvider, [this](const auto&) {
    if (_tzButton)
      _tzButton->setText(tzSelectorLabel(_container.read(state::timeAnalysisTzModeProvider),
                                         _container.read(state::timeAnalysisCustomTzProvider)));
  }));
  // A click on the chip only writes the provider; its look and text change here, so a change of
  // the mode made elsewhere shows in the same way.
  _subscriptions.push_back(_container.listen(state::psycheCompareModeProvider, [this](bool on) {
    if (!_compareChip) return;
    _compareChip->setOn(on);
    _compareChip->setText(on ? QStringLiteral("Exit compare") : QStringLiteral("Compare"));
  }));
  _subscriptions.push_back(
      _container.listen(state::tradeStatsStreamProvider, [this](const auto&) { _rebuildBody(); }));
  _subscriptions.push_back(
      _container.listen(state::domainTradeStatsProvider, [this](const state::TradeStatsListPtr&) { _rebuildBody(); }));
  _rebuild();
}

AnalyticsHubScreen::~AnalyticsHubScreen() = default;

void AnalyticsHubScreen::selectTab(_HubTab tab) {
  // Choosing the current tab again keeps its widgets and their state, such as the scroll position.
  if (tab == _tab) return;
  _tab = tab;
  _rebuild();
}

// The flag outlives a tab change, so returning to the time analysis tab shows the guide again if
// it was left on.
void AnalyticsHubScreen::setGuide(bool on) {
  if (on == _guide) return;
  _guide = on;
  _rebuild();
}

// The pointer is good only until the next header rebuild, which replaces the titles. It is null
// when the tab has no title in the list.
QWidget* AnalyticsHubScreen::tabTitle(_HubTab tab) const {
  for (const auto& [t, w] : _tabTitles)
    if (t == tab) return w;
  return nullptr;
}

void AnalyticsHubScreen::_rebuild() {
  _rebuildHeader();
  _rebuildBody();
}

void AnalyticsHubScreen::_rebuildHeader() {
  // The list is emptied first, so that tabTitle() cannot hand out a title that is about to go.
  // Deletion is deferred because a click on a title leads here through selectTab(), while that
  // title's own handler is still running. takeAt() hands over the layout item, which must be
  // deleted separately from its widget.
  _tabTitles.clear();
  while (auto* item = _titles->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();  // out of the row at once, gone on the next turn
      w->deleteLater();
    }
    delete item;
  }
  for (_HubTab tab : kHubTabs) {
    QWidget* title = nullptr;
    // The current tab's title is a plain label that cannot be clicked. The others are wrapped in a
    // click area and a hover highlight, so tabTitle() returns a different kind of widget for each
    // case.
    if (tab == _tab) {
      title = styled(hubTabLabel(tab), 14, QFont::DemiBold, colors::text, _titleRow);
    } else {
      auto* label = styled(hubTabLabel(tab), 13, QFont::Medium, colors::withOpacity(colors::secondaryText, 0.85), nullptr);
      label->setContentsMargins(6, 4, 6, 4);
      auto* ink = new AppInkWell(label, [this, tab] { selectTab(tab); }, 4);
      ink->setCursor(Qt::PointingHandCursor);
      auto* hover = new HoverHighlight(ink, _titleRow);
      hover->setTint(HoverTint::subtle);
      title = hover;
    }
    title->setObjectName(toString(tab));
    title->setProperty("hubTabLabel", hubTabLabel(tab));
    _titles->addWidget(title, 0, Qt::AlignVCenter);
    _tabTitles.emplace_back(tab, title);
  }
  _titles->addStretch(1);
  _titleStrip->keepInView(tabTitle(_tab));

  // The pointers are cleared before the old controls are dropped, since the provider listeners use
  // them and would otherwise reach a button that is waiting for deletion. The switch below sets
  // again just those the tab has.
  _tzButton = _guideToggle = _exportButton = _compareChip = nullptr;
  while (auto* item = _trailingRow->takeAt(0)) {
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Ties a toggle to its provider in both directions: a click sets the provider, and a change of
  // the provider sets the toggle. The address of the holder is kept in the click handler, so the
  // holder must outlive the toggle; a temporary must not be passed.
  auto addToggle = [this](const state::NotifierProvider<state::ValueNotifier<MetricMode>>& holder) {
    const auto* h = &holder;
    auto* toggle = new MetricModeToggle(
        _container.read(holder), [this, h](MetricMode m) { _container.notifier(*h).set(m); }, _trailing);
    // The toggle belongs to the widget tree and the subscription to this screen, so either may end
    // first. The guard turns a late notification into nothing.
    QPointer<MetricModeToggle> guard(toggle);
    _headerHolderSubs.push_back(_container.listen(holder, [guard](MetricMode m) {
      if (guard) guard->setMode(m);
    }));
    _trailingRow->addWidget(toggle);
  };
  // This must come before the switch, where addToggle() stores the new subscriptions. Clearing
  // afterwards would cut the new toggle off from its provider.
  _headerHolderSubs.clear();
  switch (_tab) {
    case _HubTab::timeAnalysis: {
      addToggle(state::timeAnalysisMetricModeProvider);
      _guideToggle = new HubHeaderButton(HubHeaderButton::Kind::guideToggle, QStringLiteral("Guide Mode"),
                                         [this] { setGuide(!_guide); }, _trailing);
      _guideToggle->setOn(_guide);
      _trailingRow->addWidget(_guideToggle);
      _tzButton = new HubHeaderButton(HubHeaderButton::Kind::tzSelector,
                                      tzSelectorLabel(_container.read(state::timeAnalysisTzModeProvider),
                                                      _container.read(state::timeAnalysisCustomTzProvider)),
                                      [this] { openTzMenu(); }, _trailing);
      _trailingRow->addWidget(_tzButton);
      break;
    }
    case _HubTab::distributions: addToggle(state::distributionMetricModeProvider); break;
    case _HubTab::compare: addToggle(state::compareMetricModeProvider); break;
    case _HubTab::hyperEdge: break;
    case _HubTab::fullReport:
      _trailingRow->addWidget(new PeriodRangeDropdown(_container, _trailing));
      _exportButton = new HubHeaderButton(HubHeaderButton::Kind::exportCsv, QStringLiteral("CSV"),
                                          [this] { exportCsv(); }, _trailing);
      _trailingRow->addWidget(_exportButton);
      break;
    case _HubTab::psyche: {
      const bool on = _container.read(state::psycheCompareModeProvider);
      _compareChip = new HubHeaderButton(HubHeaderButton::Kind::compareChip,
                                         on ? QStringLiteral("Exit compare") : QStringLiteral("Compare"),
                                         [this] {
                                           // The new value is the opposite of what the chip shows.
                                           // The chip itself is left alone here, as the provider's
                                           // listener updates it.
                                           const bool shown = _compareChip && _compareChip->on();
                                           _container.notifier(state::psycheCompareModeProvider).set(!shown);
                                         },
                                         _trailing);
      _compareChip->setOn(on);
      _trailingRow->addWidget(_compareChip);
      _trailingRow->addWidget(new PeriodRangeDropdown(_container, _trailing));
      break;
    }
  }
  // The Hyper Edge tab adds no controls, so the holder is hidden there. This is settled before the
  // header is measured.
  _trailing->setVisible(_trailingRow->count() > 0);
  _fitHeader();
}

// Both widgets are only observed: the event goes on to its receiver whether or not the header was
// fitted.
bool AnalyticsHubScreen::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _header && event->type() == QEvent::Resize) ||
      (watched == _trailing && event->type() == QEvent::LayoutRequest))
    _fitHeader();
  return QWidget::eventFilter(watched, event);
}

// The titles and the tab's controls share one line while both fit; else the controls go
// to a line of their own, right-aligned under the titles, and the titles get the whole
// width (they scroll only when even that is too little).
void AnalyticsHubScreen::_fitHeader() {
  // With a header 800 wide, the side margins of 24 leave a room of 752. Titles of 560, the gap of
  // 16 and controls of 200 need 776, so the controls move to a second line; at a width of 900 the
  // room is 852 and one line is enough. Without controls, or without positive room, the header
  // stays on one line.
  if (!_header || !_headerGrid) return;
  const QMargins m = _headerGrid->contentsMargins();
  const int room = _header->width() - m.left() - m.right();
  const int titles = _titles->sizeHint().width();
  const bool controls = _trailingRow->count() > 0;
  const int need = titles + (controls ? _headerGrid->horizontalSpacing() + _trailing->sizeHint().width() : 0);
  const bool stacked = controls && room > 0 && need > room;
  // Moving the widgets causes new layout events, which may lead back here. Stopping when the
  // arrangement is already right ends that circle and avoids needless moves. The indexOf() test
  // makes sure the controls are really in the grid before the remembered state is trusted.
  if (stacked == _stacked && _headerGrid->indexOf(_trailing) >= 0) return;
  _stacked = stacked;
  // removeWidget() takes the widgets out of the grid but keeps their parent, so they can be placed
  // again with other spans without being rebuilt.
  _headerGrid->removeWidget(_titleStrip);
  _headerGrid->removeWidget(_trailing);
  if (stacked) {
    _headerGrid->addWidget(_titleStrip, 0, 0, 1, 2);
    _headerGrid->addWidget(_trailing, 1, 0, 1, 2, Qt::AlignRight);
  } else {
    _headerGrid->addWidget(_titleStrip, 0, 0);
    _headerGrid->addWidget(_trailing, 0, 1);
  }
  // The strip's width may have changed with the arrangement, so the current title is brought into
  // view again.
  _titleStrip->keepInView(tabTitle(_tab));
}

// The margins lie inside the scrolled widget, so they scroll along with the content. The widget
// follows the viewport's width, and the stretch at the end keeps short content at the top instead
// of spreading it out. The returned area owns the content and belongs to the holder.
QWidget* AnalyticsHubScreen::_scrolled(QWidget* content, QMargins margins, QWidget* holder) {
  auto* scroll = new QScrollArea(holder);
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* pad = new QWidget;
  auto* col = new QVBoxLayout(pad);
  col->setContentsMargins(margins);
  col->setSpacing(0);
  col->addWidget(content);
  col->addStretch(1);
  scroll->setWidget(pad);
  return scroll;
}

void AnalyticsHubScreen::_rebuildBody() {
  const auto& gate = _container.read(state::tradeStatsStreamProvider);
  const auto& domain = _container.read(state::domainTradeStatsProvider);
  const bool empty = !domain || domain->empty();
  QString gateKey;
  // Hyper Edge is not held back by the trade stream, so its gate key stays empty and its view is
  // built even during loading or after an error. For the other tabs an error wins over everything,
  // and loading counts only while there is no value yet; a reload that still has the former value
  // keeps the content on screen.
  if (_tab != _HubTab::hyperEdge) {
    if (gate.hasError())
      gateKey = QStringLiteral("error:") + qs(gate.error);
    else if (gate.isLoading() && !gate.value)
      gateKey = QStringLiteral("loading");
    else
      gateKey = QStringLiteral("data");
  }
  // The key names all that decides which body is built. The compare tab with guide off and no
  // trades gives "_HubTab.compare|-edata", and the first trade turns it into
  // "_HubTab.compare|--data", which replaces the empty state by the panels. The error text is part
  // of the key, so a new message is shown too.
  const QString key = toString(_tab) + QLatin1Char('|') + (_guide ? "g" : "-") + (empty ? "e" : "-") + gateKey;
  // Trades that change without changing the key leave the body in place, with its scroll position.
  // Content built by _tabBody() must therefore follow new data by itself, through the container it
  // is given. Anything new that affects the choice of body belongs in the key.
  if (_body && key == _bodyKey) return;
  _bodyKey = key;
  // The old body's listeners go before the body does, and before _tabBody() adds those of the new
  // one.
  _bodySubscriptions.clear();
  if (_body) {
    _bodyColumn->removeWidget(_body);
    _body->deleteLater();
    _body = nullptr;
  }
  QWidget* holder = _bodyColumn->parentWidget();
  if (gateKey == QLatin1String("loading")) {
    _body = centred(new ProgressSpinner, holder);
  } else if (gateKey.startsWith(QLatin1String("error:"))) {
    auto* l = styled(QStringLiteral("Error: ") + qs(gate.error), 13, QFont::Normal, colors::error, nullptr);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    _body = centred(l, holder);
  } else {
    _body = _tabBody(_tab, holder);
  }
  _body->setObjectName(QStringLiteral("hubBody"));
  // Some tab bodies are scroll areas themselves; for any other widget the cast gives null and
  // nothing happens.
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(_body)) makePageScroll(scroll);
  _bodyColumn->addWidget(_body, 1);
}

// Reached only when the gate is open or the tab ignores it. The tests for empty use the same
// provider as the body key, so the choice made here and the key agree.
QWidget* AnalyticsHubScreen::_tabBody(_HubTab tab, QWidget* holder) {
  const auto& domain = _container.read(state::domainTradeStatsProvider);
  const bool empty = !domain || domain->empty();
  switch (tab) {
    case _HubTab::timeAnalysis:
      // The guide is tested before the trades, so it can be read even when there are none.
      if (_guide) return _scrolled(new GuidePanel(_container), QMargins(24, 8, 24, 24), holder);
      if (empty)
        return new HubEmptyState(HubEmptyIcon::clock, QStringLiteral("No data for time analysis"),
                                 QStringLiteral("Add trades in the Trades tab to see time analysis"), holder);
      return new TimeAnalysisContent(_container, holder);
    case _HubTab::distributions: {
      auto* col = new QWidget;
      auto* v = new QVBoxLayout(col);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(0);
      auto section = [&](const QString& title) {
        auto* l = styled(title, 16, QFont::Medium, colors::text, col);
        v->addWidget(l);
        v->addSpacing(12);
        return l;
      };
      auto titleFor = [](MetricMode m) {
        return m == MetricMode::pnl ? QStringLiteral("PnL Distribution") : QStringLiteral("Risk Distribution");
      };
      // The first heading depends on the metric mode, which is not in the body key. The listener
      // therefore changes its text in place, and the charts below are not rebuilt for it.
      QPointer<QLabel> first = section(titleFor(_container.read(state::distributionMetricModeProvider)));
      first->setObjectName(QStringLiteral("distributionTitle"));
      _bodySubscriptions.push_back(_container.listen(state::distributionMetricModeProvider, [first, titleFor](MetricMode m) {
        if (first) first->setText(titleFor(m));
      }));
      v->addWidget(new PnlDistributionChart(_container, col));
      v->addSpacing(24);
      section(QStringLiteral("Win/Loss Size"));
      v->addWidget(new WinLossComparisonChart(_container, col));
      v->addSpacing(24);
      section(QStringLiteral("Streak Distribution"));
      v->addWidget(new StreakDistributionChart(_container, col));
      v->addSpacing(24);
      return _scrolled(col, QMargins(24, 20, 24, 24), holder);
    }
    case _HubTab::compare: {
      if (empty)
        return new HubEmptyState(HubEmptyIcon::compareArrows, QStringLiteral("No data for comparison"),
                                 QStringLiteral("Add trades in the Trades tab to compare periods"), holder);
      auto* col = new QWidget;
      auto* v = new QVBoxLayout(col);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(0);
      v->addWidget(new CompareUnifiedPanel(_container, col));
      v->addSpacing(16);
      v->addWidget(styled(QStringLiteral("Equity Curves"), 16, QFont::DemiBold, colors::text, col));
      v->addSpacing(8);
      v->addWidget(new CompareEquityOverlay(_container, col));
      return _scrolled(col, QMargins(24, 0, 24, 24), holder);
    }
    case _HubTab::hyperEdge: return new HyperEdgeView(_container, holder);
    case _HubTab::fullReport:
      if (empty)
        return new HubEmptyState(HubEmptyIcon::report, QStringLiteral("No data for the full report"),
                                 QStringLiteral("Add trades in the Trades tab to see the report"), holder);
      return new FullReportContent(_container, {}, holder);
    case _HubTab::psyche: return new PsycheProfileContent(_container, std::nullopt, false, holder);
  }
  // Reached only for a value outside the enum. The caller uses the result at once, so it must not
  // be null.
  return new QWidget(holder);
}

// The picker works with text ids: "local" and "utc" stand for the two fixed entries, and any other
// id is taken as a zone name. The answer comes through a callback, by which time the page may be
// gone; then, or when there is no answer, the settings stay as they are.
void AnalyticsHubScreen::openTzMenu() {
  if (!_tzButton || !_tzPicker) return;
  const auto mode = _container.read(state::timeAnalysisTzModeProvider);
  std::string current = mode == TimeAnalysisTzMode::local ? "local"
                        : mode == TimeAnalysisTzMode::utc ? "utc"
                                                          : _container.read(state::timeAnalysisCustomTzProvider);
  std::vector<TimezonePickerLeading> leading = {{"local", "Local Time", "Device time"},
                                                {"utc", "UTC", "Coordinated Universal Time"}};
  QPointer<AnalyticsHubScreen> self(this);
  state::ProviderContainer* container = &_container;
  _tzPicker(_tzButton, current, std::move(leading), [self, container](std::optional<std::string> answer) {
    if (!self || !answer) return;
    if (*answer == "local") {
      container->notifier(state::timeAnalysisTzModeProvider).set(TimeAnalysisTzMode::local);
    } else if (*answer == "utc") {
      container->notifier(state::timeAnalysisTzModeProvider).set(TimeAnalysisTzMode::utc);
    } else {
      // The zone is set before the mode, so whoever hears of custom mode already reads the new
      // zone. Going from UTC to "Asia/Tokyo", the label stays "UTC" after the first call and
      // becomes "Tokyo" after the second; the other order could show the former zone in between.
      container->notifier(state::timeAnalysisCustomTzProvider).set(*answer);
      container->notifier(state::timeAnalysisTzModeProvider).set(TimeAnalysisTzMode::custom);
    }
  });
}

// Exports the trades left by the dashboard's filter, which need not be all the trades the hub's
// tabs were built for. With none left, a message appears and no file dialog opens.
void AnalyticsHubScreen::exportCsv() {
  const state::TradeStatsListPtr trades = _container.read(state::dashboard::filteredTradeStatsProvider);
  if (!trades || trades->empty()) {
    showSnackBar(this, QStringLiteral("No trades in current period to export"), 4000, colors::elevated);
    return;
  }
  FullReportInput input;
  const auto& columns = _container.read(state::templateColumnsProvider);
  // Columns without a semantic type are skipped. While the columns have no value yet, the set
  // stays empty and the export goes on without them.
  if (columns.value)
    for (const auto& c : *columns.value)
      if (c.semanticType) input.semanticTypes.insert(*c.semanticType);
  input.currency = _container.read(state::activeCurrencySymbolProvider);
  input.periodLabel = exportPeriodLabel(_container.read(state::selectedPeriodProvider));
  // The trades are copied into the input, so changes that arrive while the dialog is open do not
  // reach the file.
  input.trades = *trades;
  // The dialog is made at the first export and kept for later ones; one that is already set is
  // used as it is.
  if (!_saveDialog) _saveDialog = std::make_shared<QtSaveFileDialog>(this);
  // The dialog runs its own event loop, in which this page may be closed; the dialog and
  // the input are held here so the file is still written, and only the message is skipped.
  const std::shared_ptr<SaveFileDialog> dialog = _saveDialog;
  QPointer<AnalyticsHubScreen> self(this);
  const ExportOutcome outcome = exportFullReportCsv(*dialog, input);
  if (!self) return;
  switch (outcome.kind) {
    case ExportOutcome::Kind::cancelled: break;
    case ExportOutcome::Kind::nothingToExport:
      showSnackBar(this, qs(outcome.message), 4000, colors::elevated);
      break;
    case ExportOutcome::Kind::exported:
      // QColor::fromRgba() keeps the alpha part of the stored colour, which the plain QColor
      // constructor for such a number would ignore.
      showSnackBar(this, qs(outcome.message), ExportOutcome::successDurationMs,
                   QColor::fromRgba(ExportOutcome::successColor));
      break;
    case ExportOutcome::Kind::failed:
      showSnackBar(this, qs(outcome.message), 4000, QColor::fromRgba(ExportOutcome::errorColor));
      break;
  }
}

}  // namespace vp
