#pragma once
// Openers of the trade detail's dialogs and its screenshot preview. Until the trade detail
// lands each is a titled placeholder; the callbacks run when a dialog closes.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"

namespace vp {

enum class FillsDialogMode { view, split };

// Its barrier ignores taps outside.
void showFillsDialog(QWidget* context, FillsDialogMode mode, const db::Trade& trade, std::function<void()> onClosed = {});
void showShareTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                          state::ProviderContainer& container, const db::Trade& trade,
                          std::function<void()> onClosed = {});
void showTradeImagesPanel(QWidget* context, state::ProviderContainer& container, const std::string& tradeId,
                          std::function<void()> onClosed = {});

// The preview of one trade's screenshots.
class TradeScreenshotPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TradeScreenshotPreviewPanel(std::string tradeId, QWidget* parent = nullptr);
  const std::string& tradeId() const { return _tradeId; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string _tradeId;
};

}  // namespace vp
