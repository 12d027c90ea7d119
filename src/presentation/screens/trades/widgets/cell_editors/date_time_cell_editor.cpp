/*
 * Opens a date and time picker on a stored instant and commits the picked one as UTC text.
 * Instants go in and come back as epoch milliseconds, and the zone is passed to the picker by
 * name. The base class starts openDialog and lets one outcome through.
 */
#include "presentation/screens/trades/widgets/cell_editors/date_time_cell_editor.h"

#include <date/tz.h>

#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/widgets/cell_editors/time_cell_editor.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {

DateTimeCellEditor::DateTimeCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                                       std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                                       QWidget* parent)
    : StoredValueDialogEditor(container, std::move(initialValue), std::move(onCommit), std::move(onCancel),
                              parent) {
  setObjectName(QStringLiteral("dateTimeCellEditor"));
}

int64_t DateTimeCellEditor::initialInstantMs() const {
  // A stored text that can't be read falls through to the current time, as a missing value does.
  if (_initialValue)
    if (auto ms = readStoredInstant(*_initialValue)) return *ms;
  return nowMs();
}

QWidget* DateTimeCellEditor::openDialog() {
  // Read when the dialog opens, not at construction. The provider must yield a zone, since its
  // name is used straight away.
  const date::time_zone* zone = _container.read(state::userTimezoneProvider);
  return showDateTimePickerDialog(this, _container, initialInstantMs(), uses24HourClock(_container),
                                  std::string(zone->name()),
                                  pickedValueReporter<int64_t>([](int64_t picked) { return isoUtcMs(picked); }));
}

}  // namespace vp
