#pragma once
// "Import Templates": the user's saved column mappings, each renamed, deleted or used to
// start an import that goes straight from the file to the progress dialog.
#include <QList>
#include <QWidget>

#include <vector>

#include "data/database/tables/csv_import_templates.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class AppIconButton;

// "12 columns · CSV · Updated Mar 5, 2024" (stored seconds); English whatever the locale.
QString importTemplateSubtitle(const db::CsvImportTemplate& row);

class UserTemplateRow : public QWidget {
  Q_OBJECT
 public:
  UserTemplateRow(const db::CsvImportTemplate& row, std::function<void()> onApply, std::function<void()> onRename,
                  std::function<void()> onDelete, QWidget* parent = nullptr);
  const std::string& templateId() const { return _id; }
  QLabel* nameLabel() const { return _name; }
  QLabel* subtitleLabel() const { return _subtitle; }
  AppIconButton* renameButton() const { return _rename; }
  AppIconButton* deleteButton() const { return _delete; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::string _id;
  std::function<void()> _onApply;
  QLabel* _name = nullptr;
  QLabel* _subtitle = nullptr;
  AppIconButton* _rename = nullptr;
  AppIconButton* _delete = nullptr;
};

class ImportTemplatesPickerDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  ImportTemplatesPickerDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr);

  QList<UserTemplateRow*> rows() const { return _rows; }
  QLabel* emptyLabel() const { return _empty; }

  void applyTemplate(const db::CsvImportTemplate& row);
  void renameTemplate(const db::CsvImportTemplate& row);
  void deleteTemplate(const db::CsvImportTemplate& row);

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  DialogClose _close;
  state::Subscription _sub;
  QVBoxLayout* _list = nullptr;
  QLabel* _empty = nullptr;
  QList<UserTemplateRow*> _rows;
};

// Runs a saved template against a picked file: read, decode and parse off the UI thread
// (with the wizard's time-out), fit the mappings to the file's headers, set the template's
// reading options, then the progress dialog. Returns at once; failures show their snack
// bar on `window`.
void runTemplateImportFromPath(QWidget* window, state::ProviderContainer& container, const db::CsvImportTemplate& row,
                               const std::string& path);

void openImportTemplatesPickerDialog(QWidget* context, state::ProviderContainer& container);

}  // namespace vp
