/*
 * Supplies the shared dialog editor with what a time cell needs: the time to start from, the
 * picker to show and the text to store. Opening the editor hands the picker a reporter that turns
 * the picked time into stored text. The clock style from the display settings goes to the picker
 * and plays no part in that text.
 */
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
    : StoredValueDialogEditor(container, std::move(initialValue), std::move(onCommit), std::move(onCancel),
                              parent) {
  setObjectName(QStringLiteral("timeCellEditor"));
}

TimeOfDayWithSeconds TimeCellEditor::initialTime() const {
  if (!_initialValue) return TimeOfDayWithSeconds::now();
  return TimeOfDayWithSeconds::tryParse(QString::fromStdString(*_initialValue));
}

QWidget* TimeCellEditor::openDialog() {
  return showTimePickerWithSeconds(this, initialTime(), uses24HourClock(_container),
                                   pickedValueReporter<TimeOfDayWithSeconds>([](const TimeOfDayWithSeconds& picked) {
                                     // nowMs() is read when the pick arrives, not when the dialog
                                     // opens, so a picker left open past midnight UTC uses the new
                                     // date.
                                     return storedTimeText(picked, nowMs());
                                   }));
}

}  // namespace vp
