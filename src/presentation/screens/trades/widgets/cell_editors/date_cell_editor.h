#pragma once
// The editor of date cells: the calendar date picker (1 January 2000 to 1 January 2100,
// weeks starting as the calendar settings say); a picked day is stored as midnight UTC.
#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/trades/widgets/cell_editors/dialog_cell_editor.h"

namespace vp {

namespace state {
class ProviderContainer;
}

class DateCellEditor : public StoredValueDialogEditor {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the editor.
  DateCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                 std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                 QWidget* parent = nullptr);
  // The day the picker opens on: the stored date, or today's local date.
  CalendarDate initialDate() const;

 protected:
  QWidget* openDialog() override;
};

}  // namespace vp
