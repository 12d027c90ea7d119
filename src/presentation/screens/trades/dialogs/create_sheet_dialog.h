#pragma once
// "New Sheet": a sheet's name, where its columns come from and its default currency.
// "Create" writes everything in one transaction on a worker and closes the dialog with
// the new sheet's id; a failure keeps the dialog open as it was.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "services/sheets/sheet_creation_service.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp::state {
class ProviderContainer;
}

namespace vp {

class FormDropdownField;
class PrimaryButton;
class SheetModeCard;
class ChipFlow;

// What the opener hands over beside its state reference.
struct CreateSheetDialogOptions {
  std::optional<std::string> brokerType;          // set: a broker sheet of this type
  std::optional<std::string> brokerConnectionId;  // stored on a broker sheet
  bool hideCurrency = false;                      // the currency found at start is used
};

class CreateSheetDialog : public dialog_parts::FittedDialogSurface {
  Q_OBJECT
 public:
  // The six listed codes, in menu order.
  static const std::vector<std::string>& listedCurrencies();
  static constexpr const char* kCustomValue = "__custom__";

  // `container` is the opener's and must outlive the dialog and any "Create" it started.
  CreateSheetDialog(state::ProviderContainer& container, CreateSheetDialogOptions options, DialogClose close,
                    QWidget* parent = nullptr);

  SheetCreationMode mode() const { return _mode; }
  QString currency() const { return _currency; }
  bool customMode() const { return _customMode; }
  bool creating() const { return _creating; }
  std::optional<std::string> selectedTemplateId() const { return _selectedTemplateId; }
  const std::vector<db::TemplateColumn>& previewColumns() const { return _previewColumns; }

  QLineEdit* nameField() const { return _nameField; }
  QLineEdit* customCodeField() const { return _customField; }
  FormDropdownField* currencyField() const { return _currencyField; }
  FormDropdownField* templateField() const { return _templateField; }
  QLabel* noTemplatesLabel() const { return _noTemplates; }
  PrimaryButton* createButton() const { return _createButton; }
  QWidget* modeCard(SheetCreationMode mode) const;

 protected:
  bool event(QEvent* event) override;

 private:
  void _loadTemplates();
  void _loadColumnsForTemplate(const std::string& templateId);
  void _create();
  void _finishCreate(std::optional<CreatedSheet> created, const QString& error);
  SheetModeCard* _buildModeOption(const QString& description, DialogIcon icon, const QString& title,
                                  SheetCreationMode mode);
  void _chooseMode(SheetCreationMode mode);
  void _chooseCurrency(const QString& value);
  void _customCodeEdited(const QString& text);
  void _refreshTemplateSection();
  void _refreshCurrencySection();
  void _setCreating(bool creating);
  void _refit() override;

  state::ProviderContainer& _container;  // not owned
  CreateSheetDialogOptions _options;
  DialogClose _close;

  SheetCreationMode _mode = SheetCreationMode::defaultColumns;
  std::optional<std::string> _selectedTemplateId;
  std::vector<db::TableTemplate> _templates;
  std::vector<db::TemplateColumn> _previewColumns;
  bool _creating = false;
  QString _currency = QStringLiteral("USD");
  bool _customMode = false;
  bool _refitting = false;

  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QLineEdit* _nameField = nullptr;
  QList<SheetModeCard*> _cards;
  QWidget* _templateSection = nullptr;
  QLabel* _noTemplates = nullptr;
  FormDropdownField* _templateField = nullptr;
  QWidget* _previewGap = nullptr;
  ChipFlow* _preview = nullptr;
  FormDropdownField* _currencyField = nullptr;
  QWidget* _customRow = nullptr;
  QLineEdit* _customField = nullptr;
  PrimaryButton* _createButton = nullptr;
};

// Opens the dialog over a blurred barrier. `onResult` gets the new sheet's id, or none
// after "Cancel" or a tap outside.
QWidget* showCreateSheetDialog(QWidget* context, state::ProviderContainer& container,
                               CreateSheetDialogOptions options,
                               std::function<void(std::optional<std::string>)> onResult);

}  // namespace vp
