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
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/widgets/blurred_dialog.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class FormDropdownField;
class PrimaryButton;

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

  // The field of each unmatched value, in list order.
  FormDropdownField* field(int row) const { return _fields.value(row); }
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
  QList<FormDropdownField*> _fields;
  PrimaryButton* _applyButton = nullptr;
  QWidget* _actions = nullptr;
};

void showValueMappingDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container);

}  // namespace vp
