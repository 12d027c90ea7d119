#pragma once
// The editor of date-time cells: the date-and-time picker in the display zone, on the
// clock style of the display settings; the picked wall clock is stored as its UTC instant.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/trades/widgets/cell_editors/dialog_cell_editor.h"

namespace vp {

namespace state {
class ProviderContainer;
}

class DateTimeCellEditor : public StoredValueDialogEditor {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the editor.
  DateTimeCellEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                     std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                     QWidget* parent = nullptr);
  // The stored instant, or now.
  int64_t initialInstantMs() const;

 protected:
  QWidget* openDialog() override;
};

}  // namespace vp
