#pragma once
// The row of controls above the trades grid: the sheet selector, add trade, quick add,
// add column, column visibility, the filter panel toggle, undo, redo, import and export,
// and at the right end the filter menu button.
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "presentation/widgets/app_menu.h"
#include "services/export/export_outcome.h"
#include "state/container/provider_container.h"

class QHBoxLayout;

namespace vp {

class FilterIconButton;
class FilterPopupButton;
class KitControl;
class ToolbarIconButton;

// Inserts an empty manual trade into the current sheet together with its "create" outbox
// entry, in one transaction, and focuses its first cell of `columns`. Returns the new id;
// none without a live current sheet. Errors reach the caller with nothing written.
std::optional<std::string> addEmptyTrade(state::ProviderContainer& container,
                                         const std::vector<db::TemplateColumn>& columns);

// The broker type the current sheet imports from: its own, else its connection's while
// that connection is in the loaded list.
std::optional<std::string> currentSheetImportBrokerType(state::ProviderContainer& container);
// The import menu for that broker type.
QList<AppMenuItem> importMenuItems(const std::optional<std::string>& brokerType);

// Where the import menu's choices lead; tests record them.
struct ToolbarImportActions {
  std::function<void(const std::string& label, const std::string& brokerType, QWidget* context,
                     const std::string& sheetId, state::ProviderContainer&)>
      brokerFile;
  std::function<void(QWidget* context, state::ProviderContainer&)> tradesCsv;
  std::function<void(QWidget* context, state::ProviderContainer&)> ordersCsv;
  std::function<void(QWidget* context, state::ProviderContainer&)> templates;
};
ToolbarImportActions defaultToolbarImportActions();

class TradesToolbar : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the toolbar.
  explicit TradesToolbar(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~TradesToolbar() override;

  // The first slot (the sheet selector); the toolbar takes ownership.
  void setSheetSelector(QWidget* selector);
  // The shown, applicable columns in grid order; the toolbar follows the template's
  // columns by itself until this is called.
  void setColumns(std::vector<db::TemplateColumn> columns);
  const std::vector<db::TemplateColumn>& columns() const { return _liveColumns(); }
  void setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog) { _saveDialog = std::move(dialog); }
  void setImportActions(ToolbarImportActions actions) { _imports = std::move(actions); }

  KitControl* addTradeButton() const { return _addTrade; }
  ToolbarIconButton* quickAddButton() const { return _quickAdd; }
  ToolbarIconButton* addColumnButton() const { return _addColumn; }
  ToolbarIconButton* visibilityButton() const { return _visibility; }
  FilterIconButton* filterIconButton() const { return _filterIcon; }
  ToolbarIconButton* undoButton() const { return _undo; }
  ToolbarIconButton* redoButton() const { return _redo; }
  ToolbarIconButton* importButton() const { return _import; }
  ToolbarIconButton* exportButton() const { return _export; }
  FilterPopupButton* filterPopupButton() const { return _filterPopup; }
  // The left part's controls in order (after the sheet selector).
  QList<QWidget*> controls() const;

  void quickAdd();
  void openImportMenu();
  void exportCsv();
  // The last export's outcome, for tests.
  const std::optional<ExportOutcome>& lastExportOutcome() const { return _lastExport; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onUndoState();
  void _onImportChoice(const QVariant& value);
  const std::vector<db::TemplateColumn>& _liveColumns() const;

  state::ProviderContainer& _container;
  std::vector<db::TemplateColumn> _columns;
  bool _columnsGiven = false;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  ToolbarImportActions _imports;
  std::optional<ExportOutcome> _lastExport;
  QHBoxLayout* _strip = nullptr;
  QWidget* _selector = nullptr;
  KitControl* _addTrade = nullptr;
  ToolbarIconButton* _quickAdd = nullptr;
  ToolbarIconButton* _addColumn = nullptr;
  ToolbarIconButton* _visibility = nullptr;
  FilterIconButton* _filterIcon = nullptr;
  ToolbarIconButton* _undo = nullptr;
  ToolbarIconButton* _redo = nullptr;
  ToolbarIconButton* _import = nullptr;
  ToolbarIconButton* _export = nullptr;
  FilterPopupButton* _filterPopup = nullptr;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
