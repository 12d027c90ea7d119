#pragma once
// Openers of the trade detail's dialogs and its screenshot preview (the fills dialog is in
// widgets/fills_dialog.h). Until the rest lands each is a titled placeholder; the callbacks
// run when a dialog closes.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "presentation/screens/trades/widgets/trade_images_panel.h"
#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"
#include "state/container/provider_container.h"

namespace vp {

void showShareTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                          state::ProviderContainer& container, const db::Trade& trade,
                          std::function<void()> onClosed = {});


}  // namespace vp
