#pragma once
// The preview of a parsed CSV/TSV file: counts, the raw first rows, one mapping row per
// file column, the required fields and the import settings. In trades mode the primary
// button runs the import into the current sheet; in orders mode it hands the rows to the
// order reconstruction for the given sheet. The dialog owns no import logic: the preview,
// the mappings and the shared settings live in the import state and every change
// rebuilds it.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "presentation/screens/import/mapping_popup.h"
#include "data/database/tables/template_columns.h"
#include "presentation/widgets/blurred_dialog.h"
#include "services/import/mapping/mapping_suggestions.h"
#include "services/import/orders/manual_order_importer.h"
#include "services/import/orders/order_asset_class.h"
#include "services/import/reading/content_parser.h"
#include "services/import/wizard/column_mapping.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class BrokerImportTimezoneRow;
class GreenHoverDropdown;
class MappingRow;
class PrimaryButton;
class SecondaryButton;

// The required fields of a mode, in the order the dialog lists them: (semantic type, label).
const std::vector<std::pair<std::string, std::string>>& requiredImportFields(ImportMode mode);

// The asset-class labels an order field is limited to; empty for every class.
std::vector<std::string> orderFieldAssetClasses(OrderField field);
// The order field specs offered for `assetClass`, in list order (every one for mixed).
std::vector<OrderFieldSpec> offeredOrderFieldSpecs(OrderAssetClass assetClass);
// File column per order field; a later mapping to the same field wins.
std::map<OrderField, int> orderFieldColumns(const std::vector<ColumnMapping>& mappings);
// The initial mappings of an orders file: the suggested order field per header.
std::vector<ColumnMapping> initialOrderMappings(const std::vector<std::string>& headers);
// The raw preview's cell: at most 20 characters, then "...".
QString previewCellText(const std::string& cell);
// A preview row fitted to the header count: short rows padded with empty cells, long ones cut.
std::vector<std::string> fitPreviewRow(const std::vector<std::string>& row, size_t headerCount);
// The zone the import will use when the dialog has none picked: UTC for trades (the
// engine stores zone-less values as UTC), the user's display zone for orders.
std::string effectiveImportZone(ImportMode mode, const std::optional<std::string>& picked,
                                const std::string& displayZone);

class ImportPreviewDialog : public QWidget {
  Q_OBJECT
 public:
  // `window` (not owned) hosts the dialogs that follow; `close` closes this one.
  ImportPreviewDialog(state::ProviderContainer& container, QWidget* window, ImportMode mode,
                      std::optional<std::string> sheetId, DialogClose close, QWidget* parent = nullptr);
  ~ImportPreviewDialog() override;

  ImportMode mode() const { return _mode; }
  const std::optional<std::string>& sheetId() const { return _sheetId; }
  OrderAssetClass assetClass() const { return _assetClass; }
  const std::optional<std::string>& timeZone() const { return _timeZone; }
  const std::string& dateFormat() const { return _dateFormat; }
  const std::optional<std::string>& fallbackCurrency() const { return _currency; }

  std::vector<std::string> missingRequired() const;
  bool isReady() const { return missingRequired().empty(); }
  bool isLoading() const { return _loading; }
  QString titleText() const;
  QString countsText() const;
  QString primaryLabel() const;
  QString primaryTooltip() const;
  bool mixedWarningShown() const;
  bool autoMappedNoteShown() const;
  QString priceTipText() const;  // empty when none
  QString zoneRowText() const;
  QString dateFormatShown() const;
  QString currencyShown() const;
  QStringList previewHeaders() const;
  QStringList previewRow(int row) const;
  std::vector<MappingRow*> mappingRows() const;
  const std::vector<OrderFieldSpec>& offeredSpecs() const { return *_specs; }

  // A required chip's buttons (null when not shown). The add button opens the field's
  // mapping: the file's columns to map onto it, and an empty column for a field the file
  // lacks.
  QWidget* chipAddButton(const std::string& semanticType) const;
  // The open field mapping's panel, null when none is open; its entries are named
  // "vpFieldSource_<column index>" and "vpFieldEmpty".
  QWidget* fieldMappingPanel() const { return _fieldPopup.panel(); }
  QWidget* chipRemoveButton(const std::string& semanticType) const;
  bool chipSatisfied(const std::string& semanticType) const;

  PrimaryButton* primaryButton() const { return _primary; }
  SecondaryButton* cancelButton() const { return _cancel; }
  QWidget* closeButton() const { return _closeButton; }

  void setAssetClass(OrderAssetClass value);
  void setTimeZone(const std::string& zone);  // "auto" clears it
  void setDateFormat(const std::string& key);
  void setCurrency(std::optional<std::string> code);
  void openFieldMapping(const std::string& semanticType);
  // Maps the file column onto the required field (its template column, or one to create).
  void mapColumnToField(int sourceIndex, const std::string& semanticType);
  void addEmptyColumn(const std::string& semanticType);
  void removeEmptyColumn(const std::string& semanticType);
  void cancel();
  void closeKeepingCurrency();
  void startPrimary();

 private:
  void loadSettings();
  void initOrderMappings();
  void rebuild();
  QWidget* buildHeader();
  QWidget* buildSettings();
  QWidget* buildRequired();
  QWidget* buildRawPreview();
  QWidget* buildMappingArea();
  void startTradesImport();
  void startOrderReconstruction();
  const std::vector<db::TemplateColumn>& columns() const;

  state::ProviderContainer& _container;  // not owned
  QPointer<QWidget> _window;
  ImportMode _mode;
  std::optional<std::string> _sheetId;
  DialogClose _close;

  OrderAssetClass _assetClass = OrderAssetClass::stocksForexCrypto;
  std::optional<std::string> _timeZone;
  std::string _dateFormat = "month-first";
  std::optional<std::string> _currency;
  bool _orderMappingsDone = false;
  bool _loading = true;
  bool _closing = false;

  std::shared_ptr<const std::vector<db::TemplateColumn>> _columns;
  std::shared_ptr<const std::vector<db::FieldRegistryData>> _registry;
  std::shared_ptr<const std::vector<OrderFieldSpec>> _specs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::vector<state::Subscription> _subscriptions;
  bool _rebuildQueued = false;

  QVBoxLayout* _layout = nullptr;
  QWidget* _content = nullptr;
  QWidget* _closeButton = nullptr;
  PrimaryButton* _primary = nullptr;
  SecondaryButton* _cancel = nullptr;
  BrokerImportTimezoneRow* _zoneRow = nullptr;
  GreenHoverDropdown* _dateDropdown = nullptr;
  GreenHoverDropdown* _currencyDropdown = nullptr;
  QLabel* _mixedWarning = nullptr;
  QLabel* _autoNote = nullptr;
  QLabel* _priceTip = nullptr;
  QWidget* _rawPreview = nullptr;
  QWidget* _rowsHost = nullptr;
  MappingPopup _fieldPopup;
};

// Opens the dialog over `window`'s overlay with a barrier that ignores clicks.
// `onClosed` runs once it has closed. Null when the window has gone.
ImportPreviewDialog* showImportPreviewDialog(QWidget* window, state::ProviderContainer& container,
                                             ImportMode mode = ImportMode::trades,
                                             std::optional<std::string> sheetId = std::nullopt,
                                             std::function<void()> onClosed = {});

}  // namespace vp
