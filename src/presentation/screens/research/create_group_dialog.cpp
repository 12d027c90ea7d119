#include "presentation/screens/research/create_group_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/selectable_row.h"
#include "services/platform/qt_text.h"
#include "state/providers/research_screen_actions.h"

namespace vp {
namespace {

constexpr int kCreateGroupBodyWidth = CreateGroupDialog::kMaxWidth - 48;
constexpr int kCreateGroupRowHeight = 28;
// Room left for the list once the title, field, label and buttons are placed.
constexpr int kCreateGroupListMaxHeight = 220;

}  // namespace

CreateGroupDialog::CreateGroupDialog(state::ProviderContainer& container, std::vector<db::ResearchStudy> studies,
                                     DialogClose close, Create create, QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _studies(std::move(studies)),
      _close(std::move(close)),
      _createGroup(std::move(create)) {
  setObjectName(QStringLiteral("createGroupDialog"));
  if (!_createGroup) {
    _createGroup = [this](const std::string& name, const std::vector<std::string>& ids) {
      state::createResearchGroup(_container, name, ids);
    };
  }
  auto* titleRow = new QWidget;
  auto* titleColumn = new QVBoxLayout(titleRow);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->setSpacing(4);
  auto* title = dialog_parts::textLabel(QStringLiteral("Create Group"), 18, colors::text, titleRow);
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  titleColumn->addWidget(title);
  titleColumn->addWidget(
      dialog_parts::textLabel(QStringLiteral("Organize studies into a folder"), 13, colors::secondaryText, titleRow));

  auto* body = new QWidget;
  body->setFixedWidth(kCreateGroupBodyWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(dialog_parts::labeledField(QStringLiteral("Group Name"), QStringLiteral("e.g., \"NQ Studies\""),
                                               &_name, body));
  _name->setObjectName(QStringLiteral("groupName"));
  dialog_parts::onEnter(_name, [this] { submit(); });

  if (!_studies.empty()) {
    column->addSpacing(16);
    column->addWidget(dialog_parts::textLabel(QStringLiteral("Add studies to this group (optional)"), 13,
                                              colors::secondaryText, body, true));
    column->addSpacing(8);
    QList<QWidget*> rows;
    for (const auto& study : _studies) {
      const std::string id = study.id;
      auto* box = new RoundCheckbox(false, [this, id](bool) { toggle(id); }, 16);
      auto* row = new SelectableRow(qs(study.name), [this, id] { toggle(id); }, box);
      row->setObjectName(QStringLiteral("groupStudyRow:") + qs(id));
      row->setFixedHeight(kCreateGroupRowHeight);
      _boxes.emplace_back(id, box);
      rows << row;
    }
    auto* list = new SelectableListContainer(rows);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("groupStudyList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
    scroll->setWidget(list);
    list->adjustSize();
    scroll->setFixedHeight(std::min(kCreateGroupListMaxHeight, list->sizeHint().height() + 2));
    column->addWidget(scroll);
  }

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _cancel->setObjectName(QStringLiteral("createGroupCancel"));
  _create = new PrimaryButton(QStringLiteral("Create"), [this] { submit(); });
  _create->setObjectName(QStringLiteral("createGroupSubmit"));
  dialog_parts::frame(this, titleRow, body, new DialogActionsRow({_cancel, _create}), kCreateGroupBodyWidth);
  setMaximumSize(kMaxWidth, kMaxHeight);
  setFocusProxy(_name);
  QTimer::singleShot(0, _name, [name = QPointer<QLineEdit>(_name)] {
    if (name) name->setFocus();
  });
}

void CreateGroupDialog::toggle(const std::string& studyId) {
  if (_submitting) return;
  auto it = std::find(_selected.begin(), _selected.end(), studyId);
  const bool selected = it == _selected.end();
  if (selected) _selected.push_back(studyId);
  else _selected.erase(it);
  for (auto& [id, box] : _boxes)
    if (id == studyId) box->setValue(selected);
}

void CreateGroupDialog::_setSubmitting(bool submitting) {
  _submitting = submitting;
  _create->setLoading(submitting);
  _create->setEnabled(!submitting);
  _cancel->setEnabled(!submitting);
}

void CreateGroupDialog::submit() {
  if (_submitting) return;
  const std::string name = ss(_name->text().trimmed());
  if (name.empty()) return;
  _setSubmitting(true);
  QPointer<CreateGroupDialog> self(this);
  const DialogClose close = _close;
  try {
    _createGroup(name, _selected);
    if (self) close(std::nullopt);
  } catch (const std::exception& e) {
    debugLogLine(std::string("Error creating group: ") + e.what());
    if (!self) return;
    showSnackBar(this, QStringLiteral("Error creating group: ") + qs(e.what()), SnackKind::failure);
    _setSubmitting(false);
  }
}

QWidget* showCreateGroupDialog(QWidget* context, state::ProviderContainer& container,
                               std::vector<db::ResearchStudy> studies, CreateGroupDialog::Create create) {
  return showBlurredDialog(
      context,
      [&container, studies = std::move(studies), create](const DialogClose& close) -> QWidget* {
        return new CreateGroupDialog(container, studies, close, create);
      },
      {});
}

}  // namespace vp
