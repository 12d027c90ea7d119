/*
 * Opens the holding-time dialog on the stored text and the computed duration, and passes its
 * answer on as one commit or one cancel. It builds its own result callback because its commit
 * takes an optional text, where none is a valid value to commit.
 */
#include "presentation/screens/trades/widgets/cell_editors/duration_cell_editor.h"

#include "presentation/widgets/pickers/holding_time_dialog.h"

namespace vp {

DurationCellEditor::DurationCellEditor(std::string initialValue, std::optional<std::chrono::seconds> computedDuration,
                                       std::function<void(std::optional<std::string>)> onCommit,
                                       std::function<void()> onCancel, QWidget* parent)
    : DialogCellEditor(std::move(onCancel), parent),
      _initialValue(std::move(initialValue)),
      _computedDuration(computedDuration),
      _onCommit(std::move(onCommit)) {
  setObjectName(QStringLiteral("durationCellEditor"));
}

QWidget* DurationCellEditor::openDialog() {
  QPointer<DialogCellEditor> self(this);
  auto onCommit = _onCommit;
  return showHoldingTimeDialog(this, _initialValue, _computedDuration,
                               [self, onCommit](std::optional<HoldingTimeResult> result) {
                                 // The callback holds its own copy of onCommit and a guarded
                                 // pointer, so it may run after the editor is gone; it then stops
                                 // here.
                                 if (!mayReport(self)) return;
                                 // No result means cancelled. A result whose text is none is still
                                 // a commit.
                                 if (!result) {
                                   static_cast<DurationCellEditor*>(self.data())->reportCancel();
                                   return;
                                 }
                                 if (onCommit) onCommit(result->text);
                               });
}

}  // namespace vp
