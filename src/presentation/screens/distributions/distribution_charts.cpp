/*
 * Draws the distribution charts: grouped count bars for result bins and streaks, and a pair of
 * bars comparing the average win with the average loss. Free functions turn the statistics into
 * models that hold values, colours and finished texts, and two painting widgets lay those out.
 * Each of the three outer charts subscribes to its providers; a change runs refresh(), which
 * rereads them, sets the placeholder state and hands over new data. In the bar chart, painting,
 * hit testing and tooltips share one rectangle function, so they agree even while bars are moving.
 */
#include "presentation/screens/distributions/distribution_charts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <set>

#include "domain/statistics/metric_definitions.h"
#include "domain/utils/number_formatters.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/charts/chart_painters.h"
#include "presentation/widgets/charts/chart_scale.h"
#include "presentation/widgets/charts/line_chart.h"
#include "state/providers/distributions_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

using charts::palette::gain;
using charts::palette::loss;

// A length that isn't listed counts as 0, which lets the streak chart keep an empty slot for it.
int64_t countOf(const StreakCounts& counts, int64_t length) {
  for (const auto& [len, n] : counts)
    if (len == length) return n;
  return 0;
}

// -0 would print a minus sign: a zero loss is written as zero.
double negated(double v) { return v == 0 ? 0.0 : -v; }

// The smallest left margin; _leftReserved widens it when the count labels need more room.
constexpr double kLeftReserved = 28;
constexpr double kLeftPadding = 6;
constexpr double kDistributionChartsBottomReserved = 22;
constexpr double kUnitArea = 14;
constexpr double kTopInset = 8;

QLabel* greyLine(QWidget* parent) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setPixelSize(11);
  l->setFont(tabularFont(f));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, charts::palette::axisText);
  l->setPalette(pal);
  return l;
}

// Hands the layout back through column so the caller can append a footer under the content. The
// box has no parent here; callers pass it on to a DataPlaceholder.
QWidget* padded(QWidget* content, QVBoxLayout*& column) {
  auto* box = new QWidget();
  column = new QVBoxLayout(box);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  column->addWidget(content);
  return box;
}

// An empty result means the needed column is present. Otherwise there is one group holding that
// column's display name.
std::vector<QStringList> missingFor(const std::set<std::string>& columns, const std::string& needed) {
  if (columns.count(needed)) return {};
  return {{qs(semanticTypeDisplayName(needed))}};
}

}  // namespace

// ---- models ------------------------------------------------------------------------

DistBarModel pnlDistributionModel(const std::vector<DistributionBin>& bins, bool money,
                                  const std::optional<std::string>& currency) {
  DistBarModel m;
  const std::string asset = currency.value_or("");
  // 12 bins get bars 20 wide, 13 bins get bars 12 wide.
  m.barWidth = bins.size() < 13 ? 20 : 12;
  m.bottomFontPx = 9;
  for (size_t i = 0; i < bins.size(); ++i) {
    const auto& b = bins[i];
    DistGroup g;
    // The lower edge decides the colour: a bin from -1 to 0 is a loss, one from 0 to 1 a gain.
    const QColor color = b.lower >= 0 ? gain : loss;
    const auto edge = [&](double v) { return qs(money ? formatMoneyAxis(v, asset) : formatNumber(v) + "R"); };
    g.bars.push_back({double(b.count), color, {edge(b.lower) + " to " + edge(b.upper), QString::number(b.count) + " trades"}});
    // From 11 bins on, only even indexes are labelled, so 11 bins show labels at 0, 2, 4, 6, 8 and
    // 10. The bins between keep their bars and tooltips.
    if (bins.size() < 11 || i % 2 == 0) g.label = money ? QString::number(b.lower, 'f', 1) : qs(b.label);
    m.maxCount = std::max(m.maxCount, double(b.count));
    m.groups.push_back(std::move(g));
  }
  // Labels in money mode are bare numbers, so the currency is written once below the chart: its
  // icon if it has one, else its own text. Setting the unit also makes _plotHeight give up a strip
  // for it.
  if (money && currency) {
    const auto icon = currencyIcon(*currency);
    m.unit = qs(icon ? *icon : *currency);
  }
  return m;
}

// Makes one group for each length from 1 to the longest in either list, with the win bar first and
// the loss bar second. Win streaks of 1 and 4 and a loss streak of 2 give four groups, and the one
// for 3 has two zero bars.
DistBarModel streakDistributionModel(const StreakInfo& info) {
  DistBarModel m;
  m.barWidth = 10;
  m.gap = 2;
  int64_t longest = 0;
  for (const auto& [len, n] : info.winStreaks) longest = std::max(longest, len);
  for (const auto& [len, n] : info.lossStreaks) longest = std::max(longest, len);
  // Without streaks this still leaves one group with zero bars.
  longest = std::max<int64_t>(longest, 1);
  for (int64_t len = 1; len <= longest; ++len) {
    DistGroup g;
    const int64_t wins = countOf(info.winStreaks, len);
    const int64_t losses = countOf(info.lossStreaks, len);
    g.bars.push_back({double(wins), gain, {"Win streak " + QString::number(len), QString::number(wins) + " times"}});
    g.bars.push_back(
        {double(losses), loss, {"Loss streak " + QString::number(len), QString::number(losses) + " times"}});
    g.label = QString::number(len);
    m.maxCount = std::max({m.maxCount, double(wins), double(losses)});
    m.groups.push_back(std::move(g));
  }
  return m;
}

QString streakFooter(const StreakInfo& info) {
  return "Longest win: " + QString::number(info.longestWin) + " | Longest loss: " + QString::number(info.longestLoss);
}

std::vector<double> countAxisLabels(double maxCount, double interval) {
  std::vector<double> out;
  // Written as a negation so that a NaN interval is turned away along with zero and negative ones.
  if (!(interval > 0)) return out;
  for (double v : charts::ticksInside(0, std::max(maxCount, 1.0), interval)) {
    // Counts are whole, so a tick such as 0.5 gets no label. The tolerance absorbs rounding error
    // in the ticks.
    if (std::abs(v - std::round(v)) > 1e-9) continue;
    const double gap = std::abs(v - maxCount);
    // A tick near the maximum would collide with the label added for the maximum itself. With
    // maxCount 16 and interval 5, a tick at 15 is 1 away, less than 1.5, and is dropped; with
    // maxCount 17 it is 2 away and stays.
    if (gap > 0.000001 && gap < 0.3 * interval) continue;
    out.push_back(v);
  }
  // The largest count stands on the axis, so the tallest bar can be read.
  const bool whole = std::abs(maxCount - std::round(maxCount)) <= 1e-9;
  // Skipped when the last tick kept is already the maximum, so that number isn't printed twice.
  if (maxCount > 0 && whole && (out.empty() || std::abs(out.back() - maxCount) > 0.000001)) out.push_back(maxCount);
  return out;
}

// A value of 1 on a scale of 2 fills half the area. The floor of 4 keeps a stub visible for a zero
// value, and the scale test avoids dividing by zero when both averages are 0.
double WinLossRow::barWidth(double areaWidth) const {
  const double fraction = scale > 0 ? value / scale : 0;
  return std::max(4.0, areaWidth * fraction);
}

// Both rows share the larger average as their scale, so their lengths can be compared: averages of
// 2 and -1 give a scale of 2 and fractions of 1 and 0.5. The loss is held as a positive size, and
// its sign returns only in the text.
std::vector<WinLossRow> winLossRows(const WinLossComparison& c, bool money, const std::optional<std::string>& currency) {
  const std::string asset = currency.value_or("");
  const double win = c.avgWin;
  const double lossSize = std::abs(c.avgLoss);
  const double scale = std::max(win, lossSize);
  // In R the sign is put in front as text; in money the formatter receives a negative amount and
  // writes the sign itself.
  auto text = [&](double v, bool positive) {
    if (money) return qs(formatMoneyFull(asset, positive ? v : negated(v)));
    return QString(positive ? "+" : "-") + qs(stripTrailingZeros(2, v)) + "R";
  };
  return {
      {"Avg Win", win, scale, gain, true, text(win, true)},
      {"Avg Loss", lossSize, scale, loss, false, text(lossSize, false)},
  };
}

// The money text takes the loss's absolute value and negates it, so it reads as a loss whichever
// sign avgLoss has. The R text prints avgLoss with the sign it carries.
QString winLossSummary(const WinLossComparison& c, bool money, const std::optional<std::string>& currency) {
  const std::string asset = currency.value_or("");
  const QString w = QString::number(c.winCount), l = QString::number(c.lossCount);
  const QString ratio = qs(stripTrailingZeros(2, c.ratio));
  if (money)
    return "Win: " + w + " trades (avg " + qs(formatMoneyFull(asset, c.avgWin)) + ") | Loss: " + l + " trades (avg " +
           qs(formatMoneyFull(asset, negated(std::abs(c.avgLoss)))) + ") | Ratio: " + ratio;
  return "Win: " + w + " trades (avg +" + qs(stripTrailingZeros(2, c.avgWin)) + "R) | Loss: " + l + " trades (avg " +
         qs(stripTrailingZeros(2, c.avgLoss)) + "R) | Ratio: " + ratio;
}

// ---- the bar chart -----------------------------------------------------------------

namespace {

// The count labels, at their values, for a plot of this height.
std::vector<charts::AxisLabel> countLabels(const DistBarModel& model, double plotHeight) {
  std::vector<charts::AxisLabel> out;
  // _leftReserved and paintEvent both come here with the same plot height, so the margin is
  // measured from the very labels that get painted.
  const double interval = charts::niceInterval(std::max(model.maxCount, 1.0), plotHeight);
  for (double v : countAxisLabels(model.maxCount, interval)) out.push_back({v, QString::number(std::llround(v))});
  return out;
}

}  // namespace

DistributionBarChart::DistributionBarChart(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would show no
  // tooltip.
  setMouseTracking(true);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(150);
  _animation->setEasingCurve(QEasingCurve::Linear);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  // Runs _progress from 0 to 1; _shownValue uses it to blend old and new heights at each repaint.
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    update();
  });
}

void DistributionBarChart::setModel(DistBarModel model) {
  // Bars grow from their old heights when the groups stay the same; anything else shows at once.
  std::vector<double> from;
  // The group count and each group's bar count must match, because _from is a flat list read back
  // by position.
  bool sameShape = charts::chartAnimationsEnabled() && model.groups.size() == _model.groups.size();
  for (size_t g = 0; sameShape && g < model.groups.size(); ++g) {
    if (model.groups[g].bars.size() != _model.groups[g].bars.size()) sameShape = false;
    // _shownValue works on the old model, _from and _progress, so these heights must be collected
    // before any of the three is replaced below. A change during an animation thus starts from the
    // heights on screen.
    for (size_t b = 0; sameShape && b < model.groups[g].bars.size(); ++b) from.push_back(_shownValue(g, b));
  }
  _animation->stop();
  _model = std::move(model);
  _from = sameShape ? std::move(from) : std::vector<double>();
  // 1 means settled, the state that remains when no animation is started.
  _progress = 1;
  // The hovered indexes belong to the old model and could point past the end of the new one, which
  // paintEvent would then read.
  _hovered.reset();
  if (!_from.empty()) _animation->start();
  update();
}

// The flat index counts the bars of all earlier groups: with two bars per group, group 3 bar 1 is
// 3 * 2 + 1 = 7. A bar going from 4 to 10 is shown as 7 at half progress.
double DistributionBarChart::_shownValue(size_t group, size_t bar) const {
  const double to = _model.groups[group].bars[bar].value;
  if (_from.empty() || _progress >= 1) return to;
  size_t k = 0;
  for (size_t g = 0; g < group; ++g) k += _model.groups[g].bars.size();
  k += bar;
  return k < _from.size() ? _from[k] + (to - _from[k]) * _progress : to;
}

// A 300 px widget leaves 300 - 8 - 22 = 270 for the bars, or 256 when a unit is shown.
double DistributionBarChart::_plotHeight() const {
  return std::max(0.0, height() - kTopInset - kDistributionChartsBottomReserved - (_model.unit ? kUnitArea : 0));
}

// Uses _plotHeight rather than _plot, because _plot calls this function for its left edge and the
// two would recurse without end.
double DistributionBarChart::_leftReserved() const {
  const QFontMetricsF fm(charts::axisFont());
  double widest = 0;
  for (const auto& l : countLabels(_model, _plotHeight())) widest = std::max(widest, fm.horizontalAdvance(l.text));
  return std::max(kLeftReserved, std::ceil(widest) + kLeftPadding + 2);
}

QRectF DistributionBarChart::_plot() const {
  const double left = _leftReserved();
  return QRectF(left, kTopInset, std::max(0.0, width() - left - 4), _plotHeight());
}

// At least 1, so _barRect doesn't divide by zero when there are no counts.
double DistributionBarChart::_yMax() const { return std::max(_model.maxCount, 1.0); }

QRectF DistributionBarChart::_barRect(int group, int bar) const {
  const QRectF plot = _plot();
  const int k = static_cast<int>(_model.groups.size());
  const double slot = k ? plot.width() / k : 0;
  const auto& g = _model.groups[static_cast<size_t>(group)];
  const double n = static_cast<double>(g.bars.size());
  // Bars are centred as a set on the middle of their slot. Two bars of width 10 with gap 2 sit at
  // -6 and +6 from it; a single bar sits on it.
  const double cx = plot.left() + slot * (group + 0.5) + (bar - (n - 1) / 2) * (_model.barWidth + _model.gap);
  // With a plot height of 270 and a maximum of 10, a bar shown at 5 is 135 high.
  const double h = plot.height() * _shownValue(static_cast<size_t>(group), static_cast<size_t>(bar)) / _yMax();
  return QRectF(cx - _model.barWidth / 2, plot.bottom() - h, _model.barWidth, h);
}

// Only a bar's own horizontal range counts, so the gaps between bars give nullopt. A bar with a
// zero count can still be hit, and its tooltip read.
std::optional<std::pair<int, int>> DistributionBarChart::barAt(QPointF pos) const {
  const QRectF plot = _plot();
  for (int gi = 0; gi < static_cast<int>(_model.groups.size()); ++gi) {
    for (int bi = 0; bi < static_cast<int>(_model.groups[static_cast<size_t>(gi)].bars.size()); ++bi) {
      const QRectF r = _barRect(gi, bi);
      // The whole column above a bar counts, so short bars are easy to touch.
      if (pos.x() >= r.left() && pos.x() <= r.right() && pos.y() >= plot.top() && pos.y() <= plot.bottom())
        return std::make_pair(gi, bi);
    }
  }
  return std::nullopt;
}

// A position off the bars stores nullopt, which removes the tooltip at the next paint.
void DistributionBarChart::hoverAt(QPointF pos) {
  _hovered = barAt(pos);
  update();
}

void DistributionBarChart::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void DistributionBarChart::leaveEvent(QEvent*) {
  _hovered.reset();
  update();
}

void DistributionBarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = _plot();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  charts::PlotFrame f;
  f.plot = plot;
  // Group centres lie on whole numbers, with half a slot free at each end: 4 groups span -0.5 to
  // 3.5. That matches the (group + 0.5) slots of _barRect.
  f.xMin = -0.5;
  f.xMax = std::max<double>(1, static_cast<double>(_model.groups.size())) - 0.5;
  f.yMin = 0;
  f.yMax = _yMax();
  const double interval = charts::niceInterval(f.yMax - f.yMin, plot.height());
  charts::paintHorizontalGrid(p, f, interval);
  charts::paintZeroLine(p, f);

  charts::paintLeftLabels(p, f, countLabels(_model, plot.height()), QRectF(0, plot.top(), plot.left(), plot.height()),
                          kLeftPadding);

  for (int gi = 0; gi < static_cast<int>(_model.groups.size()); ++gi) {
    const auto& g = _model.groups[static_cast<size_t>(gi)];
    for (int bi = 0; bi < static_cast<int>(g.bars.size()); ++bi) {
      const QRectF r = _barRect(gi, bi);
      if (r.height() <= 0) continue;
      p.fillPath(charts::roundedBarPath(r, true, 3), g.bars[static_cast<size_t>(bi)].color);
    }
  }

  QFont bottomFont = charts::axisFont();
  bottomFont.setPixelSize(static_cast<int>(_model.bottomFontPx));
  p.setFont(bottomFont);
  p.setPen(charts::palette::axisText);
  const QFontMetricsF fm(bottomFont);
  const double slot = plot.width() / std::max<size_t>(1, _model.groups.size());
  double shownUpTo = -1e9;  // right edge of the last label drawn: labels never overlap
  for (size_t gi = 0; gi < _model.groups.size(); ++gi) {
    const auto& label = _model.groups[gi].label;
    if (label.isEmpty()) continue;
    const double cx = plot.left() + slot * (gi + 0.5);
    const double w = fm.horizontalAdvance(label) + 2;
    // Labels are placed from the left, and one that starts less than 4 px after the previous one
    // is skipped. If the last ended at 100, a 20 px wide label centred at 112 starts at 102 and is
    // left out; centred at 115 it starts at 105 and is drawn.
    if (cx - w / 2 < shownUpTo + 4) continue;
    p.drawText(QRectF(cx - w / 2, plot.bottom() + 4, w, fm.height()), Qt::AlignCenter, label);
    shownUpTo = cx + w / 2;
  }
  // Uses the strip below the group labels that _plotHeight set aside for the unit.
  if (_model.unit) {
    p.drawText(QRectF(plot.left(), plot.bottom() + kDistributionChartsBottomReserved, plot.width(), kUnitArea),
               Qt::AlignRight | Qt::AlignVCenter, *_model.unit);
  }

  // Painted last so the tooltip lies over bars and labels. It is anchored to the top of the bar as
  // currently shown, so it follows an animated bar.
  if (_hovered) {
    const auto& bar = _model.groups[static_cast<size_t>(_hovered->first)].bars[static_cast<size_t>(_hovered->second)];
    std::vector<charts::TooltipLine> lines;
    for (const auto& t : bar.tooltip) lines.push_back({t, bar.color});
    const QRectF r = _barRect(_hovered->first, _hovered->second);
    const QSizeF size = charts::tooltipSize(lines, charts::tooltipFont());
    const QRectF box = charts::placeTooltip(QPointF(r.center().x(), r.top()), size, QRectF(rect()), 8);
    charts::paintTooltip(p, box, lines, charts::tooltipFont());
  }
}

// ---- win/loss bars -----------------------------------------------------------------

WinLossBars::WinLossBars(QWidget* parent) : QWidget(parent) { setFixedHeight(24 * 2 + 12); }

void WinLossBars::setRows(std::vector<WinLossRow> rows, bool money) {
  _rows = std::move(rows);
  _money = money;
  update();
}

void WinLossBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Medium);
  const QFont valueFont = tabularFont(f);
  const double valueBox = _money ? 80 : 56;
  // What remains after the 64 px label, two gaps of 8 and the value box: a 400 px widget has 264
  // for bars in R and 240 in money.
  const double area = std::max(0.0, width() - 64 - 8 - 8 - valueBox);
  for (size_t i = 0; i < _rows.size(); ++i) {
    const auto& row = _rows[i];
    // Rows start at 0 and 36, so two of them exactly fill the fixed height of 60 set in the
    // constructor.
    const double top = static_cast<double>(i) * (24 + 12);
    p.setFont(f);
    p.setPen(QColor(0xF5, 0xF5, 0xF7));
    p.drawText(QRectF(0, top, 64, 24), Qt::AlignVCenter | Qt::AlignLeft, row.label);
    p.setPen(Qt::NoPen);
    p.setBrush(row.color);
    p.drawRoundedRect(QRectF(72, top, row.barWidth(area), 24), 4, 4);
    p.setFont(valueFont);
    p.setPen(row.color);
    // The value box starts after the full bar area, not after the bar itself, so the values line
    // up at the right whatever the bar lengths.
    p.drawText(QRectF(72 + area + 8, top, valueBox, 24), Qt::AlignVCenter | Qt::AlignRight, row.valueText);
  }
}

// ---- the three charts --------------------------------------------------------------

PnlDistributionChart::PnlDistributionChart(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _chart = new DistributionBarChart();
  _chart->setFixedHeight(300);
  QVBoxLayout* column = nullptr;
  _placeholder = new DataPlaceholder(true, "Risk Distribution", {}, padded(_chart, column), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_placeholder);
  // The value passed in is ignored because refresh() rereads each provider, so one generic lambda
  // can serve providers of different types.
  auto again = [this](const auto&) { refresh(); };
  _subscriptions.push_back(_container.listen(state::pnlDistributionFullProvider, again));
  _subscriptions.push_back(_container.listen(state::distributionMetricModeProvider, again));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, again));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, again));
  // Fills the chart from the current values, without waiting for a first change.
  refresh();
}

void PnlDistributionChart::refresh() {
  const bool money = _container.read(state::distributionMetricModeProvider) == MetricMode::pnl;
  const auto& bins = _container.read(state::pnlDistributionFullProvider);
  // Money bins need the net P&L column and R bins the net risk result, so a mode switch can change
  // whether the chart or the placeholder's missing-column state applies.
  const auto missing = missingFor(_container.read(state::timeAnalysisColumnsProvider),
                                  money ? "PNL_NET" : "NET_RISK_RESULT");
  _placeholder->setState(missing.empty() && !bins.empty(), money ? "PnL Distribution" : "Risk Distribution",
                         missing);
  _chart->setModel(pnlDistributionModel(bins, money, _container.read(state::activeCurrencySymbolProvider)));
}

StreakDistributionChart::StreakDistributionChart(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _chart = new DistributionBarChart();
  _chart->setFixedHeight(250);
  QVBoxLayout* column = nullptr;
  // padded() must run first, as it sets the column pointer used for the spacing and the footer.
  QWidget* box = padded(_chart, column);
  column->addSpacing(12);
  _footer = greyLine(box);
  column->addWidget(_footer);
  _placeholder = new DataPlaceholder(true, "Streak Distribution", {}, box, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_placeholder);
  auto again = [this](const auto&) { refresh(); };
  _subscriptions.push_back(_container.listen(state::streakDistributionProvider, again));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, again));
  refresh();
}

QString StreakDistributionChart::footerText() const { return _footer->text(); }

void StreakDistributionChart::refresh() {
  const auto& info = _container.read(state::streakDistributionProvider);
  const auto missing = missingFor(_container.read(state::timeAnalysisColumnsProvider), "TRADE_RESULT");
  // The model keeps a group even without streaks, so whether there is data is judged from the
  // streak lists instead.
  const bool any = !info.winStreaks.empty() || !info.lossStreaks.empty();
  _placeholder->setState(missing.empty() && any, "Streak Distribution", missing);
  _chart->setModel(streakDistributionModel(info));
  _footer->setText(streakFooter(info));
}

WinLossComparisonChart::WinLossComparisonChart(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _bars = new WinLossBars();
  QVBoxLayout* column = nullptr;
  QWidget* box = padded(_bars, column);
  column->addSpacing(16);
  _summary = greyLine(box);
  column->addWidget(_summary);
  _placeholder = new DataPlaceholder(true, "Win/Loss Size", {}, box, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_placeholder);
  auto again = [this](const auto&) { refresh(); };
  _subscriptions.push_back(_container.listen(state::winLossComparisonProvider, again));
  _subscriptions.push_back(_container.listen(state::distributionMetricModeProvider, again));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, again));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, again));
  refresh();
}

QString WinLossComparisonChart::summaryText() const { return _summary->text(); }

void WinLossComparisonChart::refresh() {
  // This one reading of the mode picks the required column, the row texts and the summary, so they
  // agree within a refresh.
  const bool money = _container.read(state::distributionMetricModeProvider) == MetricMode::pnl;
  const auto& c = _container.read(state::winLossComparisonProvider);
  const auto& currency = _container.read(state::activeCurrencySymbolProvider);
  const auto missing = missingFor(_container.read(state::timeAnalysisColumnsProvider),
                                  money ? "PNL_NET" : "NET_RISK_RESULT");
  // Trades on one side are enough to show the chart; the other side's bar then rests on whatever
  // average the comparison holds.
  _placeholder->setState(missing.empty() && (c.winCount > 0 || c.lossCount > 0), "Win/Loss Size", missing);
  _bars->setRows(winLossRows(c, money, currency), money);
  _summary->setText(winLossSummary(c, money, currency));
}

}  // namespace vp
