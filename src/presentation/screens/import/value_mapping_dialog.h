#pragma once
// "Value Mapping: <column>": the current sheet's cell values of a choice column that match
// no option, each mapped onto an option or kept, rewritten into the trades in one go.
#include <QList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class FormDropdownField;
class PrimaryButton;
class ValueMappingRow;

class ValueMappingDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and must outlive the dialog.
  ValueMappingDialog(state::ProviderContainer& container, db::TemplateColumn column, DialogClose close,
                     QWidget* parent = nullptr);

  bool loading() const { return _loading; }
  const std::vector<std::string>& unmatchedValues() const { return _unmatchedValues; }
  const std::map<std::string, std::optional<std::string>>& mapping() const { return _mapping; }
  int mappedValueCount() const;
  int affectedTradeCount() const;

  // The field of the unmatched value at `row`, after scrolling it into view: only the rows
  // in view have widgets, so ten thousand values open as fast as ten. Null out of range.
  FormDropdownField* field(int row);
  // How many rows have widgets now.
  int builtRowCount() const { return int(_rows.size()); }
  // Absent (null) while loading and when nothing is unmatched.
  PrimaryButton* applyButton() const { return _applyButton; }
  QLabel* messageLabel() const { return _message; }
  QLabel* previewLabel() const { return _preview; }

  void setMapping(const std::string& value, std::optional<std::string> option);
  void applyMapping();

 private:
  void _loadData();
  void _showValues();
  void _refreshPreview();
  void _relayout();
  void _placeRows();
  void _bind(ValueMappingRow* row, int index);
  std::map<std::string, std::string> _chosen() const;

  state::ProviderContainer& _container;
  db::TemplateColumn _column;
  DialogClose _close;
  std::vector<std::string> _options;

  bool _loading = true;
  bool _applying = false;
  std::vector<db::Trade> _trades;
  std::vector<std::string> _unmatchedValues;
  std::map<std::string, std::optional<std::string>> _mapping;

  QVBoxLayout* _content = nullptr;
  QLabel* _message = nullptr;
  QLabel* _preview = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _rowsHost = nullptr;
  int _rowHeight = 0;
  std::map<int, ValueMappingRow*> _rows;  // list index -> the row showing it
  std::vector<ValueMappingRow*> _spare;
  PrimaryButton* _applyButton = nullptr;
  QWidget* _actions = nullptr;
};

void showValueMappingDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container);

}  // namespace vp
