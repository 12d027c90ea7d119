#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"

#include "presentation/screens/trades/dialogs/add_trade_dialog.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"

namespace vp {

void showAddTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                        state::ProviderContainer& container, DialogDone onClosed) {
  showAddTradeDialogFor(context, container, columns, std::move(onClosed));
}

void showAddColumnDialog(QWidget* context, state::ProviderContainer&, std::optional<int64_t>, DialogDone onClosed) {
  showPlaceholderDialog(context, QStringLiteral("Add Column"), std::move(onClosed));
}

void showDropdownOptionsDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer&,
                               DialogDone onClosed) {
  showPlaceholderDialog(context, QString::fromStdString(column.displayName), std::move(onClosed));
}

void showAutoComputeSettingsDialog(const db::TemplateColumn& column, QWidget* context, DialogDone onClosed) {
  showPlaceholderDialog(context, QString::fromStdString(column.displayName), std::move(onClosed));
}

void showAutoComputeInfoDialog(QWidget* context, bool, bool, bool, bool, bool, DialogDone onClosed) {
  showPlaceholderDialog(context, QStringLiteral("Auto-calculated column"), std::move(onClosed));
}

void showNetRiskResultInfoDialog(QWidget* context, bool, bool, bool, bool, bool, DialogDone onClosed) {
  showPlaceholderDialog(context, QStringLiteral("Net R"), std::move(onClosed));
}

}  // namespace vp
