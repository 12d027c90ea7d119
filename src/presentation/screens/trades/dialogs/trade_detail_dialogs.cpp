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

void showTradeImagesPanel(QWidget* context, state::ProviderContainer&, const std::string&,
                          std::function<void()> onClosed) {
  showPlaceholderDialog(context, QStringLiteral("Screenshots"), std::move(onClosed), false);
}

TradeScreenshotPreviewPanel::TradeScreenshotPreviewPanel(std::string tradeId, QWidget* parent)
    : QWidget(parent), _tradeId(std::move(tradeId)) {
  setObjectName(QStringLiteral("vpScreenshotPreview"));
}

void TradeScreenshotPreviewPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Screenshots"));
}

}  // namespace vp
