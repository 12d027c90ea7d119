#pragma once
// The weekday-by-time heatmap: the same grid of entry-time buckets (rows) by weekdays
// (columns) three times, for the average result, the win rate and the volume. The grid
// can hold 288 rows by 7 days, so the panels are painted in one widget, with a hit test
// for the hover tooltip, rather than built of one widget per cell.
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "state/container/provider_container.h"

class QStackedLayout;

namespace vp {

inline constexpr double kHeatmapRowLabelWidth = 32;
inline constexpr double kHeatmapCellHeight = 22;
inline constexpr double kHeatmapCellGap = 2;
inline constexpr double kHeatmapHeaderHeight = 20;
inline constexpr double kHeatmapPanelGap = 16;

// The grid shared by the three panels: rows (bucket starts, ascending), columns
// (weekdays: Mon..Fri always, Sat and Sun when they have cells), one width per column and
// a dense index of cells (rows × columns, -1 for an empty pair).
struct HeatmapGrid {
  std::vector<HeatmapCell> cells;
  std::vector<int> rows;
  std::vector<int> columns;
  std::vector<double> widths;
  std::vector<int> index;
  int bucketMinutes = 60;
  double maxAbsValue = 0;
  int64_t maxCount = 0;
  bool money = false;

  const HeatmapCell* at(size_t row, size_t column) const {
    const int i = index[row * columns.size() + column];
    return i < 0 ? nullptr : &cells[static_cast<size_t>(i)];
  }
  // Sum of the column widths + the row labels + the gaps between cells.
  double panelWidth() const;
  // Three panels and two 16 px gaps.
  double sideBySideWidth() const { return 3 * panelWidth() + 2 * kHeatmapPanelGap; }
};

// `metrics` measures the three texts of each cell (value, win, count); widths are
// max(widest + 8, 20), 20 for a column without a cell.
HeatmapGrid buildHeatmapGrid(std::vector<HeatmapCell> cells, bool money, const QFontMetricsF& metrics);
// "Geist" 8 px weight 600: the cells' text and the font their columns are measured in.
QFont heatmapCellFont();

struct HeatmapHit {
  time_analysis::HeatmapMetric metric;
  size_t row = 0;
  size_t column = 0;
  QRectF cellRect;
  bool operator==(const HeatmapHit&) const = default;
};

// Where the panels go for a width, their height and what lies under a point.
class HeatmapGeometry {
 public:
  HeatmapGeometry(const HeatmapGrid& grid, double width);
  bool sideBySide() const { return _sideBySide; }
  double height() const;
  double panelHeight() const;
  QPointF panelOrigin(int panel) const;
  double gridTop() const;  // from the panel's origin to the weekday header
  std::optional<HeatmapHit> hitTest(QPointF pos) const;
  QRectF cellRect(int panel, size_t row, size_t column) const;

 private:
  const HeatmapGrid& _grid;
  double _width;
  bool _sideBySide;
  std::vector<double> _columnX;  // left of each column from the panel's origin
};

// The painted panels with their hover tooltip.
class HeatmapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit HeatmapCanvas(QWidget* parent = nullptr);
  void setGrid(HeatmapGrid grid, bool showValues, std::optional<std::string> currency);
  const HeatmapGrid& grid() const { return _grid; }
  bool showValues() const { return _showValues; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  std::optional<HeatmapHit> hitTest(QPointF pos) const;
  // The tooltip shown now (empty while none).
  QString tooltipText() const { return _tooltip; }
  // Hover at `pos` as the pointer would; the tooltip follows after 200 ms.
  void hoverAt(QPointF pos);
  void paintTo(QPainter& p, const QRect& exposed) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _paintPanel(QPainter& p, int panel, const HeatmapGeometry& g, const QRect& exposed) const;
  void _showTooltip();
  HeatmapGrid _grid;
  bool _showValues = false;
  std::optional<std::string> _currency;
  std::optional<HeatmapHit> _hover;
  QString _tooltip;
  QTimer _tooltipTimer;
};

// The widget of the "Hour × Day" section: the panels or "No heatmap data".
class TimeHeatmap : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the heatmap.
  explicit TimeHeatmap(state::ProviderContainer& container, QWidget* parent = nullptr);
  HeatmapCanvas* canvas() const { return _canvas; }
  bool showsPlaceholder() const;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  QFontMetricsF _metrics;  // one measuring object for every rebuild
  std::vector<state::Subscription> _subscriptions;
  QStackedLayout* _stack;
  QWidget* _placeholder;
  HeatmapCanvas* _canvas;
};

}  // namespace vp
