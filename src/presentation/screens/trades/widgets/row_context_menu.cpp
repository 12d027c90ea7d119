/*
 * Builds the row menu and carries out its choices against the database and the table's view state.
 * showRowContextMenu() selects the row, loads its fills for buildRowMenuItems(), and matches the
 * picked string id in its callback to run the action. The menu and the reset dialog answer later,
 * so their callbacks hold a QPointer to the origin widget and do nothing once it is gone. A
 * std::exception thrown there ends in reportFailure().
 */
#include "presentation/screens/trades/widgets/row_context_menu.h"

#include <QPointer>

#include "data/database/app_database.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/trades/dialogs/trade_detail_dialogs.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/screens/trades/widgets/fills_dialog.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/push_scope_helper.h"
#include "state/providers/database_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

namespace {

// Logs first, so that the failure is recorded even when `origin` is null and no snack bar can be
// shown.
void reportFailure(QWidget* origin, const char* what, const std::exception& e) {
  debugLog("Trades", std::string(what) + " failed: " + e.what());
  if (origin) showSnackBar(origin, QString::fromStdString(e.what()), SnackKind::failure);
}

}  // namespace

// Sides are compared in upper case, and a fill with another side counts towards neither. One BUY
// and one SELL give 2 and are refused; two BUYs and one SELL give 3 and pass; three BUYs fail for
// want of a SELL.
bool splitAllowed(const std::vector<db::TradeFill>& fills) {
  int buys = 0, sells = 0;
  for (const auto& f : fills) {
    const std::string side = toUpperUtf8(f.side);
    if (side == "BUY") ++buys;
    if (side == "SELL") ++sells;
  }
  return fills.size() >= 2 && buys >= 1 && sells >= 1 && buys + sells >= 3;
}

// The ids here must match the strings compared in showRowContextMenu(); an id without a branch
// there does nothing when picked.
QList<AppMenuItem> buildRowMenuItems(const db::Trade& trade, const std::vector<db::TradeFill>& fills) {
  QList<AppMenuItem> items;
  // `rare` is dereferenced only for an edited trade, and the entry needs stored original data to
  // go back to.
  if (trade.isEdited && trade.rare->originalData) {
    items.append(AppMenuItem(QStringLiteral("reset"), QStringLiteral("Reset to Original")));
    items.append(AppMenuItem::divider());
  }
  items.append(AppMenuItem(QStringLiteral("fills"), QStringLiteral("Fills")));
  items.append(AppMenuItem(QStringLiteral("split"), QStringLiteral("Split trade\u2026"), Glyph::none, splitAllowed(fills)));
  items.append(AppMenuItem(QStringLiteral("merge"), QStringLiteral("Merge into this trade\u2026")));
  items.append(AppMenuItem::divider());
  items.append(AppMenuItem(QStringLiteral("share_trade"), QStringLiteral("Share Trade")));
  items.append(AppMenuItem::divider());
  items.append(AppMenuItem(QStringLiteral("hide"), QStringLiteral("Hide Row")));
  if (trade.source != "api_sync")
    items.append(AppMenuItem(QStringLiteral("delete"), QStringLiteral("Delete Row"), Glyph::none, true, true));
  return items;
}

// Clears the focused and the editing cell after the delete, so neither can go on pointing into the
// deleted row. If the delete throws, both stay as they were.
void deleteTradeRow(state::ProviderContainer& container, const db::Trade& trade) {
  auto db = container.read(state::databaseProvider);
  state::deleteRowWithUndo(*db, container.notifier(state::undoRedoProvider), trade);
  container.notifier(state::focusedCellProvider).set(std::nullopt);
  container.notifier(state::editingCellProvider).set(std::nullopt);
}

// Works on a copy of the hidden ids and stores it back through the notifier; the trade's database
// row is not touched.
void hideTradeRow(state::ProviderContainer& container, const std::string& tradeId) {
  auto hidden = container.read(state::hiddenTradeIdsProvider);
  hidden.insert(tradeId);
  container.notifier(state::hiddenTradeIdsProvider).set(std::move(hidden));
}

// The ids are copied because `trade` is a reference that may be gone when the dialog is answered.
// The container is kept as a plain pointer, so it must outlive the dialog.
void confirmResetToOriginal(QWidget* origin, state::ProviderContainer& container, const db::Trade& trade) {
  QPointer<QWidget> guard(origin);
  const std::string tradeId = trade.id;
  const std::string userId = trade.userId;
  state::ProviderContainer* c = &container;
  showBlurredDialog(
      origin,
      [](const DialogClose& close) {
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        auto* reset = new PrimaryButton(QStringLiteral("Reset"), [close] { close(QVariant(true)); });
        return buildTradesDialogBox(QStringLiteral("Reset to Original"),
                                    QStringLiteral("This will undo all changes you made to this trade and restore "
                                                   "the original imported data. Continue?"),
                                    {cancel, reset});
      },
      [guard, c, tradeId, userId](std::optional<QVariant> answer) {
        if (!guard || !answer || !answer->toBool()) return;
        try {
          auto db = c->read(state::databaseProvider);
          // Restored before it is queued: if the restore throws, no update is queued for the
          // trade.
          db->tradesDao().resetToOriginal(tradeId);
          PushScopeHelper::enqueueWithNamespace(*db, tradeId, userId, "update");
        } catch (const std::exception& e) {
          reportFailure(guard, "reset to original", e);
        }
      });
}

void showRowContextMenu(QWidget* origin, state::ProviderContainer& container, const state::TradePtr& trade,
                        QPoint globalPos, const state::ColumnList& shownColumns) {
  container.notifier(state::selectedRowProvider).set(trade->id);
  container.notifier(state::focusedCellProvider).set(std::nullopt);
  container.notifier(state::editingCellProvider).set(std::nullopt);
  std::vector<db::TradeFill> fills;
  // The fills are read up front because the state of the split entry depends on them; on failure
  // the menu does not open, though the row stays selected.
  try {
    fills = container.read(state::databaseProvider)->tradeFillsDao().getFillsForTrade(trade->id);
  } catch (const std::exception& e) {
    reportFailure(origin, "reading fills", e);
    return;
  }
  QPointer<QWidget> guard(origin);
  state::ProviderContainer* c = &container;
  showAppMenu(globalPos, origin, buildRowMenuItems(*trade, fills),
              [guard, c, trade, shownColumns](std::optional<QVariant> choice) {
                if (!guard || !choice) return;
                const QString value = choice->toString();
                try {
                  if (value == QLatin1String("delete")) {
                    deleteTradeRow(*c, *trade);
                  } else if (value == QLatin1String("hide")) {
                    hideTradeRow(*c, trade->id);
                  } else if (value == QLatin1String("reset")) {
                    confirmResetToOriginal(guard, *c, *trade);
                  } else if (value == QLatin1String("fills")) {
                    showFillsDialog(guard, *c, FillsDialogMode::view, *trade);
                  } else if (value == QLatin1String("split")) {
                    showFillsDialog(guard, *c, FillsDialogMode::split, *trade);
                  } else if (value == QLatin1String("merge")) {
                    // Starts a merge by clearing the children chosen earlier before the new anchor
                    // is set, so that the anchor does not meet a selection left from another
                    // merge.
                    c->notifier(state::mergeSelectedChildrenIdsProvider).set({});
                    c->notifier(state::mergeAnchorIdProvider).set(trade->id);
                  } else if (value == QLatin1String("share_trade")) {
                    showShareTradeDialog(shownColumns, guard, *c, *trade);
                  }
                } catch (const std::exception& e) {
                  reportFailure(guard, "row action", e);
                }
              });
}

}  // namespace vp
