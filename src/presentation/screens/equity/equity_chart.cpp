/*
 * Keeps a stack of four pages, in order the mixed-currency notice, the single chart, the compare
 * chart and a spinner, and shows the one that fits the current state. The constructor builds the
 * pages once and subscribes to the providers; whichever of them changes, control goes to _refresh,
 * which reads the state afresh, picks the page and hands the chart on it new options and series.
 * The texts come from the equity_chart_texts functions, passed to the charts as callbacks. Pages
 * are chosen by literal index, so the order in which the constructor adds them must match the
 * numbers in _refresh.
 */
#include "presentation/screens/equity/equity_chart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "domain/statistics/period.h"
#include "presentation/screens/equity/equity_chart_texts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/charts/line_chart.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/equity_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// Takes the font by value and returns the changed copy, so a widget's base font can be passed
// again and again without being altered.
QFont equityChartSized(QFont f, int px, QFont::Weight weight = QFont::Normal) {
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// Made without a parent: the layout the label is added to takes it over, so a label that is never
// added would leak.
QLabel* label(const QFont& font, const QColor& color) {
  auto* l = new QLabel;
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

// The icon of a legend entry and its short bar: 14 px icon, 4 px, a 12 × 3 bar.
class LegendSwatch : public QWidget {
 public:
  // The fixed size is the sum of the parts: 14 for the icon, 4 for the gap and 12 for the bar make
  // 30.
  LegendSwatch(QString icon, QColor color) : _icon(std::move(icon)), _color(std::move(color)) { setFixedSize(30, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, _icon, QRectF(0, 0, 14, 14), _color);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    // The bar starts at x 18, after icon and gap, and is centred in the height: 5.5 above, 3 of
    // bar and 5.5 below make 14.
    p.drawRoundedRect(QRectF(18, 5.5, 12, 3), 1.5, 1.5);
  }

 private:
  QString _icon;
  QColor _color;
};

}  // namespace

// Builds every page up front, so the accessors for labels and charts return real widgets even
// while another page is shown. The last step is a first _refresh; without it the stack would stay
// on page 0, the notice, until some provider changed.
EquityChart::EquityChart(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("equityChart"));
  _stack = new QStackedLayout(this);
  const QFont base = font();

  // The mixed-currency notice.
  _mixed = label(equityChartSized(base, 13), colors::secondaryText);
  _mixed->setObjectName(QStringLiteral("equityMixedCurrency"));
  _mixed->setAlignment(Qt::AlignCenter);
  _mixed->setContentsMargins(32, 32, 32, 32);
  _mixed->setText(QString::fromUtf8(kMixedCurrencyEquityText));
  // Page 0. A new page belongs after the last one, or the indices used in _refresh shift.
  _stack->addWidget(_mixed);

  // The single chart, its unit line above it.
  auto* single = new QWidget;
  auto* singleCol = new QVBoxLayout(single);
  singleCol->setContentsMargins(0, 0, 0, 0);
  singleCol->setSpacing(2);
  _singleUnit = label(tabularFont(equityChartSized(base, 10)), colors::secondaryText);
  singleCol->addWidget(_singleUnit);
  _single = new charts::LineChart;
  _single->setObjectName(QStringLiteral("equitySingleChart"));
  // The stretch gives the chart all the height that the unit line leaves, including that line's
  // own room when it is hidden.
  singleCol->addWidget(_single, 1);
  _stack->addWidget(single);

  // The compare chart: legend row, 12 px, unit line, chart.
  auto* compare = new QWidget;
  auto* compareCol = new QVBoxLayout(compare);
  compareCol->setContentsMargins(0, 0, 0, 0);
  compareCol->setSpacing(0);
  auto* legend = new QHBoxLayout;
  legend->setSpacing(0);
  // The label and swatch come in as references to pointers, so one call both adds the widgets to
  // the row and fills the matching members. The colour is shared by swatch and text, and must be
  // the one given to the series in _refresh for the legend to match its line.
  auto addItem = [&](const QString& icon, const QColor& color, QLabel*& text, QWidget*& swatch) {
    swatch = new LegendSwatch(icon, color);
    legend->addWidget(swatch);
    legend->addSpacing(6);
    text = label(tabularFont(equityChartSized(base, 12, QFont::Medium)), color);
    legend->addWidget(text);
  };
  addItem(QStringLiteral("trending_up"), charts::palette::gain, _liveLegend, _liveIcon);
  _liveLegend->setObjectName(QStringLiteral("equityLiveLegend"));
  legend->addSpacing(16);
  addItem(QStringLiteral("science_outlined"), charts::palette::backtest, _backtestLegend, _backtestIcon);
  _backtestLegend->setObjectName(QStringLiteral("equityBacktestLegend"));
  // Takes up the spare width, which keeps both entries at the left.
  legend->addStretch(1);
  compareCol->addLayout(legend);
  compareCol->addSpacing(12);
  _compareUnit = label(tabularFont(equityChartSized(base, 10)), colors::secondaryText);
  compareCol->addWidget(_compareUnit);
  compareCol->addSpacing(2);
  _compare = new charts::LineChart;
  _compare->setObjectName(QStringLiteral("equityCompareChart"));
  compareCol->addWidget(_compare, 1);
  _stack->addWidget(compare);

  // While the compare curves' rows are read on a worker.
  auto* loading = new QWidget;
  auto* loadingCol = new QVBoxLayout(loading);
  loadingCol->setAlignment(Qt::AlignCenter);
  loadingCol->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
  _stack->addWidget(loading);

  // The generic parameter lets one callback serve providers of different value types. The value
  // passed in is ignored because _refresh reads all it needs from the container.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::equityCompareModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::equityMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::selectedPeriodProvider, refresh));
  _subscriptions.push_back(_container.listen(state::customDateRangeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  _subscriptions.push_back(_container.listen(state::isMixedCurrencyProvider, refresh));
  _subscriptions.push_back(_container.listen(state::equityCurveWorkProvider, refresh));
  _subscriptions.push_back(_container.listen(state::dateTimeFormatterProvider, refresh));
  _refresh();
}

EquityChart::~EquityChart() = default;

// Called on nearly every refresh, so it must be harmless to repeat: turning on twice keeps the
// first pair of subscriptions, and turning off with none held does nothing.
void EquityChart::_followCompare(bool on) {
  if (!on) {
    _compareSubscriptions.clear();
    return;
  }
  // Without this check each refresh in compare mode would add another pair of subscriptions, and
  // one change of a curve would then run _refresh several times.
  if (!_compareSubscriptions.empty()) return;
  auto refresh = [this](const auto&) { _refresh(); };
  _compareSubscriptions.push_back(_container.listen(state::equityLiveCurveWorkProvider, refresh));
  _compareSubscriptions.push_back(_container.listen(state::equityBacktestCurveWorkProvider, refresh));
}

// Decides in a fixed order: the mixed-currency notice first, then compare mode, then the single
// chart, with the spinner for a curve that has no value yet. Each branch sets _shown together with
// the stack's index, so the two stay in step.
void EquityChart::_refresh() {
  auto& c = _container;
  const bool money = c.read(state::equityMetricModeProvider) == MetricMode::pnl;
  const Period period = c.read(state::selectedPeriodProvider);
  const bool lastN = period == Period::lastNTrades;
  const auto currency = c.read(state::activeCurrencySymbolProvider);
  const auto unit = equityUnitText(money, currency);

  const bool compareMode = c.read(state::equityCompareModeProvider) == state::EquityCompareMode::liveVsBacktest;
  // Only money is held back here: results in R can be summed whatever the currency, so R mode goes
  // on to the charts even with several currencies selected.
  if (money && c.read(state::isMixedCurrencyProvider)) {
    // The notice wins over compare mode, so the compare curves are let go even if that mode is on.
    // Switching to R or to one currency runs _refresh again, which follows them anew.
    _followCompare(false);
    _shown = Shown::mixedCurrencies;
    _stack->setCurrentIndex(0);
    return;
  }
  // Must come before the early return for loading below: these subscriptions are what calls
  // _refresh again when the compare curves land, and without them the spinner would stay.
  _followCompare(compareMode);

  charts::LineChartOptions options;
  options.leftReserved = 50;
  options.leftPadding = 6;
  // Mode and currency are captured by value because the chart calls this after _refresh has
  // returned. A change of either builds a new callback.
  options.leftText = [money, currency](double v) { return qs(equityAxisText(v, money, currency)); };
  options.bottomReserved = 28;
  options.bottomGap = 6;

  if (compareMode) {
    // Until both curves are first made (their rows read, and for a large sheet worked out on a
    // worker); a curve made again shows the one before meanwhile.
    const auto& liveWork = c.read(state::equityLiveCurveWorkProvider);
    const auto& backtestWork = c.read(state::equityBacktestCurveWorkProvider);
    // Either curve can hold the page back: with the live one ready and the backtest one still
    // without a value, the spinner shows. A curve that has no value but is not loading passes, and
    // is drawn as empty.
    if ((liveWork.isLoading() && !liveWork.value) || (backtestWork.isLoading() && !backtestWork.value)) {
      _shown = Shown::loading;
      _stack->setCurrentIndex(3);
      return;
    }
    _shown = Shown::compare;
    _stack->setCurrentIndex(2);
    // Static, so the references below have something lasting to bind to when a curve has no value.
    static const state::EquityCurve kNoCurve;
    const state::EquityCurve& live = liveWork.value ? *liveWork.value : kNoCurve;
    const state::EquityCurve& backtest = backtestWork.value ? *backtestWork.value : kNoCurve;
    _liveLegend->setText(qs(legendText("Live", live, money, currency)));
    _backtestLegend->setText(qs(legendText("Backtest", backtest, money, currency)));
    _compareUnit->setVisible(unit.has_value());
    _compareUnit->setText(unit ? qs(*unit) : QString());
    options.rangeIncludesZero = true;
    options.bottomCount = static_cast<double>(live.size() + backtest.size());
    // The labels keep only the curves' exit times: the curves live in their notifiers, and a
    // copy of their points (each with its id's text) held a large sheet's first visit.
    const auto liveExits = std::make_shared<const std::vector<int64_t>>(equityExitTimes(live));
    const auto backtestExits = std::make_shared<const std::vector<int64_t>>(equityExitTimes(backtest));
    // The formatter is read when a label is drawn, not captured, so labels follow the current date
    // format.
    options.bottomText = [liveExits, backtestExits, lastN, this](int position) {
      return qs(compareBottomLabel(*liveExits, *backtestExits, position, lastN,
                                   _container.read(state::dateTimeFormatterProvider)));
    };
    std::vector<charts::LineSeries> series;
    // Both lines keep their slots, so the animation follows each one's length on its own.
    series.push_back({equityYs(live, money), charts::palette::gain});
    series.push_back({equityYs(backtest, money), charts::palette::backtest});
    _compare->setOptions(std::move(options));
    _compare->setSeries(std::move(series));
    return;
  }

  // A large list's curve is made on a worker; the one before stays meanwhile.
  const auto& work = c.read(state::equityCurveWorkProvider);
  // Needs both conditions: a curve that is being remade but still has its earlier value stays on
  // screen instead of giving way to the spinner.
  if (work.isLoading() && !work.value) {
    _shown = Shown::loading;
    _stack->setCurrentIndex(3);
    return;
  }
  _shown = Shown::single;
  _stack->setCurrentIndex(1);
  _singleUnit->setVisible(unit.has_value());
  _singleUnit->setText(unit ? qs(*unit) : QString());
  static const state::EquityCurvePtr kNoCurve = std::make_shared<const state::EquityCurve>();
  // Two checks, because the value may be absent or may hold a null pointer. Either way the shared
  // empty curve stands in, since the code below dereferences the pointer without a further test.
  const state::EquityCurvePtr curve = work.value && *work.value ? *work.value : kNoCurve;
  const bool singleDay = isSingleDayPeriod(period, c.read(state::customDateRangeProvider));
  options.bottomCount = static_cast<double>(curve->size());
  // The callback shares ownership of the curve, so the points it looks up stay alive until the
  // chart gets new options, even if the provider has moved on to a newer curve. No points are
  // copied.
  options.bottomText = [curve, lastN, singleDay, this](int position) {
    // A position outside the curve gives a null point, which the label function turns into "#n".
    // With 3 points, position 2 finds the last one and position 3 finds none.
    const auto* point = position >= 0 && static_cast<size_t>(position) < curve->size() ? &(*curve)[static_cast<size_t>(position)] : nullptr;
    return qs(singleBottomLabel(point, position, lastN, singleDay, _container.read(state::dateTimeFormatterProvider)));
  };
  options.hover = true;
  options.markerRadius = 4;
  options.tooltip = [curve, money, currency, this](int position, double y) {
    // A negative position needs no test of its own: the cast turns it into a huge number, which
    // fails the size comparison and gives a null point. The tooltip then falls back on y.
    const auto* point = static_cast<size_t>(position) < curve->size() ? &(*curve)[static_cast<size_t>(position)] : nullptr;
    std::vector<charts::TooltipLine> lines;
    for (const auto& l : singleTooltipLines(point, position, y, money, currency,
                                            _container.read(state::dateTimeFormatterProvider)))
      lines.push_back({qs(l)});
    return lines;
  };
  charts::LineSeries line;
  // The heights are copied out in the current mode, so a switch between R and money needs a new
  // series, not only new labels.
  line.ys = equityYs(*curve, money);
  line.zeroSplitColour = true;
  line.area = charts::LineSeries::Area::zeroSplit;
  line.areaOpacity = 0.3;
  _single->setOptions(std::move(options));
  _single->setSeries({std::move(line)});
}

}  // namespace vp
