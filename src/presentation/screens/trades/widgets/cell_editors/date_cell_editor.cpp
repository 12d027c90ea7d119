/*
 * Supplies what a calendar date picker needs to edit a stored date text: the day to open on, the
 * allowed range and the way back to text. StoredValueDialogEditor runs openDialog after the first
 * show and turns the picker's answer into one commit or one cancel.
 */
#include "presentation/screens/trades/widgets/cell_editors/date_cell_editor.h"

#include "domain/utils/time_utils.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"

namespace vp {

DateCellEditor::DateCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                               std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                               QWidget* parent)
    : StoredValueDialogEditor(container, std::move(initialValue), std::move(onCommit), std::move(onCancel),
                              parent) {
  setObjectName(QStringLiteral("dateCellEditor"));
}

CalendarDate DateCellEditor::initialDate() const {
  if (_initialValue)
    if (auto date = readStoredDate(*_initialValue)) return *date;
  // Text that can't be read as a date ends up here too, just like a missing value, so the picker
  // still opens.
  const DateTimeFields today = fieldsAt(nowMs(), localZone());
  return {today.year, today.month, today.day};
}

QWidget* DateCellEditor::openDialog() {
  return showCalendarDatePicker(this, _container, initialDate(), {2000, 1, 1}, {2100, 1, 1},
                                pickedValueReporter<CalendarDate>(
                                    [](const CalendarDate& picked) { return storedDateText(picked); }));
}

}  // namespace vp
