#pragma once
// The editor of time cells: the time picker with seconds, on the clock style of the
// display settings; the picked clock time is stored as UTC fields on today's UTC date.
#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/trades/widgets/cell_editors/dialog_cell_editor.h"

namespace vp {

namespace state {
class ProviderContainer;
}

class TimeCellEditor : public StoredValueDialogEditor {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the editor.
  TimeCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                 std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                 QWidget* parent = nullptr);
  // The stored time, or the current local time.
  TimeOfDayWithSeconds initialTime() const;

 protected:
  QWidget* openDialog() override;
};

// Whether the display settings' formatter uses the 24-hour clock.
bool uses24HourClock(state::ProviderContainer& container);

}  // namespace vp
