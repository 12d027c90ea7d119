#pragma once
// The calendar's share dialog: the month's card in R or money, one of three formats, the
// metrics of its row and what its day cells show, saved as a PNG. It works on the snapshot
// taken when it opened; later changes to the journal do not reach it.
#include <QWidget>

#include <functional>
#include <memory>

#include "presentation/screens/calendar/calendar_share_card.h"
#include "presentation/widgets/kit_control.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;

namespace vp {

class PrimaryButton;
class RoundCheckbox;
class ShareSegChip;

// A check box with its label; the whole row takes the tap. A disabled row ignores taps.
class CheckboxRow : public KitControl {
  Q_OBJECT
 public:
  CheckboxRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  void setState(bool value, bool enabled);
  QString label() const { return _label; }
  bool value() const { return _value; }
  bool rowEnabled() const { return _enabled; }
  QColor labelColor() const;
  QSize sizeHint() const override;

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _value;
  bool _enabled = true;
  std::function<void(bool)> _onChanged;
  RoundCheckbox* _box;
};

class ShareCalendarDialog : public QWidget {
  Q_OBJECT
 public:
  // `snapshot.isPnl` is the calendar's mode at opening; switching it here leaves the calendar's.
  ShareCalendarDialog(CalendarCardInputs snapshot, std::shared_ptr<SaveFileDialog> saveDialog,
                      std::function<void()> close, QWidget* parent = nullptr);

  CalendarCardContent* card() const { return _card; }
  bool exporting() const { return _exporting; }
  PrimaryButton* saveButton() const { return _primary; }
  const std::vector<ShareSegChip*>& chips() const { return _chips; }
  // By label: "Total R", ..., and for the cells "R Result", "PnL", "Trades", "Win Rate".
  CheckboxRow* metricRow(const QString& label) const;
  CheckboxRow* cellRow(const QString& label) const;
  QString metricCounterText() const;
  QString cellCounterText() const;
  // Largest height of the card's scroll area (the window's room for it).
  void setMaxCardViewport(int height);

  void chooseMode(bool isPnl);
  void chooseAspect(const QString& key);
  void save();

 private:
  void _refresh();
  void _setExporting(bool exporting);
  bool* _metricField(int index);
  bool* _cellField(int index);

  CalendarCardInputs _in;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  std::function<void()> _close;
  bool _exporting = false;
  int _maxViewport = 560;
  CalendarCardContent* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  PrimaryButton* _primary = nullptr;
  QLabel* _metricCounter = nullptr;
  QLabel* _cellCounter = nullptr;
  std::vector<ShareSegChip*> _chips;
  std::vector<CheckboxRow*> _metricRows;
  std::vector<CheckboxRow*> _cellRows;
};

// Reads the selected month's data once and opens the dialog over `context`'s window;
// `onClosed` runs once it has closed. Returns the dialog's layer.
QWidget* showShareCalendarDialog(QWidget* context, state::ProviderContainer& container,
                                 std::function<void()> onClosed = {});
// The snapshot the dialog starts from.
CalendarCardInputs calendarCardSnapshot(state::ProviderContainer& container);

}  // namespace vp
