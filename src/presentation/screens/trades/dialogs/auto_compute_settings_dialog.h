#pragma once
// How one auto-computed column is worked out, which of its source columns the template
// has, which fee columns count towards net P&L and total fee, and binding a spare number
// column to a fee type that has none.
#include <QList>

#include <set>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vp {

class PrimaryButton;
class RoundCheckbox;

struct AutoComputeSettingsContent {
  QString title;
  QString description;
  std::vector<std::string> sources;
  bool feeList = false;
};
AutoComputeSettingsContent autoComputeSettingsContent(const std::optional<std::string>& semanticType);
// "Entry Price", "Commission", ...; any other type as its code.
QString labelForSemanticType(const std::string& type);

// One source type: its label and the column holding it, or "missing".
class SourceRow : public QWidget {
  Q_OBJECT
 public:
  SourceRow(const std::string& type, const db::TemplateColumn* column, QWidget* parent = nullptr);
  std::string type() const { return _type; }
  QString valueText() const;

 private:
  std::string _type;
  QLabel* _value = nullptr;
};

// One fee type: a check box and its column, or "Set column" when it has none.
class CommissionRow : public KitControl {
  Q_OBJECT
 public:
  CommissionRow(const std::string& type, const db::TemplateColumn* column, bool checked, std::function<void()> onTap,
                QWidget* parent = nullptr);
  std::string type() const { return _type; }
  bool hasColumn() const { return _hasColumn; }
  bool checked() const;
  QString valueText() const;
  RoundCheckbox* checkbox() const { return _checkbox; }

 protected:
  bool acceptsPointer() const override { return bool(_onTap); }
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  std::string _type;
  bool _hasColumn;
  std::function<void()> _onTap;
  RoundCheckbox* _checkbox = nullptr;
  QLabel* _value = nullptr;
};

class AutoComputeSettingsDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and must outlive the dialog.
  AutoComputeSettingsDialog(state::ProviderContainer& container, db::TemplateColumn column, DialogClose close,
                            QWidget* parent = nullptr);

  const std::set<std::string>& excluded() const { return _excluded; }
  QString titleText() const;
  QList<SourceRow*> sourceRows() const { return _sourceRows; }
  QList<CommissionRow*> commissionRows() const { return _commissionRows; }
  QLineEdit* searchField() const { return _search; }
  PrimaryButton* saveButton() const { return _saveButton; }

  void save();
  void bindColumnToCostSemantic(const std::string& feeType);

 private:
  void _rebuild();
  void _toggle(const std::string& feeType);
  void _applyBind(const db::TemplateColumn& column, const std::string& feeType);
  const db::TemplateColumn* _findColumn(const std::string& type) const;

  state::ProviderContainer& _container;  // not owned
  db::TemplateColumn _column;
  DialogClose _close;
  AutoComputeSettingsContent _content;
  std::set<std::string> _excluded;
  std::string _query;
  std::vector<db::TemplateColumn> _columns;
  state::Subscription _columnsSub;

  QLabel* _title = nullptr;
  QVBoxLayout* _sourceBox = nullptr;
  QVBoxLayout* _feeBox = nullptr;
  QLineEdit* _search = nullptr;
  QList<SourceRow*> _sourceRows;
  QList<CommissionRow*> _commissionRows;
  PrimaryButton* _saveButton = nullptr;
};

// "Which column holds "<label>"?": one row per candidate; closes with the picked column's
// id, or nothing.
class ColumnPickerPanel : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  ColumnPickerPanel(const QString& title, const std::vector<db::TemplateColumn>& columns, DialogClose close,
                    QWidget* parent = nullptr);
  QList<QWidget*> rows() const { return _rows; }

 private:
  QList<QWidget*> _rows;
};

}  // namespace vp
