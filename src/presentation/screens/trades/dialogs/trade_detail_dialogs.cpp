#include "presentation/screens/trades/dialogs/trade_detail_dialogs.h"

#include <QPainter>

#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/theme/app_colors.h"

namespace vp {

void showShareTradeDialog(const std::vector<db::TemplateColumn>&, QWidget* context, state::ProviderContainer&,
                          const db::Trade&, std::function<void()> onClosed) {
  showPlaceholderDialog(context, QStringLiteral("Share Trade"), std::move(onClosed));
}


}  // namespace vp
