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
    : DialogCellEditor(std::move(onCancel), parent),
      _container(container),
      _initialValue(std::move(initialValue)),
      _onCommit(std::move(onCommit)) {
  setObjectName(QStringLiteral("dateTimeCellEditor"));
}

int64_t DateTimeCellEditor::initialInstantMs() const {
  if (_initialValue)
    if (auto ms = readStoredInstant(*_initialValue)) return *ms;
  return nowMs();
}

QWidget* DateTimeCellEditor::openDialog() {
  QPointer<DialogCellEditor> self(this);
  auto onCommit = _onCommit;
  const date::time_zone* zone = _container.read(state::userTimezoneProvider);
  return showDateTimePickerDialog(this, _container, initialInstantMs(), uses24HourClock(_container),
                                  std::string(zone->name()), [self, onCommit](std::optional<int64_t> picked) {
                                    if (!mayReport(self)) return;
                                    if (!picked) {
                                      static_cast<DateTimeCellEditor*>(self.data())->reportCancel();
                                      return;
                                    }
                                    if (onCommit) onCommit(isoUtcMs(*picked));
                                  });
}

}  // namespace vp
