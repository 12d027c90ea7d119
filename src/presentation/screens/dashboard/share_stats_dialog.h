#pragma once
// The stats share dialog of the dashboard: the card of the dashboard's current statistics,
// R and/or money and one of three formats, saved as a PNG.
#include <QWidget>

#include <functional>
#include <memory>

#include "presentation/screens/dashboard/share_stats_card.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"

class QScrollArea;

namespace vp {

class PrimaryButton;
class ShareSegChip;

class ShareStatsDialog : public QWidget {
  Q_OBJECT
 public:
  // `inputs.showPnl` is the dashboard's money mode; the risk side starts as its opposite.
  ShareStatsDialog(StatsCardInputs inputs, std::shared_ptr<SaveFileDialog> saveDialog, std::function<void()> close,
                   QWidget* parent = nullptr);
  StatsCardContent* card() const { return _card; }
  bool busy() const { return _busy; }
  // The chips' taps.
  void tapRisk();
  void tapPnl();
  void chooseFormat(const QString& key);
  void save();
  std::vector<ShareSegChip*> chips() const { return _chips; }

 private:
  void _refresh();
  void _setBusy(bool busy);

  StatsCardInputs _in;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  std::function<void()> _close;
  bool _busy = false;
  StatsCardContent* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  PrimaryButton* _primary = nullptr;
  std::vector<ShareSegChip*> _chips;
};

// `onClosed` runs once the dialog has closed.
void showShareStatsDialog(QWidget* context, state::ProviderContainer& container, std::function<void()> onClosed = {});

}  // namespace vp
