/*
 * Lays out the equity page, a header with the controls over one scrolling body, and decides
 * whether that body shows a spinner, an error or the chart. The controls do not change the page
 * directly: they write to the providers, whose change calls _refresh, which then sets toggle,
 * pills and body from what it reads. The chart follows the providers by itself, so the screen only
 * governs what surrounds it: the body's page and the placeholder's state.
 */
#include "presentation/screens/equity/equity_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "domain/statistics/metric_definitions.h"
#include "presentation/screens/equity/equity_chart.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "presentation/widgets/stream_faces.h"
#include "state/providers/equity_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

// Shared by sizeHint and paintEvent, so the text is measured with the same font settings it is
// drawn with.
QFont pillFont(QFont f, bool selected) {
  f.setPixelSize(11);
  f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  return f;
}

}  // namespace

EquityPillButton::EquityPillButton(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Changes only the look and does not call the tap handler, so _refresh can set it without writing
// back to the provider. An unchanged state returns early and saves a repaint, as _refresh calls
// this for both pills each time.
void EquityPillButton::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QColor EquityPillButton::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.2);
  // Both ends are the same colour, once fully transparent and once opaque, so hovering fades the
  // fill in without a shift of hue.
  return mix(QColor(0x1A, 0x1D, 0x22, 0), QColor(0x1A, 0x1D, 0x22), hoverProgress());
}

QSize EquityPillButton::sizeHint() const {
  // Measured in the heavier selected font whatever the state, so that a pill keeps its width when
  // selected and its neighbours do not move.
  const QFontMetrics fm(pillFont(font(), true));
  // Leaves 10 px at each side and 4 px above and below: a text 60 wide and 14 high gives a pill of
  // 80 by 22.
  return {fm.horizontalAdvance(_label) + 20, fm.height() + 8};
}

void EquityPillButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setFont(pillFont(font(), _selected));
  p.setPen(_selected ? colors::accent : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// Builds the header and body, then subscribes, and calls _refresh last, because that touches the
// toggle, both pills, the body and the placeholder, which must all exist by then.
EquityScreen::EquityScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("equityScreen"));
  auto* column = new QWidget;
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 24, 12);
  headerRow->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Equity Curve"));
  QFont titleFont = font();
  titleFont.setPixelSize(24);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, colors::text);
  title->setPalette(pal);
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  // The handler only writes the mode to the provider. The toggle, the chart and the check for the
  // needed column then follow from that one change.
  _toggle = new MetricModeToggle(container.read(state::equityMetricModeProvider), [this](MetricMode m) {
    _container.notifier(state::equityMetricModeProvider).set(m);
  });
  headerRow->addWidget(_toggle);
  headerRow->addSpacing(12);
  auto* pills = new QWidget;
  auto* pillRow = new QHBoxLayout(pills);
  pillRow->setContentsMargins(0, 0, 0, 0);
  pillRow->setSpacing(0);
  auto setMode = [this](state::EquityCompareMode m) { _container.notifier(state::equityCompareModeProvider).set(m); };
  // The initial selection of the two pills is provisional: the _refresh at the end of the
  // constructor sets both from the provider.
  _singlePill = new EquityPillButton(QStringLiteral("Single"), true, [setMode] { setMode(state::EquityCompareMode::single); });
  _comparePill = new EquityPillButton(QStringLiteral("Live vs Backtest"), false,
                                      [setMode] { setMode(state::EquityCompareMode::liveVsBacktest); });
  pillRow->addWidget(_singlePill);
  pillRow->addWidget(_comparePill);
  headerRow->addWidget(pills);
  headerRow->addSpacing(12);
  _period = new PeriodRangeDropdown(container);
  headerRow->addWidget(_period);
  col->addWidget(header);

  // Body: a scrolling area holding one 600 px box.
  auto* scroll = new QScrollArea;
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* box = new QWidget;
  // The height is fixed, so a window too low for it scrolls the chart instead of squeezing it.
  box->setFixedHeight(600);
  box->setAutoFillBackground(false);
  _body = new QStackedLayout(box);
  // The waiting faces go into the stack before the chart's area. _refresh relies on this order
  // when it selects 0 for the spinner and 2 for the area.
  _error = addStreamWaitFaces(_body, font());
  auto* area = new QWidget;
  auto* areaCol = new QVBoxLayout(area);
  areaCol->setContentsMargins(24, 20, 24, 24);
  _chart = new EquityChart(container);
  // The chart sits inside the placeholder, so missing data is shown over the chart's own place and
  // the chart itself need not know about columns.
  _placeholder = new DataPlaceholder(true, QStringLiteral("Equity Curve"), {}, _chart);
  areaCol->addWidget(_placeholder);
  _body->addWidget(area);
  scroll->setWidget(box);
  auto* canvasHost = new QWidget;
  auto* canvasCol = new QVBoxLayout(canvasHost);
  canvasCol->setContentsMargins(0, 0, 8, 8);
  canvasCol->addWidget(new WorkspaceCanvas(scroll, false));
  col->addWidget(canvasHost, 1);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(new CenteredContent(column, 1000));

  // One callback serves all five providers, since _refresh ignores what changed and reads
  // everything again. Period and currency are not followed here because the chart listens to those
  // itself.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::tradeStatsStreamProvider, refresh));
  _subscriptions.push_back(_container.listen(state::equityCurveWorkProvider, refresh));
  _subscriptions.push_back(_container.listen(state::equityMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, refresh));
  _subscriptions.push_back(_container.listen(state::equityCompareModeProvider, refresh));
  _refresh();
}

EquityScreen::~EquityScreen() = default;

// The index is 0 while the page waits and 2 once the chart's area is shown.
int EquityScreen::bodyState() const { return _body->currentIndex(); }

// Brings the controls up to date first, so they show the right mode even when one of the early
// returns below leaves the body on a spinner or an error.
void EquityScreen::_refresh() {
  auto& c = _container;
  const MetricMode mode = c.read(state::equityMetricModeProvider);
  _toggle->setMode(mode);
  const auto compare = c.read(state::equityCompareModeProvider);
  _singlePill->setSelected(compare == state::EquityCompareMode::single);
  _comparePill->setSelected(compare == state::EquityCompareMode::liveVsBacktest);

  const auto& stream = c.read(state::tradeStatsStreamProvider);
  // Only a first load shows the spinner. A reload that still has its earlier value goes on, so the
  // chart does not vanish while new figures are read.
  if (stream.isLoading() && !stream.value) {
    _body->setCurrentIndex(0);
    return;
  }
  // Tested without regard to the value, so an error replaces the chart even if earlier figures are
  // still held.
  if (stream.hasError()) {
    showStreamError(_body, _error, stream.error);
    return;
  }
  // The spinner stays until a large list's curve first lands from its worker: the chart
  // would stand blurred as if there were no data meanwhile.
  const auto& curve = c.read(state::equityCurveWorkProvider);
  if (curve.isLoading() && !curve.value) {
    _body->setCurrentIndex(0);
    return;
  }
  _body->setCurrentIndex(2);
  // The column depends on the mode, so the same sheet can have data in one mode and show as
  // missing in the other.
  const std::string needed = mode == MetricMode::pnl ? "PNL_NET" : "NET_RISK_RESULT";
  const bool missing = c.read(state::timeAnalysisColumnsProvider).count(needed) == 0;
  // The compare chart is shown or blurred by the single curve, as the page's own data.
  const auto& points = state::figuresNow(curve);
  // All three conditions must hold. A curve with points still counts as no data when the mode's
  // column is missing.
  const bool hasData = points && !points->empty() && !missing;
  std::vector<QStringList> groups;
  // The group names the missing column for the placeholder. When the column is there but the curve
  // is empty, the list stays empty: there is no data, yet no column to ask for.
  if (missing) groups.push_back({QString::fromStdString(semanticTypeDisplayName(needed))});
  _placeholder->setState(hasData, QStringLiteral("Equity Curve"), std::move(groups));
}

}  // namespace vp
