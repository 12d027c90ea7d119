#include "presentation/screens/trades/widgets/cell_editors/date_cell_editor.h"

#include "domain/utils/time_utils.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"

namespace vp {

DateCellEditor::DateCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                               std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                               QWidget* parent)
    : DialogCellEditor(std::move(onCancel), parent),
      _container(container),
      _initialValue(std::move(initialValue)),
      _onCommit(std::move(onCommit)) {
  setObjectName(QStringLiteral("dateCellEditor"));
}

CalendarDate DateCellEditor::initialDate() const {
  if (_initialValue)
    if (auto date = readStoredDate(*_initialValue)) return *date;
  const DateTimeFields today = fieldsAt(nowMs(), localZone());
  return {today.year, today.month, today.day};
}

QWidget* DateCellEditor::openDialog() {
  QPointer<DialogCellEditor> self(this);
  auto onCommit = _onCommit;
  return showCalendarDatePicker(this, _container, initialDate(), {2000, 1, 1}, {2100, 1, 1},
                                [self, onCommit](std::optional<CalendarDate> picked) {
                                  if (!mayReport(self)) return;
                                  if (!picked) {
                                    static_cast<DateCellEditor*>(self.data())->reportCancel();
                                    return;
                                  }
                                  if (onCommit) onCommit(storedDateText(*picked));
                                });
}

}  // namespace vp
