/*
 * Draws time analysis cells as three panels (average value, win rate, volume) that share one grid
 * of weekdays and bucket starts. TimeHeatmap listens to its providers and, on a change, has
 * buildHeatmapGrid arrange the cells and passes the result to HeatmapCanvas::setGrid. The canvas
 * creates a HeatmapGeometry for its current width whenever it measures, hit-tests or paints, so
 * hovering and drawing agree on where a cell lies. Hovering starts a timer, and when that fires
 * the tooltip text is built and painted over the panels.
 */
#include "presentation/screens/time_analysis/time_heatmap.h"

#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/widgets/charts/chart_painters.h"
#include "presentation/widgets/charts/chart_scale.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

using time_analysis::HeatmapMetric;

namespace {

// Vertical measures of a panel outside its rows and weekday header; panelHeight adds them up and
// _paintPanel walks down by the same values, so a new element has to be entered in both.
constexpr double kTitleHeight = 12;
constexpr double kTitleGap = 6;
// Distance from the top of one row to the top of the next, gap included.
constexpr double kRowPitch = kHeatmapCellHeight + kHeatmapCellGap;
constexpr double kScaleGap = 6;
constexpr double kScaleBar = 5;
constexpr double kScaleLabelGap = 3;
constexpr double kScaleLabels = 12;
// The position in this array is the panel number used for origins, hits and painting. The loops
// and the height formula count on three entries.
constexpr HeatmapMetric kPanels[] = {HeatmapMetric::avgValue, HeatmapMetric::winPct, HeatmapMetric::volume};

const QColor kTimeHeatmapGrey{0x9E, 0x9E, 0xA3};

QFont titleFont() {
  QFont f = viewFont(9, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  return f;
}

}  // namespace

// Used both for measuring the column widths and for painting the values, so that the texts fit
// their cells.
QFont heatmapCellFont() { return viewFont(8, QFont::DemiBold); }

double HeatmapGrid::panelWidth() const {
  double sum = 0;
  for (double w : widths) sum += w;
  // Gaps lie between columns, so five columns have four. The empty case is separate because size()
  // - 1 is unsigned and would wrap to a huge number.
  const double gaps = columns.empty() ? 0 : kHeatmapCellGap * static_cast<double>(columns.size() - 1);
  return sum + kHeatmapRowLabelWidth + gaps;
}

// Collects the rows, columns and maxima in a first pass, then places each cell and measures its
// texts in a second. The second pass needs the finished row and column lists to work out
// positions.
HeatmapGrid buildHeatmapGrid(std::vector<HeatmapCell> cells, bool money, const QFontMetricsF& metrics) {
  HeatmapGrid g;
  g.money = money;
  g.cells = std::move(cells);
  // An empty list returns a grid without rows, which hitTest and paintTo check for; it also
  // protects the front() call below.
  if (g.cells.empty()) return g;
  // The first cell's bucket size stands for the whole grid, so the list must not mix sizes.
  g.bucketMinutes = g.cells.front().bucketMinutes;

  bool saturday = false, sunday = false;
  for (const auto& c : g.cells) {
    g.rows.push_back(c.bucketStartMinute);
    saturday |= c.weekday == 6;
    sunday |= c.weekday == 7;
    const double v = std::abs(money ? c.avgPnl : c.avgR);
    // A single infinite value would otherwise become the maximum and push the finite cells down to
    // the faintest fill.
    if (std::isfinite(v)) g.maxAbsValue = std::max(g.maxAbsValue, v);
    g.maxCount = std::max(g.maxCount, c.tradeCount);
  }
  // The binary search below needs sorted rows, and duplicates must go because several weekdays
  // share a start: 600, 540, 600 becomes 540, 600.
  std::sort(g.rows.begin(), g.rows.end());
  g.rows.erase(std::unique(g.rows.begin(), g.rows.end()), g.rows.end());
  // Monday to Friday are shown even without trades; Saturday and Sunday appear only if a cell
  // falls on them. With Sunday alone, weekday 7 is the sixth column, which is why columns are
  // looked up and not computed from the weekday.
  g.columns = {1, 2, 3, 4, 5};
  if (saturday) g.columns.push_back(6);
  if (sunday) g.columns.push_back(7);

  // Row by row, one entry per pair of row and column, holding a position in g.cells or -1 for a
  // pair without a cell. With six columns, row 2 and column 3 is entry 15.
  g.index.assign(g.rows.size() * g.columns.size(), -1);
  std::vector<double> widest(g.columns.size(), -1);
  QHash<QString, double> advances;
  for (size_t i = 0; i < g.cells.size(); ++i) {
    const auto& c = g.cells[i];
    const auto col = std::find(g.columns.begin(), g.columns.end(), c.weekday);
    if (col == g.columns.end()) continue;  // a weekday outside 1..7 has no column
    const size_t ci = static_cast<size_t>(col - g.columns.begin());
    // The search always lands on an exact match, because the first pass added each cell's start to
    // the rows.
    const size_t ri = static_cast<size_t>(std::lower_bound(g.rows.begin(), g.rows.end(), c.bucketStartMinute) - g.rows.begin());
    // If two cells share weekday and start, the later one takes the place.
    g.index[ri * g.columns.size() + ci] = static_cast<int>(i);
    for (const auto& text : time_analysis::heatmapMeasureTexts(c, money)) {
      // Counts and rounded win rates repeat across thousands of cells; measure each text once.
      auto known = advances.constFind(text);
      if (known == advances.constEnd()) known = advances.insert(text, metrics.horizontalAdvance(text));
      widest[ci] = std::max(widest[ci], *known);
    }
  }
  // A width still at -1 marks a column without cells, which gets the minimum of 20. Otherwise 8 px
  // are added to the rounded-up text: 17.3 gives 26, while 9 gives 17 and is raised to 20.
  for (double w : widest) g.widths.push_back(w < 0 ? 20.0 : std::max(std::ceil(w) + 8, 20.0));
  return g;
}

// Panels stand side by side as soon as the width reaches sideBySideWidth, otherwise they are
// stacked. The loop stores each column's left edge relative to its panel, starting after the row
// labels; these edges ascend, as the search in hitTest requires.
HeatmapGeometry::HeatmapGeometry(const HeatmapGrid& grid, double width)
    : _grid(grid), _width(width), _sideBySide(width >= grid.sideBySideWidth()) {
  double x = kHeatmapRowLabelWidth;
  for (double w : grid.widths) {
    _columnX.push_back(x);
    x += w + kHeatmapCellGap;
  }
}

double HeatmapGeometry::gridTop() const { return kTitleHeight + kTitleGap; }

double HeatmapGeometry::panelHeight() const {
  // The row pitch also counts a gap after the last row, so the colour scale sits that gap plus
  // kScaleGap below the last cells.
  return gridTop() + kHeatmapHeaderHeight + kRowPitch * static_cast<double>(_grid.rows.size()) + kScaleGap + kScaleBar +
         kScaleLabelGap + kScaleLabels;
}

double HeatmapGeometry::height() const {
  return _sideBySide ? panelHeight() : 3 * panelHeight() + 2 * kHeatmapPanelGap;
}

QPointF HeatmapGeometry::panelOrigin(int panel) const {
  if (_sideBySide) {
    // Each panel gets an equal share of the width and starts at its left edge. If the panel gap
    // were 20, a width of 940 would give shares of 300 and origins at 0, 320 and 640.
    const double share = (_width - 2 * kHeatmapPanelGap) / 3;
    return {panel * (share + kHeatmapPanelGap), 0};
  }
  return {0, panel * (panelHeight() + kHeatmapPanelGap)};
}

// In canvas coordinates. The indices aren't checked, so row and column must come from the grid or
// from a hit on it.
QRectF HeatmapGeometry::cellRect(int panel, size_t row, size_t column) const {
  const QPointF o = panelOrigin(panel);
  return {o.x() + _columnX[column], o.y() + gridTop() + kHeatmapHeaderHeight + kRowPitch * static_cast<double>(row),
          _grid.widths[column], kHeatmapCellHeight};
}

// Finds the cell under a position, or nothing over labels, titles, gaps and the colour scale.
// Pairs without trades count as hits too, which is how their "No trades" tooltip comes up.
std::optional<HeatmapHit> HeatmapGeometry::hitTest(QPointF pos) const {
  if (_grid.rows.empty()) return std::nullopt;
  for (int panel = 0; panel < 3; ++panel) {
    const QPointF local = pos - panelOrigin(panel);
    const double ry = local.y() - gridTop() - kHeatmapHeaderHeight;
    // Negative offsets have to be dropped before the cast below, since converting a negative
    // double to size_t is undefined.
    if (ry < 0 || local.x() < kHeatmapRowLabelWidth || local.x() >= _grid.panelWidth()) continue;
    const auto row = static_cast<size_t>(ry / kRowPitch);
    // The second test rejects the gap under a row: what remains after whole pitches must be less
    // than the cell height.
    if (row >= _grid.rows.size() || ry - static_cast<double>(row) * kRowPitch >= kHeatmapCellHeight) continue;
    // This finds the first column edge to the right of the position, so the column holding it is
    // one before. Stepping back is possible because x is at least kHeatmapRowLabelWidth, the first
    // edge.
    const auto next = std::upper_bound(_columnX.begin(), _columnX.end(), local.x());
    const auto column = static_cast<size_t>(next - _columnX.begin()) - 1;
    if (local.x() >= _columnX[column] + _grid.widths[column]) return std::nullopt;  // the gap
    return HeatmapHit{kPanels[panel], row, column, cellRect(panel, row, column)};
  }
  return std::nullopt;
}

HeatmapCanvas::HeatmapCanvas(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt reports mouse moves only while a button is pressed, and hovering would do
  // nothing.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height depends on the width, because a narrow canvas stacks the panels.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _tooltipTimer.setSingleShot(true);
  _tooltipTimer.setInterval(200);
  connect(&_tooltipTimer, &QTimer::timeout, this, &HeatmapCanvas::_showTooltip);
}

// Replaces the content and recomputes the size. The grid must be stored first, as both the minimum
// width and heightForWidth read it.
void HeatmapCanvas::setGrid(HeatmapGrid grid, bool showValues, std::optional<std::string> currency) {
  _grid = std::move(grid);
  _showValues = showValues;
  _currency = std::move(currency);
  // The hover holds row and column indices of the old grid, which may not exist in the new one; a
  // running timer would use them in _showTooltip.
  _hover.reset();
  _tooltip.clear();
  _tooltipTimer.stop();
  // One panel must fit across, which is enough because the stacked layout takes over below the
  // side-by-side width.
  setMinimumWidth(static_cast<int>(std::ceil(_grid.panelWidth())));
  updateGeometry();
  setFixedHeight(heightForWidth(width()));
  update();
}

int HeatmapCanvas::heightForWidth(int w) const {
  // Rounded up so that a fraction of a pixel doesn't cut off the bottom.
  return static_cast<int>(std::ceil(HeatmapGeometry(_grid, w).height()));
}

QSize HeatmapCanvas::sizeHint() const {
  // Asks for the width at which the three panels just fit beside each other, and the height that
  // goes with it.
  const int w = static_cast<int>(std::ceil(_grid.sideBySideWidth()));
  return {w, heightForWidth(w)};
}

void HeatmapCanvas::resizeEvent(QResizeEvent*) {
  const int h = heightForWidth(width());
  // Setting the height causes another resize event; the comparison ends that cycle once the height
  // matches the width.
  if (h != height()) setFixedHeight(h);
}

std::optional<HeatmapHit> HeatmapCanvas::hitTest(QPointF pos) const {
  return HeatmapGeometry(_grid, width()).hitTest(pos);
}

void HeatmapCanvas::hoverAt(QPointF pos) {
  auto hit = hitTest(pos);
  // Moves within the same cell leave here, so they neither restart the delay nor hide a tooltip
  // already shown.
  if (hit == _hover) return;
  _hover = hit;
  _tooltip.clear();
  _tooltipTimer.stop();
  if (_hover) _tooltipTimer.start();
  update();
}

// Runs when the pointer has stayed on one cell for the timer's interval. The cell pointer may be
// null for a pair without trades, which heatmapTooltip handles.
void HeatmapCanvas::_showTooltip() {
  if (!_hover) return;
  const int start = _grid.rows[_hover->row];
  _tooltip = time_analysis::heatmapTooltip(time_analysis::weekdayShort(_grid.columns[_hover->column]),
                                           _grid.at(_hover->row, _hover->column), start, _grid.bucketMinutes,
                                           _grid.money, _currency);
  update();
}

void HeatmapCanvas::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void HeatmapCanvas::leaveEvent(QEvent*) {
  _hover.reset();
  _tooltip.clear();
  _tooltipTimer.stop();
  update();
}

void HeatmapCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  paintTo(p, e->rect());
}

// The tooltip is painted after the panels, as it may cover cells of any of them. Its text stays
// empty until the timer fires, so a fresh hover shows none.
void HeatmapCanvas::paintTo(QPainter& p, const QRect& exposed) const {
  if (_grid.rows.empty()) return;
  p.setRenderHint(QPainter::Antialiasing);
  const HeatmapGeometry g(_grid, width());
  for (int panel = 0; panel < 3; ++panel) _paintPanel(p, panel, g, exposed);

  if (_hover && !_tooltip.isEmpty()) {
    std::vector<charts::TooltipLine> lines;
    for (const auto& line : _tooltip.split(QLatin1Char('\n'))) lines.push_back({line});
    const QFont font = charts::tooltipFont();
    // The box is as wide as its longest line: the heatmap's tooltips never wrap.
    const QFontMetricsF fm(font);
    double widest = 0;
    for (const auto& line : lines) widest = std::max(widest, fm.horizontalAdvance(line.text));
    const QSizeF size(std::ceil(widest) + 2 * charts::kTooltipPadX + 2,
                      fm.height() * static_cast<double>(lines.size()) + 2 * charts::kTooltipPadY);
    const QRectF cell = _hover->cellRect;
    // Anchored to the middle of the cell's top edge, with the canvas rectangle as the bounds for
    // placement.
    const QRectF box = charts::placeTooltip(QPointF(cell.center().x(), cell.top()), size, QRectF(rect()), 8);
    charts::paintTooltip(p, box, lines, font);
  }
}

void HeatmapCanvas::_paintPanel(QPainter& p, int panel, const HeatmapGeometry& g, const QRect& exposed) const {
  const HeatmapMetric metric = kPanels[panel];
  const QPointF o = g.panelOrigin(panel);
  const double panelWidth = _grid.panelWidth();
  const double panelBottom = o.y() + g.panelHeight();
  // QRect::bottom() is the last pixel row inside the rectangle, so 1 is added to get the actual
  // edge. Panels entirely outside the exposed area are skipped.
  if (panelBottom < exposed.top() || o.y() > exposed.bottom() + 1) return;

  p.setPen(kTimeHeatmapGrey);
  p.setFont(titleFont());
  p.drawText(QRectF(o.x(), o.y(), panelWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             time_analysis::heatmapPanelTitle(metric, _grid.money, _currency));

  // Weekday header.
  const double headerTop = o.y() + g.gridTop();
  p.setFont(viewFont(9));
  for (size_t c = 0; c < _grid.columns.size(); ++c) {
    // Row 0 serves just to get the column's left edge and width; the vertical position comes from
    // headerTop.
    const QRectF cell = g.cellRect(panel, 0, c);
    // Labels may use the gap to the right of their column, except the last, which would stick out
    // of the panel.
    const double extra = c + 1 == _grid.columns.size() ? 0 : kHeatmapCellGap;
    p.drawText(QRectF(cell.left(), headerTop, cell.width() + extra, kHeatmapHeaderHeight), Qt::AlignCenter,
               time_analysis::weekdayShort(_grid.columns[c]));
  }

  // Only the rows inside the exposed band are painted.
  const double rowsTop = headerTop + kHeatmapHeaderHeight;
  const double fromY = std::max(0.0, exposed.top() - rowsTop);
  const double toY = exposed.bottom() + 1 - rowsTop;
  // A negative toY means the exposed area ends above the rows; it must not reach the cast to
  // size_t below.
  if (toY >= 0) {
    const size_t first = static_cast<size_t>(fromY / kRowPitch);
    // One past the last row to paint, limited to the rows there are. If the pitch were 20, a band
    // from 50 to 95 would give first 2 and last 5, so rows 2, 3 and 4 are painted.
    const size_t last = std::min(_grid.rows.size(), static_cast<size_t>(toY / kRowPitch) + 1);
    const QFont labelFont = viewFont(9, QFont::Normal, true);
    const QFont cellFont = heatmapCellFont();
    const QColor valueColor = QColor(255, 255, 255, static_cast<int>(0.85 * 255));
    for (size_t r = first; r < last; ++r) {
      const double y = rowsTop + kRowPitch * static_cast<double>(r);
      p.setPen(kTimeHeatmapGrey);
      p.setFont(labelFont);
      p.drawText(QRectF(o.x(), y, kHeatmapRowLabelWidth, kHeatmapCellHeight), Qt::AlignLeft | Qt::AlignVCenter,
                 time_analysis::heatmapRowLabel(_grid.rows[r], _grid.bucketMinutes));
      for (size_t c = 0; c < _grid.columns.size(); ++c) {
        const HeatmapCell* cell = _grid.at(r, c);
        const auto paint = time_analysis::heatmapCellPaint(metric, cell, _grid.maxAbsValue, _grid.maxCount, _grid.money);
        const QRectF box = g.cellRect(panel, r, c);
        QColor fill = paint.color;
        fill.setAlphaF(static_cast<float>(paint.opacity));
        // Reset for each cell, because printing a value sets a pen and the next box would get an
        // outline.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
        if (_showValues && cell) {
          p.setPen(valueColor);
          p.setFont(cellFont);
          p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                     time_analysis::heatmapCellValue(metric, *cell, _grid.money));
        }
      }
    }
  }

  // Colour scale, as wide as the panel.
  const double scaleTop = rowsTop + kRowPitch * static_cast<double>(_grid.rows.size()) + kScaleGap;
  const QRectF bar(o.x(), scaleTop, panelWidth, kScaleBar);
  QLinearGradient gradient(bar.topLeft(), bar.topRight());
  auto at = [](QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
  };
  QStringList labels;
  if (metric == HeatmapMetric::volume) {
    gradient.setColorAt(0, at(time_analysis::tint::volume, 0.1));
    gradient.setColorAt(1, at(time_analysis::tint::volume, 0.8));
    labels = {QStringLiteral("Low"), QString(), QStringLiteral("High")};
  } else {
    gradient.setColorAt(0, at(time_analysis::tint::loss, 0.8));
    // Between the two middle stops the faint loss colour blends into the faint gain colour, so the
    // centre of the bar marks the turning point that the middle label names.
    gradient.setColorAt(1.0 / 3, at(time_analysis::tint::loss, 0.2));
    gradient.setColorAt(2.0 / 3, at(time_analysis::tint::gain, 0.2));
    gradient.setColorAt(1, at(time_analysis::tint::gain, 0.8));
    labels = metric == HeatmapMetric::avgValue
                 ? QStringList{QStringLiteral("Loss"), QStringLiteral("Breakeven"), QStringLiteral("Profit")}
                 : QStringList{QStringLiteral("0%"), QStringLiteral("50%"), QStringLiteral("100%")};
  }
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawRoundedRect(bar, 3, 3);
  p.setPen(kTimeHeatmapGrey);
  p.setFont(viewFont(9, QFont::Normal, true));
  const QRectF labelRow(o.x(), bar.bottom() + kScaleLabelGap, panelWidth, kScaleLabels);
  // The three labels share one rectangle and differ in alignment, so each branch above must supply
  // exactly three entries; volume leaves its middle one blank.
  p.drawText(labelRow, Qt::AlignLeft | Qt::AlignVCenter, labels[0]);
  p.drawText(labelRow, Qt::AlignHCenter | Qt::AlignVCenter, labels[1]);
  p.drawText(labelRow, Qt::AlignRight | Qt::AlignVCenter, labels[2]);
}

TimeHeatmap::TimeHeatmap(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _metrics(heatmapCellFont()) {
  _stack = new QStackedLayout(this);
  _placeholder = new ViewPlaceholder(QStringLiteral("grid_on"), QStringLiteral("No heatmap data"), this);
  _canvas = new HeatmapCanvas(this);
  _stack->addWidget(_placeholder);
  _stack->addWidget(_canvas);
  // One callback serves the four inputs, since a change to any of them rebuilds the grid from
  // scratch.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::heatmapProvider, refresh));
  _subscriptions.push_back(_container.listen(state::heatmapShowValuesProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  // Fills the view at once, without waiting for a first change.
  _refresh();
}

bool TimeHeatmap::showsPlaceholder() const { return _stack->currentWidget() == _placeholder; }

void TimeHeatmap::_refresh() {
  const auto& cells = _container.read(state::heatmapProvider);
  // With no cells the canvas keeps its previous grid, hidden behind the placeholder.
  if (cells.empty()) {
    _stack->setCurrentWidget(_placeholder);
    return;
  }
  const bool money = _container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  // The cells are copied into the grid, so the canvas doesn't depend on the provider's list
  // afterwards. Rebuilding also remeasures the columns, as money and R texts differ in width.
  _canvas->setGrid(buildHeatmapGrid(cells, money, _metrics), _container.read(state::heatmapShowValuesProvider),
                   _container.read(state::activeCurrencySymbolProvider));
  _stack->setCurrentWidget(_canvas);
}

}  // namespace vp
