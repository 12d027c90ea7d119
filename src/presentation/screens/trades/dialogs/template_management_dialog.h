#pragma once
// "Manage Templates": the user's templates with their column counts and the sheets that
// use them; new, rename, duplicate, delete, and a jump to a sheet of a template to edit
// its columns there.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "services/sheets/sheet_creation_service.h"

class QLabel;
class QVBoxLayout;

namespace vp::state {
class ProviderContainer;
}

namespace vp {

class AppIconButton;
class PrimaryButton;
class TwoLineLabel;

// One template's row: name, usage line and its four buttons.
class TemplateRow : public QWidget {
  Q_OBJECT
 public:
  TemplateRow(const TemplateOverview& row, QWidget* parent);
  QString name() const;
  QString usageLine() const;
  bool usageDimmed() const { return _dimmed; }
  AppIconButton* editColumnsButton() const { return _edit; }
  AppIconButton* renameButton() const { return _rename; }
  AppIconButton* duplicateButton() const { return _duplicate; }
  AppIconButton* deleteButton() const { return _delete; }

 private:
  QLabel* _name = nullptr;
  TwoLineLabel* _usage = nullptr;
  bool _dimmed = false;
  AppIconButton *_edit = nullptr, *_rename = nullptr, *_duplicate = nullptr, *_delete = nullptr;
};

class TemplateManagementDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and must outlive the dialog.
  TemplateManagementDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr);

  const std::vector<TemplateOverview>& templates() const { return _templates; }
  QString errorText() const { return _error; }
  QList<TemplateRow*> rows() const { return _rows; }
  // The text shown in place of the list ("No templates found." or the failure), if any.
  QString placeholderText() const;
  PrimaryButton* newTemplateButton() const { return _newTemplate; }

 private:
  void _loadData();
  void _rebuildContent();
  TemplateRow* _buildTemplateItem(const TemplateOverview& row);
  void _showCreateTemplateDialog();
  void _createTemplate(const std::string& name);
  void _showRenameDialog(const db::TableTemplate& tpl);
  void _duplicateTemplate(const db::TableTemplate& tpl);
  void _showDeleteDialog(const db::TableTemplate& tpl);
  void _editTemplateColumns(const db::TableTemplate& tpl);
  void _switchToTemplateSheet(const db::TableTemplate& tpl, QPointer<QWidget> view, QPointer<QWidget> window);

  state::ProviderContainer& _container;  // not owned
  DialogClose _close;
  std::vector<TemplateOverview> _templates;
  QString _error;
  QWidget* _content = nullptr;
  QVBoxLayout* _contentLayout = nullptr;
  QWidget* _shown = nullptr;
  QLabel* _placeholder = nullptr;
  QList<TemplateRow*> _rows;
  PrimaryButton* _newTemplate = nullptr;
};

// Opens the dialog over a blurred barrier; a tap outside closes it. `onClosed` runs when
// it has closed, however that happened.
QWidget* showTemplateManagementDialog(QWidget* context, state::ProviderContainer& container,
                                      std::function<void()> onClosed = {});

}  // namespace vp
