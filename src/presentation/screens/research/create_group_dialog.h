#pragma once
// The "Create Group" dialog of the research screen: a name, and optionally some of the
// ungrouped studies to move into the new group at once.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/database/tables/research_studies.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLineEdit;

namespace vp {

class PrimaryButton;
class RoundCheckbox;
class SecondaryButton;

class CreateGroupDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kMaxHeight = 500;
  // Writes the group and the moves; throws on failure. Defaults to the state's write.
  using Create = std::function<void(const std::string& name, const std::vector<std::string>& studyIds)>;

  CreateGroupDialog(state::ProviderContainer& container, std::vector<db::ResearchStudy> studies, DialogClose close,
                    Create create = {}, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return _name; }
  PrimaryButton* createButton() const { return _create; }
  SecondaryButton* cancelButton() const { return _cancel; }
  // Selected study ids in the order they were (last) selected.
  const std::vector<std::string>& selection() const { return _selected; }
  bool submitting() const { return _submitting; }
  bool offersStudies() const { return !_studies.empty(); }
  void toggle(const std::string& studyId);
  void submit();

 private:
  void _setSubmitting(bool submitting);

  state::ProviderContainer& _container;  // not owned
  std::vector<db::ResearchStudy> _studies;
  DialogClose _close;
  Create _createGroup;
  std::vector<std::string> _selected;
  std::vector<std::pair<std::string, RoundCheckbox*>> _boxes;
  bool _submitting = false;
  QLineEdit* _name = nullptr;
  PrimaryButton* _create = nullptr;
  SecondaryButton* _cancel = nullptr;
};

// Opens the dialog over a blurred barrier.
QWidget* showCreateGroupDialog(QWidget* context, state::ProviderContainer& container,
                               std::vector<db::ResearchStudy> studies, CreateGroupDialog::Create create = {});

}  // namespace vp
