#pragma once
// Keeps the preview dialog's column mapping as a named import template: the chip, the
// name dialog, the name-in-use question and the numbered names of "Keep both".
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/csv_import_templates.h"
#include "presentation/widgets/blurred_dialog.h"
#include "services/import/reading/content_parser.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;

namespace vp {

class PrimaryButton;
class SecondaryButton;

enum class DupChoice { cancel, keepBoth, overwrite };

constexpr int kTemplateNameMaxLength = 50;
// The field takes one more, so "Name too long" can show.
constexpr int kTemplateNameFieldLength = kTemplateNameMaxLength + 1;

// "name (2)" ... "name (999)": the first whose lower-case form no template has, else
// "name (copy)" unchecked.
std::string nextSuffixedName(const std::string& name, const std::vector<db::CsvImportTemplate>& templates);
// Counted in characters after trimming.
bool isTemplateNameTooLong(const QString& text);
bool isValidTemplateName(const QString& text);
// The first template whose name equals `name` without regard to case; null when none.
const db::CsvImportTemplate* findTemplateNameClash(const std::string& name,
                                                   const std::vector<db::CsvImportTemplate>& templates);

class NameTemplateDialog : public QWidget {
  Q_OBJECT
 public:
  // `close` gets the trimmed name, or none for "Cancel".
  explicit NameTemplateDialog(DialogClose close, QWidget* parent = nullptr);
  QLineEdit* field() const { return _field; }
  PrimaryButton* saveButton() const { return _save; }
  SecondaryButton* cancelButton() const { return _cancel; }
  QLabel* tooLongLabel() const { return _tooLong; }

 private:
  void refresh();
  void confirm();
  DialogClose _close;
  QLineEdit* _field;
  QLabel* _tooLong;
  PrimaryButton* _save;
  SecondaryButton* _cancel;
};

// "Name in use" over a barrier a click dismisses (counted as cancel).
void askDuplicateTemplateName(QWidget* window, const QString& storedName, std::function<void(DupChoice)> onChoice);

class SaveAsTemplateChip : public QWidget {
  Q_OBJECT
 public:
  SaveAsTemplateChip(state::ProviderContainer& container, std::shared_ptr<const ImportPreview> preview,
                     QWidget* parent = nullptr);
  std::optional<QString> savedName() const { return _savedName; }
  // The tap: opens the name dialog unless a template was saved already.
  void openNameDialog();
  // Saves under `name` as the name dialog's "Save" does, the clash question included.
  void persist(const QString& name);

  QSize sizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void write(const std::string& finalName, const std::optional<std::string>& overwriteId);

  state::ProviderContainer& _container;  // not owned
  std::shared_ptr<const ImportPreview> _preview;
  std::optional<QString> _savedName;
};

}  // namespace vp
