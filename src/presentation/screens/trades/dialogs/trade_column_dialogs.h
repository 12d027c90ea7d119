#pragma once
// Openers of the trade and column dialogs. Until those dialogs land each opens a titled
// placeholder; the callbacks run when it closes.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>
#include <optional>

#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"

namespace vp {

using DialogDone = std::function<void()>;

// "Add Trade" with these columns in this order; `container` must outlive the dialog.
void showAddTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                        state::ProviderContainer& container, DialogDone onClosed = {});
void showAddColumnDialog(QWidget* context, state::ProviderContainer& container,
                         std::optional<int64_t> insertAtSortOrder = std::nullopt, DialogDone onClosed = {});
void showDropdownOptionsDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                               DialogDone onClosed = {});
void showAutoComputeSettingsDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                                   DialogDone onClosed = {});
void showAutoComputeInfoDialog(QWidget* context, bool hasPropRisk, bool hasStopTicksColumn, bool hasStopTicks,
                               bool hasTickerColumn, bool isUsFutures, DialogDone onClosed = {});
void showNetRiskResultInfoDialog(QWidget* context, bool hasStopInputs, bool hasPnlNetColumn, bool hasPnlNet,
                                 bool hasRiskColumn, bool hasNonZeroRisk, DialogDone onClosed = {});

}  // namespace vp
