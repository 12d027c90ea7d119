#pragma once
// The card that tells, per entry condition of a setup, how often it occurs on the setup's
// trades and how win rate and average R differ with it. The view draws a given list (the
// mentor's read-only setup view uses it too); the panel feeds it the analytics of one
// setup identifier's trades.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "domain/statistics/condition_analytics.h"
#include "state/container/provider_container.h"

class QLabel;
class QTimer;

namespace vp {

struct ConditionStatCell {
  QString text;
  QColor color;
  bool operator==(const ConditionStatCell&) const = default;
};

// One row's texts and colours.
struct ConditionStatCells {
  QColor dot;
  ConditionStatCell freq, win, abs, avgR, edge;
  bool operator==(const ConditionStatCells&) const = default;
};

// Whole numbers round halves away from zero, and a value that rounds to zero shows no minus
// sign; only signed values (Avg R, Edge) get a "+" when at least 0. A value that is not a
// number shows "—" in red.
ConditionStatCells conditionStatCells(const ConditionStat& stat);

class ConditionAnalyticsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInfoHoverMs = 200;
  static const char* const kEmptyText;
  static const char* const kTooltipText;

  explicit ConditionAnalyticsView(std::vector<ConditionStat> stats = {}, QWidget* parent = nullptr);
  ~ConditionAnalyticsView() override;
  void setStats(std::vector<ConditionStat> stats);
  const std::vector<ConditionStat>& stats() const { return _stats; }
  bool isEmptyState() const { return _stats.empty(); }

  // The info icon, and the tooltip while it is shown (else null).
  QWidget* infoIcon() const { return _info; }
  QLabel* tooltip() const;
  void showTooltip();
  void hideTooltip();
  // The name as drawn in row i (cut to its column).
  QString shownName(size_t row) const;
  // Where row i's columns lie: the name column and the number columns (for tests).
  QRect nameRect(size_t row) const;
  QRect numberRect(size_t row, int column) const;

  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int _rowTop(size_t row) const;
  QRect _cellRect(int top, int height, int column) const;
  void _relayout();

  std::vector<ConditionStat> _stats;
  std::vector<ConditionStatCells> _cells;
  std::vector<QString> _names;      // the names as given
  mutable std::vector<QString> _elided;
  mutable int _elidedFor = -1;      // name column width the cache holds
  QWidget* _info = nullptr;
  QTimer* _hoverTimer = nullptr;
  QPointer<QLabel> _tooltip;
};

// The view over the analytics of the trades tagged with `identifier`.
class ConditionAnalyticsPanel : public QWidget {
  Q_OBJECT
 public:
  // `container` must outlive the panel.
  ConditionAnalyticsPanel(state::ProviderContainer& container, std::string identifier, QWidget* parent = nullptr);
  const std::string& identifier() const { return _identifier; }
  ConditionAnalyticsView* view() const { return _view; }
  // The analytics are being computed (the view, if shown, holds the ones before).
  bool loading() const { return _loading; }

 private:
  std::string _identifier;
  ConditionAnalyticsView* _view = nullptr;
  bool _loading = false;
  state::Subscription _sub;
};

}  // namespace vp
