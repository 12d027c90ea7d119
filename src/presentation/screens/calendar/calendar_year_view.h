#pragma once
// The twelve months of the selected year as small tiles, as many a row as the width
// allows; a tap on a tile selects that month.
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

struct MiniMonthParams {
  int year = 2000;
  int month = 1;
  state::MonthDays days;  // days without trades are absent
  state::MonthSummary summary;
  bool isPnl = false;
  std::optional<std::string> currency;
  bool hasResultColumn = false;
  bool showColorCoding = true;
  int firstDayOfWeek = 1;
  int64_t now = 0;  // epoch ms, for the today mark
  std::set<int> highlightedDays;
  bool operator==(const MiniMonthParams&) const = default;
};

// One month: its name and result, the weekday initials and six rows of day squares.
class MiniMonth : public KitControl {
  Q_OBJECT
 public:
  MiniMonth(MiniMonthParams params, std::function<void()> onTap, QWidget* parent = nullptr);
  void setParams(MiniMonthParams params);
  const MiniMonthParams& params() const { return _params; }
  // The result text and colour shown beside the name.
  calendar::ResultText result() const;
  // The square of a slot: its day (0 for an empty slot), fill and border.
  struct Slot {
    int day = 0;
    std::optional<QColor> fill;
    bool bordered = false;
  };
  Slot slot(int row, int column) const;
  static int heightForTileWidth(int width);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightForTileWidth(width); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  MiniMonthParams _params;
  std::function<void()> _onTap;
};

class CalendarYearView : public QWidget {
  Q_OBJECT
 public:
  // Without a provider it follows the calendar's R/money switch. `compact` is taken for the
  // hosts that pass it and changes nothing yet.
  explicit CalendarYearView(state::ProviderContainer& container,
                            std::optional<MetricModeProvider> metricModeProvider = std::nullopt, bool compact = false,
                            QWidget* parent = nullptr);
  // Selects the first day of `month` of the shown year.
  void openMonth(int month);
  MiniMonth* tile(int month) const { return month >= 1 && month <= 12 ? _tiles[month - 1] : nullptr; }
  int columns() const { return calendar::yearColumns(width()); }
  bool compact() const { return _compact; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {1000, heightForWidth(1000)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuild();
  void _layoutTiles();

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  bool _compact;
  std::vector<state::Subscription> _subs;
  std::array<MiniMonth*, 12> _tiles{};
  int _year = 2000;
};

}  // namespace vp
