#pragma once
// The row menu that a row number opens: the per-trade actions of the grid.
#include <QList>
#include <QPoint>
#include <QWidget>

#include <vector>

#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"
#include "presentation/widgets/app_menu.h"
#include "state/container/provider_container.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_selection.h"

namespace vp {

// At least two fills, at least one BUY and one SELL, three or more of them together.
bool splitAllowed(const std::vector<db::TradeFill>& fills);
QList<AppMenuItem> buildRowMenuItems(const db::Trade& trade, const std::vector<db::TradeFill>& fills);

// Selects the row, reads its fills, opens the menu at `globalPos` and runs the choice while
// `origin` is still shown. Failures are logged and shown as a red snack bar.
void showRowContextMenu(QWidget* origin, state::ProviderContainer& container, const state::TradePtr& trade,
                        QPoint globalPos, const state::ColumnList& shownColumns);

// The row actions, also reachable without the menu.
void deleteTradeRow(state::ProviderContainer& container, const db::Trade& trade);
void hideTradeRow(state::ProviderContainer& container, const std::string& tradeId);
// Asks first; on yes restores the original data and queues the trade.
void confirmResetToOriginal(QWidget* origin, state::ProviderContainer& container, const db::Trade& trade);

}  // namespace vp
