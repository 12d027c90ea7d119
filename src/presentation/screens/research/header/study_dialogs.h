#pragma once
// The dialogs of a study page: the study's name and description, a new question (at the end,
// or at a position for the table's "Insert 1 Question Left/Right"), and which meta and
// question columns the table shows. Each opens over a blurred barrier.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/research_studies.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vp {
class KitControl;
class PrimaryButton;
class SecondaryButton;
class RoundCheckbox;
}  // namespace vp

namespace vp::research {

class WrapRow;

class EditStudyDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 400;
  EditStudyDialog(state::ProviderContainer& container, db::ResearchStudy study, DialogClose close,
                  QWidget* parent = nullptr);

  QLineEdit* nameField() const { return _nameCtrl; }
  QPlainTextEdit* descriptionField() const { return _descCtrl; }
  // "Save": a blank name does nothing.
  void save();

 private:
  state::ProviderContainer& _container;  // not owned
  db::ResearchStudy _study;
  DialogClose _close;
  QLineEdit* _nameCtrl = nullptr;
  QPlainTextEdit* _descCtrl = nullptr;
};

class AddQuestionDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 420;
  // `position`: the sort order the question takes, the columns from there moving up one;
  // none appends it.
  AddQuestionDialog(state::ProviderContainer& container, db::ResearchStudy study, std::optional<int64_t> position,
                    DialogClose close, QWidget* parent = nullptr);

  QLineEdit* labelField() const { return _label; }
  const std::string& type() const { return _type; }
  const std::vector<std::string>& options() const { return _options; }
  bool saving() const { return _saving; }
  PrimaryButton* addButton() const { return _add; }
  SecondaryButton* cancelButton() const { return _cancel; }

  void chooseType(const std::string& type);
  void addOption();
  void removeOption(size_t index);
  void _submit();

 private:
  void _rebuildOptions();
  void _fitScroll();
  void _setSaving(bool saving);

  state::ProviderContainer& _container;  // not owned
  db::ResearchStudy _study;
  std::optional<int64_t> _position;
  DialogClose _close;
  std::string _type = "boolean";
  std::vector<std::string> _options{std::string()};
  bool _saving = false;
  QLineEdit* _label = nullptr;
  std::vector<KitControl*> _chips;  // in type order
  WrapRow* _chipRow = nullptr;
  QWidget* _optionsBox = nullptr;
  QVBoxLayout* _optionsLayout = nullptr;
  QWidget* _scroll = nullptr;
  QWidget* _scrollBody = nullptr;
  PrimaryButton* _add = nullptr;
  SecondaryButton* _cancel = nullptr;
};

class ColumnVisibilityDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 300;
  ColumnVisibilityDialog(state::ProviderContainer& container, std::string studyId, DialogClose close,
                         QWidget* parent = nullptr);

  // The rows shown: label, checked, and the meta key or column id behind each.
  struct Row {
    QString label;
    bool checked = false;
    std::string metaKey;   // "_date" / "_ticker"; empty for a question
    std::string columnId;  // empty for a meta row
    QWidget* widget = nullptr;
    RoundCheckbox* box = nullptr;
  };
  const std::vector<Row>& rows() const { return _rows; }
  QLabel* errorLabel() const { return _error; }

  void _toggleMeta(const std::string& metaKey, bool hide);
  void toggleColumn(const std::string& columnId);

 private:
  void _rebuild();

  state::ProviderContainer& _container;  // not owned
  std::string _studyId;
  DialogClose _close;
  std::vector<state::Subscription> _subs;
  std::vector<Row> _rows;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QLabel* _error = nullptr;
};

QWidget* showEditStudyDialog(QWidget* context, state::ProviderContainer& container, const db::ResearchStudy& study);
QWidget* showAddQuestionDialog(QWidget* context, state::ProviderContainer& container, const db::ResearchStudy& study,
                               std::optional<int64_t> position = std::nullopt);
QWidget* showColumnVisibilityDialog(QWidget* context, state::ProviderContainer& container, const std::string& studyId);

}  // namespace vp::research
