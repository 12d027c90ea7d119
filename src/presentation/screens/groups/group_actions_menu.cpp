#include "presentation/screens/groups/group_actions_menu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

QString groupActionsQs(const std::string& s) { return QString::fromStdString(s); }

QFont groupActionsFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

QLabel* groupActionsLabel(const QString& text, int px, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(groupActionsFont(px));
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  return l;
}

void paintGroupActionsSurface(QWidget* w) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(w->rect(), 16, 16);
}

// A role row of the delete dialog: the whole row flips the flag, like its box.
class GroupDeleteRoleRow : public QWidget {
 public:
  GroupDeleteRoleRow(RoundCheckbox* box, const QString& title, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 4, 0, 4);
    row->setSpacing(10);
    box->setParent(this);
    row->addWidget(box);
    row->addWidget(groupActionsLabel(title, 13, colors::text, this));
    row->addStretch(1);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

// ---- the menu -------------------------------------------------------------------------------

GroupActionsMenu::GroupActionsMenu(state::ProviderContainer& container, QWidget* context, teams::TeamGroup group)
    : _container(container), _context(context), _group(std::move(group)) {}

TeamCell GroupActionsMenu::cell(state::ProviderContainer& container, QWidget* context, const teams::TeamGroup& group) {
  state::ProviderContainer* c = &container;
  QPointer<QWidget> ctx(context);
  return TeamCell::iconButton(QStringLiteral("more_horiz"), colors::secondaryText, QStringLiteral("Actions"),
                              [c, ctx, group](const TeamCellHit& hit) {
                                if (!ctx) return;
                                std::make_shared<GroupActionsMenu>(*c, ctx.data(), group)->open(hit);
                              });
}

QList<AppMenuItem> GroupActionsMenu::items(const teams::TeamGroup& group) {
  return {
      AppMenuItem(QStringLiteral("edit"), QStringLiteral("Edit group")),
      AppMenuItem(QStringLiteral("rename"), QStringLiteral("Rename")),
      AppMenuItem(QStringLiteral("toggle"), group.disabled ? QStringLiteral("Enable") : QStringLiteral("Disable")),
      AppMenuItem::divider(),
      AppMenuItem(QStringLiteral("delete"), QStringLiteral("Delete group…"), Glyph::none, true, true),
  };
}

void GroupActionsMenu::open(const TeamCellHit& hit) {
  if (!hit.host) return;
  auto self = shared_from_this();
  showAppMenu(hit.globalRect.bottomLeft() + QPoint(0, 4), hit.host, items(_group), [self](std::optional<QVariant> value) {
    if (value) self->handle(value->toString());
  });
}

void GroupActionsMenu::handle(const QString& value) {
  if (value == QLatin1String("edit")) _edit();
  else if (value == QLatin1String("rename")) _rename();
  else if (value == QLatin1String("toggle")) _toggle();
  else if (value == QLatin1String("delete")) _delete();
}

bool GroupActionsMenu::_stillThere() const {
  if (!_context) return false;
  const auto& groups = _container.read(state::teamGroupsProvider);
  return std::any_of(groups.begin(), groups.end(), [&](const teams::TeamGroup& g) { return g.id == _group.id; });
}

QString GroupActionsMenu::disableMessage(const teams::TeamGroup& group) {
  return QStringLiteral("“") + groupActionsQs(group.name) +
         QStringLiteral("” will be suspended. Members keep their data; re-enable any time.");
}

void GroupActionsMenu::_edit() {
  if (!_stillThere()) return;
  // The group as it is now: the row may show an older copy.
  teams::TeamGroup current = _group;
  for (const auto& g : _container.read(state::teamGroupsProvider))
    if (g.id == _group.id) current = g;
  showGroupEditorDialog(_context, _container.read(state::teamMembersProvider), _container.notifier(state::teamProvider),
                        current);
}

void GroupActionsMenu::_rename() {
  if (!_stillThere()) return;
  auto self = shared_from_this();
  showGroupRenameDialog(_context, groupActionsQs(_group.name), [self](std::optional<QString> answer) {
    if (!answer || !self->_stillThere()) return;
    const QString name = answer->trimmed();
    if (name.isEmpty()) return;
    self->_container.notifier(state::teamProvider).updateGroup(self->_group.id, {.name = name.toStdString()});
  });
}

void GroupActionsMenu::_toggle() {
  if (!_stillThere()) return;
  auto& notifier = _container.notifier(state::teamProvider);
  if (_group.disabled) {
    notifier.setGroupDisabled(_group.id, false);
    return;
  }
  auto self = shared_from_this();
  teamConfirm(
      _context, QStringLiteral("Disable group?"), disableMessage(_group), QStringLiteral("Disable"),
      [self](bool yes) {
        if (yes && self->_stillThere()) self->_container.notifier(state::teamProvider).setGroupDisabled(self->_group.id, true);
      },
      kTeamDestructiveColor);
}

void GroupActionsMenu::_delete() {
  if (!_stillThere()) return;
  auto self = shared_from_this();
  showDeleteGroupDialog(_context, _group, [self](std::optional<GroupDeleteChoice> choice) {
    if (!choice || !self->_stillThere()) return;
    self->_container.notifier(state::teamProvider)
        .deleteGroup(self->_group.id, choice->removeMembers, choice->removeMentors, choice->removeTraders);
  });
}

// ---- rename -------------------------------------------------------------------------------------

GroupRenameDialog::GroupRenameDialog(const QString& name, std::function<void(std::optional<QString>)> close,
                                     QWidget* parent)
    : DialogSurface(parent) {
  setObjectName(QStringLiteral("groupRenameDialog"));
  setFixedWidth(400);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);
  auto* title = groupActionsLabel(QStringLiteral("Rename group"), 16, colors::text, this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  column->addWidget(title);
  column->addSpacing(16);
  _field = new QLineEdit(name, this);
  _field->setObjectName(QStringLiteral("groupRenameField"));
  _field->setFont(groupActionsFont(13));
  _field->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #0E1013; color: #F5F5F7; border: 1px solid #262A32; border-radius: 8px;"
      " padding: 8px 10px; font-size: 13px; }"
      "QLineEdit:focus { border: 1px solid #4D9C76; }"));
  dialog_parts::onEnter(_field, [this, close] { close(_field->text()); });
  column->addWidget(_field);
  column->addSpacing(24);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
  _save = new PrimaryButton(QStringLiteral("Save"), [this, close] { close(_field->text()); });
  column->addWidget(new DialogActionsRow({_cancel, _save}, this));
}

void GroupRenameDialog::paintEvent(QPaintEvent*) { paintGroupActionsSurface(this); }

void GroupRenameDialog::showEvent(QShowEvent* e) {
  DialogSurface::showEvent(e);
  _field->setFocus();
  _field->selectAll();
}

QWidget* showGroupRenameDialog(QWidget* context, const QString& name, std::function<void(std::optional<QString>)> onAnswer) {
  return showBlurredDialog(
      context,
      [name](const DialogClose& close) -> QWidget* {
        return new GroupRenameDialog(name, [close](std::optional<QString> text) {
          close(text ? std::optional<QVariant>(*text) : std::optional<QVariant>(QVariant()));
        });
      },
      [onAnswer = std::move(onAnswer)](std::optional<QVariant> value) {
        if (!onAnswer) return;
        if (!value || !value->isValid()) return onAnswer(std::nullopt);
        onAnswer(value->toString());
      });
}

// ---- delete -------------------------------------------------------------------------------------

GroupDeleteRadioRow::GroupDeleteRadioRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                                         QWidget* parent)
    : QWidget(parent), _title(title), _subtitle(subtitle), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("groupDeleteRadioRow"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void GroupDeleteRadioRow::setSelected(bool selected) {
  _selected = selected;
  update();
}

int GroupDeleteRadioRow::heightForWidth(int width) const {
  const int textWidth = std::max(40, width - 36);
  const QFontMetrics tf(groupActionsFont(13)), sf(groupActionsFont(11));
  const int t = tf.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _title).height();
  const int s = sf.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _subtitle).height();
  return 6 + t + 2 + s + 6;
}

QSize GroupDeleteRadioRow::sizeHint() const { return {432, heightForWidth(432)}; }

void GroupDeleteRadioRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(4, 8, 16, 16);
  p.setPen(QPen(_selected ? colors::accent : colors::secondaryText, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring.adjusted(1, 1, -1, -1));
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    p.drawEllipse(ring.adjusted(4.5, 4.5, -4.5, -4.5));
  }
  const int left = 36;
  const int textWidth = std::max(40, width() - left);
  const QFont tf = groupActionsFont(13), sf = groupActionsFont(11);
  const int th = QFontMetrics(tf).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _title).height();
  p.setFont(tf);
  p.setPen(colors::text);
  p.drawText(QRect(left, 6, textWidth, th), Qt::TextWordWrap, _title);
  p.setFont(sf);
  p.setPen(colors::secondaryText);
  p.drawText(QRect(left, 6 + th + 2, textWidth, height()), Qt::TextWordWrap, _subtitle);
}

void GroupDeleteRadioRow::mousePressEvent(QMouseEvent* e) { e->accept(); }
void GroupDeleteRadioRow::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

DeleteGroupDialog::DeleteGroupDialog(teams::TeamGroup group, std::function<void(std::optional<GroupDeleteChoice>)> close,
                                     QWidget* parent)
    : DialogSurface(parent), _group(std::move(group)), _close(std::move(close)) {
  setObjectName(QStringLiteral("deleteGroupDialog"));
  const bool access = _group.kind == teams::TeamGroupKind::access;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);
  _title = groupActionsLabel(QStringLiteral("Delete “") + groupActionsQs(_group.name) + QStringLiteral("”?"), 16,
                             colors::text, this);
  _title->setObjectName(QStringLiteral("dialogTitle"));
  _title->setWordWrap(true);
  column->addWidget(_title);
  column->addSpacing(16);

  _keepRow = new GroupDeleteRadioRow(QStringLiteral("Delete group only"),
                                     QStringLiteral("Members stay in your Team — they just lose this group assignment."),
                                     [this] { setRemoveMembers(false); }, this);
  _removeRow = new GroupDeleteRadioRow(
      QStringLiteral("Delete group AND remove members from the Team"),
      access ? QStringLiteral("Every member of this Access-only group will be removed from the Team.")
             : QStringLiteral("Pick which roles to remove below."),
      [this] { setRemoveMembers(true); }, this);
  column->addWidget(_keepRow);
  column->addWidget(_removeRow);

  _roles = new QWidget(this);
  auto* roles = new QVBoxLayout(_roles);
  roles->setContentsMargins(0, 4, 0, 0);
  roles->setSpacing(0);
  _mentorsBox = new RoundCheckbox(_choice.removeMentors, [this](bool v) { setRemoveMentors(v); }, 16);
  _tradersBox = new RoundCheckbox(_choice.removeTraders, [this](bool v) { setRemoveTraders(v); }, 16);
  _mentorsRow = new GroupDeleteRoleRow(_mentorsBox, QStringLiteral("Remove mentors"),
                                       [this] { setRemoveMentors(!_choice.removeMentors); }, _roles);
  _tradersRow = new GroupDeleteRoleRow(_tradersBox, QStringLiteral("Remove traders"),
                                       [this] { setRemoveTraders(!_choice.removeTraders); }, _roles);
  roles->addWidget(_mentorsRow);
  roles->addWidget(_tradersRow);
  _warning = groupActionsLabel(QStringLiteral("Pick at least one role."), 11, colors::error, _roles);
  _warning->setObjectName(QStringLiteral("groupDeleteWarning"));
  _warning->setContentsMargins(24, 4, 0, 0);
  roles->addWidget(_warning);
  column->addWidget(_roles);
  column->addSpacing(24);

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (_close) _close(std::nullopt);
  });
  _deleteButton = new PrimaryButton(QStringLiteral("Delete"), [this] { confirm(); });
  _deleteButton->setDestructive(true);
  column->addWidget(new DialogActionsRow({_cancel, _deleteButton}, this));
  setFixedWidth(480 + 48);
  _sync();
}

QString DeleteGroupDialog::title() const { return _title->text(); }
bool DeleteGroupDialog::rolesShown() const { return _roles->isVisibleTo(this); }
bool DeleteGroupDialog::warningShown() const { return rolesShown() && _warning->isVisibleTo(this); }
QString DeleteGroupDialog::warningText() const { return _warning->text(); }
bool DeleteGroupDialog::deleteEnabled() const { return _deleteButton->isEnabled(); }

void DeleteGroupDialog::setRemoveMembers(bool value) {
  _choice.removeMembers = value;
  _sync();
}
void DeleteGroupDialog::setRemoveMentors(bool value) {
  _choice.removeMentors = value;
  _sync();
}
void DeleteGroupDialog::setRemoveTraders(bool value) {
  _choice.removeTraders = value;
  _sync();
}

void DeleteGroupDialog::confirm() {
  if (!deleteEnabled()) return;
  GroupDeleteChoice answer = _choice;
  // An access group has no role rows: everyone in it goes.
  if (_group.kind == teams::TeamGroupKind::access) answer.removeMentors = answer.removeTraders = true;
  if (_close) _close(answer);
}

void DeleteGroupDialog::_sync() {
  const bool mentorship = _group.kind == teams::TeamGroupKind::mentorship;
  _keepRow->setSelected(!_choice.removeMembers);
  _removeRow->setSelected(_choice.removeMembers);
  _mentorsBox->setValue(_choice.removeMentors);
  _tradersBox->setValue(_choice.removeTraders);
  const bool showRoles = _choice.removeMembers && mentorship;
  const bool noRole = !_choice.removeMentors && !_choice.removeTraders;
  _roles->setVisible(showRoles);
  _warning->setVisible(showRoles && noRole);
  _deleteButton->setEnabled(!(showRoles && noRole));
  if (auto* l = layout()) l->activate();
  adjustSize();
  if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void DeleteGroupDialog::paintEvent(QPaintEvent*) { paintGroupActionsSurface(this); }

QWidget* showDeleteGroupDialog(QWidget* context, const teams::TeamGroup& group,
                               std::function<void(std::optional<GroupDeleteChoice>)> onAnswer) {
  auto answer = std::make_shared<std::optional<GroupDeleteChoice>>();
  return showBlurredDialog(
      context,
      [group, answer](const DialogClose& close) -> QWidget* {
        return new DeleteGroupDialog(group, [close, answer](std::optional<GroupDeleteChoice> choice) {
          *answer = choice;
          if (!choice) return close(std::nullopt);
          QVariantMap map;
          map.insert(QStringLiteral("removeMembers"), choice->removeMembers);
          map.insert(QStringLiteral("removeMentors"), choice->removeMentors);
          map.insert(QStringLiteral("removeTraders"), choice->removeTraders);
          close(QVariant(map));
        });
      },
      [answer, onAnswer = std::move(onAnswer)](std::optional<QVariant> value) {
        if (!onAnswer) return;
        if (!value || !value->isValid() || !*answer) return onAnswer(std::nullopt);
        onAnswer(*answer);
      });
}

}  // namespace vp
