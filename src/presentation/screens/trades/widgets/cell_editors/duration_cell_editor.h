#pragma once
// The editor of holding-time cells: the holding-time dialog, started from the stored text
// when it reads as a duration, else from the computed holding time. A duration under a
// second commits none, which clears the cell.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/trades/widgets/cell_editors/dialog_cell_editor.h"

namespace vp {

class DurationCellEditor : public DialogCellEditor {
  Q_OBJECT
 public:
  DurationCellEditor(std::string initialValue, std::optional<std::chrono::seconds> computedDuration,
                     std::function<void(std::optional<std::string>)> onCommit, std::function<void()> onCancel,
                     QWidget* parent = nullptr);

 protected:
  QWidget* openDialog() override;

 private:
  std::string _initialValue;
  std::optional<std::chrono::seconds> _computedDuration;
  std::function<void(std::optional<std::string>)> _onCommit;
};

}  // namespace vp
