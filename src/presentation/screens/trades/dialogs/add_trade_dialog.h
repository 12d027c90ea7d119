#pragma once
// "Add Trade": one row per template column with an editor chosen by its semantic and data
// type, plus the trade context, a screenshot and a comment. Derived values fill empty
// fields while the user types; "Add" writes the trade and its outbox entry together and
// then stores the screenshot and the comment in the background.
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/compute/add_trade_form.h"
#include "domain/models/setup_conditions.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class FormDropdownField;
class PrimaryButton;
class AddTradeScreenshot;

// A rounded chip: the accent fill when selected, a light highlight under the mouse.
class AddTradeChip : public KitControl {
  Q_OBJECT
 public:
  AddTradeChip(QString text, std::function<void()> onTap, QWidget* parent);
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QString text() const { return _text; }
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _text; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  bool arrowKeysSelect() const override { return true; }
  double focusRingRadius() const override { return 14; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  std::function<void()> _onTap;
  bool _selected = false;
};

// The closed face of a picker: its value text and an icon; a tap opens the picker.
class AddTradeTrigger : public KitControl {
  Q_OBJECT
 public:
  enum class Icon { calendar, clock, timer };
  AddTradeTrigger(Icon icon, std::function<void()> onTap, QWidget* parent);
  void setText(QString text);
  QString text() const { return _text; }
  QString accessibleLabel() const override { return _text; }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
  std::function<void()> _onTap;
  QString _text;
};

class AddTradeDialog : public dialog_parts::FittedDialogSurface {
  Q_OBJECT
 public:
  enum class Editor { holdingTime, singleSelect, multiSelect, conditions, date, time, dateTime, yesNo, number, text };
  enum class TriState { yes, no, clear };

  // The first matching rule of the column's semantic and data type.
  static Editor editorFor(const db::TemplateColumn& column);
  // The sixteen codes the ASSET selector lists first.
  static const std::vector<std::string>& assetCodes();

  // `container` is the opener's and must outlive the dialog and any "Add" it started.
  AddTradeDialog(state::ProviderContainer& container, std::vector<db::TemplateColumn> columns, DialogClose close,
                 QWidget* parent = nullptr);
  ~AddTradeDialog() override;

  // What tests and the grabbed screens look at.
  QLabel* rowLabel(const std::string& columnId) const;
  QWidget* editorWidget(const std::string& columnId) const;
  QLineEdit* textField(const std::string& columnId) const;
  FormDropdownField* dropdown(const std::string& columnId) const;
  AddTradeTrigger* trigger(const std::string& columnId) const;
  AddTradeChip* yesNoChip(const std::string& columnId, TriState which) const;
  AddTradeChip* contextChip(db::TradeContext context) const;
  QWidget* screenshotBox() const;
  QWidget* screenshotRemoveBadge() const;
  QPlainTextEdit* commentField() const;
  PrimaryButton* addButton() const { return _addButton; }
  QWidget* closeButton() const { return _closeButton; }
  QStringList rowLabels() const;
  const std::map<std::string, AddTradeValue>& values() const { return _values; }
  db::TradeContext tradeContext() const { return _tradeContext; }
  const std::optional<std::string>& screenshot() const { return _screenshot; }
  bool submitting() const { return _submitting; }

  // "Add": does nothing without a current sheet or while an insert runs.
  void submit();

 private:
  struct Row {
    db::TemplateColumn column;
    Editor editor = Editor::text;
    QLabel* label = nullptr;
    QWidget* widget = nullptr;
    QLineEdit* edit = nullptr;
    FormDropdownField* dropdown = nullptr;
    AddTradeTrigger* trigger = nullptr;
    std::vector<AddTradeChip*> chips;  // yes, no, clear
    QWidget* preview = nullptr;        // multi-select tag preview while shown
  };

  QWidget* _buildField(Row& row);
  QString _displayName(const db::TemplateColumn& column) const;
  QWidget* _buildContextChips();
  QWidget* _buildScreenshot();
  QWidget* _buildComment();
  void _refreshRow(Row& row);
  void _refreshOptionRows();
  std::vector<std::string> _options(const Row& row) const;
  std::vector<std::string> _setupIdentifiers() const;
  std::optional<SetupConditions> _chosenSetupConditions() const;
  std::vector<std::string> _conditionOptions() const;
  std::map<std::string, std::string> _conditionColors() const;
  void _openTrigger(Row& row);
  void _openCustomEntry(Row& row);
  void _pickScreenshot();
  void _setScreenshot(std::optional<std::string> path);
  void _recomputeAutoFields();
  AddTradeFormState _formState() const;
  void _setSubmitting(bool submitting);
  void _refit() override;
  Row* _row(const std::string& columnId);
  const Row* _row(const std::string& columnId) const;

  state::ProviderContainer& _container;  // not owned
  DialogClose _close;
  std::vector<Row> _rows;
  std::vector<AddTradeFormColumn> _formColumns;
  std::map<std::string, QLineEdit*> _controllers;
  std::map<std::string, AddTradeValue> _values;
  db::TradeContext _tradeContext = db::TradeContext::live;
  std::optional<std::string> _screenshot;
  bool _recomputing = false;
  bool _submitting = false;
  state::Subscription _setupsSub;

  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  std::vector<AddTradeChip*> _contextChips;
  AddTradeScreenshot* _screenshotBox = nullptr;
  QLabel* _screenshotLabel = nullptr;
  QPlainTextEdit* _comment = nullptr;
  PrimaryButton* _addButton = nullptr;
  QWidget* _closeButton = nullptr;
};

// Opens the dialog over a blurred barrier; `onClosed` runs when it closes, however.
QWidget* showAddTradeDialogFor(QWidget* context, state::ProviderContainer& container,
                               std::vector<db::TemplateColumn> columns, std::function<void()> onClosed = {});

}  // namespace vp
