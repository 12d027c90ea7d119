#pragma once
// The executions of one trade, with a header that sums the trade up, and the split of the
// trade by picking fills. Opens in view or split mode; the read-only form (a mentee's
// trade) shows neither the split chip, the footer nor the banner's actions.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "presentation/screens/trades/widgets/trade_fills_expanded_panel.h"
#include "state/container/provider_container.h"
#include "state/providers/trade_detail_provider.h"

class QLabel;

namespace vp {

class AppIconButton;
class FillsProvenanceBanner;

class FillsDialog : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the dialog; the fills come from its
  // `fillsForTradeProvider`, so a child scope can supply another database's.
  FillsDialog(state::ProviderContainer& container, db::Trade trade, FillsDialogMode mode, bool readOnly,
              std::function<void()> close, QWidget* parent = nullptr);
  ~FillsDialog() override;

  FillsDialogMode mode() const { return _mode; }
  const std::vector<std::string>& selection() const { return _selection; }
  bool busy() const { return _busy; }
  bool canSplit() const;
  bool canConfirm() const;

  QString titleText() const;
  QString metaText() const;
  QString statusText() const;
  QString splitButtonText() const;
  QWidget* splitChip() const { return _chip; }
  QWidget* footer() const { return _footer; }
  QWidget* cancelButton() const { return _cancel; }
  QWidget* splitButton() const { return _split; }
  AppIconButton* closeButton() const { return _closeButton; }
  FillsTableSection* table() const { return _table; }
  SplitPlanSection* plan() const { return _plan; }
  FillsProvenanceBanner* banner() const { return _banner; }

  void enterSplitMode();
  void cancelSplitMode();
  void toggle(const std::string& fillId);
  void confirmSplit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onFills();
  void _refresh(const std::string& changed = {});

  state::ProviderContainer& _container;
  db::Trade _trade;
  bool _readOnly;
  std::function<void()> _close;
  FillsDialogMode _mode;
  std::vector<std::string> _selection;
  bool _busy = false;
  std::vector<db::TradeFill> _fills;  // the live list, empty while loading or failed
  std::vector<state::Subscription> _subs;

  QWidget* _iconTile = nullptr;
  QLabel* _title = nullptr;
  QLabel* _meta = nullptr;
  QWidget* _chip = nullptr;
  AppIconButton* _closeButton = nullptr;
  QWidget* _bannerHost = nullptr;
  FillsProvenanceBanner* _banner = nullptr;
  FillsTableSection* _table = nullptr;
  SplitPlanSection* _plan = nullptr;
  QWidget* _footer = nullptr;
  QLabel* _status = nullptr;
  QWidget* _cancel = nullptr;
  QWidget* _split = nullptr;
};

// Opens the dialog (not read-only) over a blurred barrier that ignores taps; `onClosed`
// runs when it closes.
void showFillsDialog(QWidget* context, state::ProviderContainer& container, FillsDialogMode mode,
                     const db::Trade& trade, std::function<void()> onClosed = {});

}  // namespace vp
