/*
 * Passes a share request on to openShareTradeDialog with the arguments in the same order and
 * onClosed moved along, adding no check or state of its own.
 */
#include "presentation/screens/trades/dialogs/trade_detail_dialogs.h"

#include <QPainter>

#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/screens/trades/widgets/share_trade_dialog.h"
#include "presentation/theme/app_colors.h"

namespace vp {

void showShareTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                          state::ProviderContainer& container, const db::Trade& trade, std::function<void()> onClosed) {
  openShareTradeDialog(columns, context, container, trade, std::move(onClosed));
}


}  // namespace vp
