#include "presentation/screens/trades/widgets/cell_editors/time_cell_editor.h"

#include "domain/utils/time_utils.h"
#include "presentation/widgets/pickers/time_picker_dialog.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {

bool uses24HourClock(state::ProviderContainer& container) {
  return container.read(state::dateTimeFormatterProvider).timeFormat() == ResolvedTimeFormat::twentyFourHour;
}

TimeCellEditor::TimeCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                               std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                               QWidget* parent)
    : DialogCellEditor(std::move(onCancel), parent),
      _container(container),
      _initialValue(std::move(initialValue)),
      _onCommit(std::move(onCommit)) {
  setObjectName(QStringLiteral("timeCellEditor"));
}

TimeOfDayWithSeconds TimeCellEditor::initialTime() const {
  if (!_initialValue) return TimeOfDayWithSeconds::now();
  return TimeOfDayWithSeconds::tryParse(QString::fromStdString(*_initialValue));
}

QWidget* TimeCellEditor::openDialog() {
  QPointer<DialogCellEditor> self(this);
  auto onCommit = _onCommit;
  return showTimePickerWithSeconds(this, initialTime(), uses24HourClock(_container),
                                   [self, onCommit](std::optional<TimeOfDayWithSeconds> picked) {
                                     if (!mayReport(self)) return;
                                     if (!picked) {
                                       static_cast<TimeCellEditor*>(self.data())->reportCancel();
                                       return;
                                     }
                                     if (onCommit) onCommit(storedTimeText(*picked, nowMs()));
                                   });
}

}  // namespace vp
