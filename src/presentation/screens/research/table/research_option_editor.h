#pragma once
// "Edit Options: <column>": the options of a dropdown or multi-select question with their
// colours. Saving renames changed options in every entry of the study and stores the
// column's options, both in one transaction: a failure leaves entries and column as they
// were and keeps the dialog open.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "presentation/screens/research/table/research_table_model.h"
#include "presentation/widgets/blurred_dialog.h"

class QLineEdit;
class QVBoxLayout;

namespace vp::db {
class AppDatabase;
}

namespace vp::research {

class EditOptionsDialog : public QWidget {
  Q_OBJECT
 public:
  EditOptionsDialog(const db::TemplateColumn& column, std::string studyId, std::shared_ptr<db::AppDatabase> db,
                    std::function<void()> onSaved, DialogClose close, QWidget* parent = nullptr);

  QList<QLineEdit*> fields() const;
  QWidget* swatch(int row) const;
  QWidget* removeButton(int row) const;
  QWidget* addButton() const { return _add; }
  QWidget* saveButton() const { return _save; }
  const std::vector<std::string>& originalOptions() const { return _originalOptions; }
  const std::map<std::string, std::string>& colors() const { return _colors; }

  void addOption();
  void removeOption(int row);
  void showColorPicker(int row);
  // A picked colour ("" for none) for the row's option.
  void applyPickedColor(int row, const std::string& color);
  // True when stored.
  bool save();

 private:
  struct Row {
    QWidget* box;
    QWidget* swatch;
    QLineEdit* field;
    QWidget* remove;
  };
  void _addRow(const QString& text);
  void _refreshSwatches();
  std::string _rowText(int row) const;

  db::TemplateColumn _column;
  std::string _studyId;
  std::shared_ptr<db::AppDatabase> _db;
  std::function<void()> _onSaved;
  DialogClose _close;
  std::vector<std::string> _originalOptions;
  std::map<std::string, std::string> _colors;
  std::vector<Row> _rows;
  QVBoxLayout* _rowsLayout = nullptr;
  QWidget* _add = nullptr;
  QWidget* _save = nullptr;
};

// Writes a saved option edit: the renames in the study's entries and the column's options
// and colours, in one transaction; throws with nothing written on failure.
void storeOptionEdit(db::AppDatabase& db, const std::string& studyId, const std::string& columnId,
                     const OptionSave& save);

void showEditOptionsDialog(QWidget* context, const db::TemplateColumn& column, const std::string& studyId,
                           std::shared_ptr<db::AppDatabase> db, std::function<void()> onSaved);
// "Pick Color": no colour, then the twenty palette colours; `onPicked` gets the colour
// text, "" for none; a dismissed dialog calls nothing.
void showOptionColorPicker(QWidget* context, const std::string& current, std::function<void(std::string)> onPicked);
// "Rename Column" with the "Column Name" field; `onResult` gets the trimmed text on
// "Save" or Enter, none on "Cancel" or a dismissal.
void showResearchRenameDialog(QWidget* context, const QString& current,
                              std::function<void(std::optional<std::string>)> onResult);

}  // namespace vp::research
