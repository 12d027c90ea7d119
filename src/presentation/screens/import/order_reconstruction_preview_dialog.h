#pragma once
// The round trips rebuilt from an orders file: counts, totals, what could not be used,
// a fallback multiplier for unknown futures, and the commit into the target sheet.
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/orders/manual_order_importer.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class AppIconButton;
class PrimaryButton;
class SecondaryButton;
class ReconstructedTradesModel;

using OrderRows = std::shared_ptr<const std::vector<std::vector<std::string>>>;

// The statuses the preview skips, in the order the settings list them.
std::set<std::string> reconstructionIgnoredStatuses();
// The multiplier input's value: a finite number above 0, else none (the engine's 1).
std::optional<double> parseDefaultMultiplier(const QString& text);

// Banner texts.
QString unknownMultiplierText(const std::set<std::string>& symbols);
QString unknownSidesText(const std::set<std::string>& sides);
QString openPositionsText(int64_t count, const std::vector<std::string>& symbols);
QString parseErrorsText(int64_t invalidRows);
// Green above 0, red below, neutral at 0.
QColor reconstructedPnlColor(double value);

class OrderReconstructionPreviewDialog : public QWidget {
  Q_OBJECT
 public:
  OrderReconstructionPreviewDialog(state::ProviderContainer& container, QWidget* window, std::string sheetId,
                                   OrderRows rows, std::map<OrderField, int> mapping, OrderAssetClass assetClass,
                                   FillTimeParser parseFillTime, DialogClose close, QWidget* parent = nullptr);
  ~OrderReconstructionPreviewDialog() override;

  const ReconstructionResult& result() const { return _result; }
  std::optional<double> defaultMultiplier() const { return _defaultMultiplier; }
  const std::optional<std::string>& runError() const { return _runError; }
  bool importing() const { return _importing; }
  // True while a rerun after a multiplier edit is on its way.
  bool rerunPending() const { return _pendingGeneration != 0; }
  int64_t importedCount() const { return _importedCount; }
  int64_t errorCount() const { return _errorCount; }

  QLineEdit* multiplierInput() const { return _multiplier; }
  PrimaryButton* primaryButton() const { return _primary; }
  SecondaryButton* cancelButton() const { return _cancel; }
  QWidget* closeButton() const { return _closeButton; }
  QListView* tradesList() const { return _list; }
  // label -> value text, sub-line text and value colour, in order.
  struct Tile {
    QString label, value, subLine;
    QColor valueColor;
  };
  QList<Tile> tiles() const;
  // The texts of the banners shown, in order, each prefixed by its kind: "warning: ",
  // "info: " or "error: ".
  QStringList banners() const;
  QString primaryLabel() const;
  QString footerProgressText() const;
  QString footerErrorText() const;
  // The cells of row `row` of the trades list: symbol, side, qty, entry → exit, gross/net.
  QStringList tradeRow(int row) const;

  void onMultiplierChanged(const QString& text);
  void commitImport();

 private:
  void rerunNow();
  void rerunOnWorker();
  void rebuild();
  void rebuildFooter();
  void fail(const QString& message);

  state::ProviderContainer& _container;  // not owned
  QPointer<QWidget> _window;
  std::string _sheetId;
  OrderRows _rows;
  std::map<OrderField, int> _mapping;
  OrderAssetClass _assetClass;
  FillTimeParser _parseFillTime;
  DialogClose _close;

  ReconstructionResult _result;
  std::optional<double> _defaultMultiplier;
  std::optional<std::string> _runError;
  bool _importing = false;
  int64_t _importedCount = 0, _errorCount = 0;
  uint64_t _generation = 0;         // of the newest run asked for
  uint64_t _pendingGeneration = 0;  // of the worker run not yet back; 0 when none
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  QWidget* _closeButton = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QLineEdit* _multiplier = nullptr;  // lives in the unknown-multiplier banner; kept across rebuilds
  QWidget* _multiplierBox = nullptr;
  QListView* _list = nullptr;
  ReconstructedTradesModel* _model = nullptr;
  QWidget* _footer = nullptr;
  PrimaryButton* _primary = nullptr;
  SecondaryButton* _cancel = nullptr;
  QLabel* _progressText = nullptr;
  QLabel* _errorText = nullptr;
};

// Opens the dialog over a barrier that ignores clicks; `onClosed` runs once it closed.
void showOrderReconstructionPreviewDialog(QWidget* window, state::ProviderContainer& container, std::string sheetId,
                                          OrderRows rows, std::map<OrderField, int> mapping,
                                          OrderAssetClass assetClass, FillTimeParser parseFillTime,
                                          std::function<void()> onClosed = {});

}  // namespace vp
