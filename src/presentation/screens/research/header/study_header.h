#pragma once
// The top row of a study page: back, the study's name with its source badge and entry
// count (and the checklist entry buttons of a prerequisites study), and the buttons that
// open the study's dialogs. Stateless: the page hands it new inputs when it rebuilds.
#include <QWidget>

#include <cstdint>
#include <functional>

#include "data/database/tables/research_studies.h"
#include "state/container/provider_container.h"

class QHBoxLayout;
class QLabel;

namespace vp {
class AppIconButton;
class KitControl;
class PrimaryButton;
class SecondaryButton;
}  // namespace vp

namespace vp::research {

struct StudyHeaderInputs {
  db::ResearchStudy study;
  int64_t entryCount = 0;
  std::function<void()> onBack;
  std::function<void()> onDelete;
  std::function<void()> onAddRow;  // chart studies
  bool isPrerequisites = false;
  bool isAddingEntry = false;
  bool allAnswered = false;
  // Prerequisites studies.
  std::function<void()> onStartEntry;
  std::function<void()> onSave;
  std::function<void()> onCancel;
  std::function<void()> onUndo;
};

// The source badge's text and colour: "Trades" green, "Prerequisites" purple, else "Charts" grey.
struct SourceBadgeStyle {
  QString text;
  QColor color;
};
SourceBadgeStyle sourceBadgeStyle(const std::string& source);

class StudyHeader : public QWidget {
  Q_OBJECT
 public:
  // `container` must outlive the header and the dialogs it opens.
  StudyHeader(state::ProviderContainer& container, StudyHeaderInputs inputs, QWidget* parent = nullptr);
  void setInputs(StudyHeaderInputs inputs);
  const StudyHeaderInputs& inputs() const { return _in; }

  // Read-outs for the page's tests; null when not shown.
  QLabel* nameLabel() const { return _name; }
  QLabel* countLabel() const { return _count; }
  QLabel* descriptionLabel() const { return _description; }
  QLabel* badge() const { return _badge; }
  PrimaryButton* addEntryButton() const { return _addEntry; }
  PrimaryButton* saveButton() const { return _save; }
  SecondaryButton* cancelButton() const { return _cancel; }
  AppIconButton* addRowButton() const { return _addRow; }
  AppIconButton* undoButton() const { return _undo; }
  AppIconButton* editButton() const { return _edit; }
  KitControl* addColumnButton() const { return _addColumn; }
  AppIconButton* visibilityButton() const { return _visibility; }
  AppIconButton* deleteButton() const { return _delete; }

  // The add-column menu's choice: "question" or "column".
  void openAddColumnMenu();
  void chooseAddColumn(const QString& value);

 private:
  void _rebuild();

  state::ProviderContainer& _container;  // not owned
  StudyHeaderInputs _in;
  QHBoxLayout* _row = nullptr;
  QLabel* _name = nullptr;
  QLabel* _count = nullptr;
  QLabel* _description = nullptr;
  QLabel* _badge = nullptr;
  PrimaryButton* _addEntry = nullptr;
  PrimaryButton* _save = nullptr;
  SecondaryButton* _cancel = nullptr;
  AppIconButton* _addRow = nullptr;
  AppIconButton* _undo = nullptr;
  AppIconButton* _edit = nullptr;
  KitControl* _addColumn = nullptr;
  AppIconButton* _visibility = nullptr;
  AppIconButton* _delete = nullptr;
};

}  // namespace vp::research
