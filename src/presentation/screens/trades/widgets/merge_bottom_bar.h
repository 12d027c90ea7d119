#pragma once
// The bar pinned under the grid in merge mode: what the anchor and the chosen trades add
// up to, "Cancel" and the combine button. Also the Rithmic attribution strip under the
// body of a Rithmic sheet.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

namespace state {
class MergeModeSheetGuard;
}

class KitControl;

struct MergeSummary {
  std::optional<std::string> symbol;  // the one symbol, upper-cased
  int symbolCount = 0;
  std::optional<double> quantity;  // the opening side's fill quantities
  std::optional<double> pnl;       // sum of the net P&L cells
  bool operator==(const MergeSummary&) const = default;

  bool isEmpty() const { return !symbol && !quantity && !pnl; }

  // `involved` in list order; `fills` by trade id (a missing entry counts as no fills).
  static MergeSummary from(const std::vector<db::TemplateColumn>& columns,
                           const std::map<std::string, std::vector<db::TradeFill>>& fills,
                           const std::vector<db::Trade>& involved);
};

// "long"/"l" and "short"/"s" in any case decide; otherwise the earliest fill: long when
// it buys.
bool mergeIsLongFromContext(const std::optional<std::string>& direction, const std::vector<db::TradeFill>& fills);
// "3" for a whole value, else the shortest decimal form ("2.5").
std::string formatMergeQuantity(double value);

// One piece of the summary line.
struct MergeSummaryPiece {
  QString text;
  QColor color;
  bool medium = false;  // weight 500
  bool operator==(const MergeSummaryPiece&) const = default;
};
std::vector<MergeSummaryPiece> mergeSummaryPieces(const MergeSummary& summary);

class MergeBottomBar : public QWidget {
  Q_OBJECT
 public:
  // Follows the anchor of `mergeAnchorIdProvider`. `container` is not owned and outlives
  // the bar.
  explicit MergeBottomBar(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~MergeBottomBar() override;

  // None before anything is chosen or when no involved trade is in the list.
  const std::optional<MergeSummary>& summary() const { return _summary; }
  bool showsHint() const;
  QString summaryText() const;  // the pieces joined, or the hint
  QString combineLabel() const;
  bool combineEnabled() const;
  KitControl* cancelButton() const { return _cancel; }
  KitControl* combineButton() const { return _combine; }
  QWidget* summaryLine() const { return _line; }

  // The combine button's action.
  void combine();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  void _followFills(const std::vector<std::string>& ids);

  state::ProviderContainer& _container;
  std::unique_ptr<state::MergeModeSheetGuard> _guard;
  std::vector<state::Subscription> _subs;
  std::map<std::string, state::Subscription> _fillSubs;
  std::optional<MergeSummary> _summary;
  QWidget* _line = nullptr;
  QLabel* _hint = nullptr;
  KitControl* _cancel = nullptr;
  KitControl* _combine = nullptr;
  bool _refreshing = false;
};

// The compact Rithmic attribution under the body; shown only for a Rithmic sheet.
class RithmicTableStrip : public QWidget {
  Q_OBJECT
 public:
  explicit RithmicTableStrip(state::ProviderContainer& container, QWidget* parent = nullptr);

 private:
  state::Subscription _sub;
};

}  // namespace vp
