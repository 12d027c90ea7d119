/*
 * Entry points that put the trade and column dialogs on screen. Two of them forward to other
 * openers; the other four give showBlurredDialog a builder for the dialog and a handler for its
 * close. The builders copy the column or the facts but hold the container by reference, so the
 * container has to outlive the dialog while the caller's column need not. In those four an empty
 * onClosed is allowed, because the handler tests it first.
 */
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"

#include <QPointer>

#include "presentation/screens/import/value_mapping_dialog.h"
#include "presentation/screens/trades/dialogs/add_column_dialog.h"
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"
#include "presentation/screens/trades/dialogs/auto_compute_info_dialogs.h"
#include "presentation/screens/trades/dialogs/auto_compute_settings_dialog.h"
#include "presentation/screens/trades/dialogs/dropdown_options_dialog.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/widgets/blurred_dialog.h"

namespace vp {

void showAddTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                        state::ProviderContainer& container, DialogDone onClosed) {
  showAddTradeDialogFor(context, container, columns, std::move(onClosed));
}

void showAddColumnDialog(QWidget* context, state::ProviderContainer& container, std::optional<int64_t> insertAtSortOrder,
                         DialogDone onClosed) {
  openAddColumnDialog(context, container, insertAtSortOrder, std::move(onClosed));
}

void showDropdownOptionsDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                               DialogDone onClosed) {
  // The opener can be destroyed while the dialog is up. The guarded pointer then reads null, the
  // mapping step is skipped and onClosed still runs.
  QPointer<QWidget> opener(context);
  showBlurredDialog(
      context,
      [&container, column](const DialogClose& close) { return new DropdownOptionsDialog(container, column, close); },
      [opener, &container, column, onClosed = std::move(onClosed)](std::optional<QVariant> result) {
        // "Value Mapping" closes the editor unsaved first, then opens the mapping for the column.
        if (result && result->toString() == QString::fromLatin1(kValueMappingResult) && opener)
          showValueMappingDialog(column, opener, container);
        // The mapping dialog gets no callback, so onClosed reports the end of the options editor
        // and runs once showValueMappingDialog returns.
        if (onClosed) onClosed();
      });
}

void showAutoComputeSettingsDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                                   DialogDone onClosed) {
  showBlurredDialog(
      context,
      [&container, column](const DialogClose& close) { return new AutoComputeSettingsDialog(container, column, close); },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        // The result is dropped, so the caller learns that the dialog closed but not how.
        if (onClosed) onClosed();
      });
}

void showAutoComputeInfoDialog(QWidget* context, bool hasPropRisk, bool hasStopTicksColumn, bool hasStopTicks,
                               bool hasTickerColumn, bool isUsFutures, DialogDone onClosed) {
  // Filled by position from five bools: a changed order in the parameters or in the struct would
  // still compile and swap facts silently.
  const AutoComputeInfoFacts facts{hasPropRisk, hasStopTicksColumn, hasStopTicks, hasTickerColumn, isUsFutures};
  showBlurredDialog(
      context, [facts](const DialogClose& close) { return new AutoComputeInfoDialog(facts, close); },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

void showNetRiskResultInfoDialog(QWidget* context, bool hasStopInputs, bool hasPnlNetColumn, bool hasPnlNet,
                                 bool hasRiskColumn, bool hasNonZeroRisk, DialogDone onClosed) {
  // A snapshot taken at opening, also filled by position; later changes to the trade do not reach
  // the open dialog.
  const NetRiskResultInfoFacts facts{hasStopInputs, hasPnlNetColumn, hasPnlNet, hasRiskColumn, hasNonZeroRisk};
  showBlurredDialog(
      context, [facts](const DialogClose& close) { return new NetRiskResultInfoDialog(facts, close); },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
