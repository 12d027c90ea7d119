#pragma once
// The share-trade dialog: the card preview with its options, saved as a PNG, or as a
// verified card carrying a QR code of a verification URL the broker-sync server issues.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "presentation/screens/trades/widgets/share_trade_card.h"
#include "services/broker_adapters/trade_verification.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;

namespace vp {

class PrimaryButton;
class RoundCheckbox;

// Asks the server for a verification URL; `done` gets the URL or the error text.
using VerificationUrlIssuer =
    std::function<void(const std::string& tradeId, std::function<void(std::optional<QString> url, QString error)> done)>;

class BrokerSyncApi;
// The issuer that asks the broker-sync server; the answer's "url" must be a text.
VerificationUrlIssuer shareCardUrlIssuer(std::shared_ptr<BrokerSyncApi> api);

struct ShareTradeDialogInputs {
  db::Trade trade;
  std::vector<db::TemplateColumn> columns;
  std::vector<QString> screenshots;  // resolved files that exist, in the trade's order
  DateTimeFormatter formatter;
  QString displayName;
  QString sourceLine;
  bool rithmic = false;
  std::optional<std::string> currency;
  ShareValueContext values;
  TradeVerificationStatus status = TradeVerificationStatus::none;
};

class ShareTradeDialog : public QWidget {
  Q_OBJECT
 public:
  ShareTradeDialog(ShareTradeDialogInputs inputs, std::shared_ptr<SaveFileDialog> saveDialog,
                   VerificationUrlIssuer issuer, std::function<void()> close, QWidget* parent = nullptr);

  // The fill counts arrive later: the status follows them.
  void setVerificationStatus(TradeVerificationStatus status);

  TradeCardContent* card() const { return _card; }
  PrimaryButton* primaryButton() const { return _primary; }
  bool busy() const { return _busy; }
  QString chosenFormat() const { return _format; }
  std::optional<int> selectedScreenshot() const { return _selected; }
  bool cardSizeShown() const;
  bool rOptionShown() const;
  bool screenshotRowShown() const;
  bool historicalNoteShown() const;
  // The last failure message shown (empty when none).
  QString lastError() const { return _lastError; }

  void chooseFormat(const QString& key);
  void setShowR(bool on);
  void selectScreenshot(std::optional<int> index);
  void save();

 private:
  void _rebuildOptions();
  void _refreshCard();
  void _setBusy(bool busy);
  void _exportPng();
  void _saveVerified();
  QString _ticker() const;

  ShareTradeDialogInputs _in;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  VerificationUrlIssuer _issuer;
  std::function<void()> _close;
  std::optional<std::string> _heroColumn;
  bool _hasR = false;

  bool _busy = false;
  QString _format = QStringLiteral("1:1");
  bool _showR = true;
  std::optional<int> _selected;
  QString _verificationUrl;
  QString _lastError;

  QWidget* _options = nullptr;
  TradeCardContent* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _note = nullptr;
  PrimaryButton* _primary = nullptr;
};

// Opens the dialog for `trade` over `context`, reading its inputs from the container once.
void openShareTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                          state::ProviderContainer& container, const db::Trade& trade, std::function<void()> onClosed);

}  // namespace vp
