#pragma once
// The menu button at the end of every groups row: edit the group, rename it, disable or
// enable it, delete it (and perhaps its members with it). Every action ends in one operation
// of the team notifier; after each question it checks that the group is still there and
// stops when it is not.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "domain/teams/team_models.h"
#include "presentation/screens/team/team_table.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLineEdit;
class QLabel;

namespace vp {

class PrimaryButton;
class RoundCheckbox;
class SecondaryButton;
struct AppMenuItem;

class GroupActionsMenu : public std::enable_shared_from_this<GroupActionsMenu> {
 public:
  // `context` is the widget the dialogs open over (the groups screen).
  GroupActionsMenu(state::ProviderContainer& container, QWidget* context, teams::TeamGroup group);

  // The kebab of the row's action slot ("Actions"): opens the menu below itself.
  static TeamCell cell(state::ProviderContainer& container, QWidget* context, const teams::TeamGroup& group);
  static QList<AppMenuItem> items(const teams::TeamGroup& group);

  void open(const TeamCellHit& hit);
  // "edit", "rename", "toggle" or "delete".
  void handle(const QString& value);

  static QString disableMessage(const teams::TeamGroup& group);

 private:
  bool _stillThere() const;
  void _edit();
  void _rename();
  void _toggle();
  void _delete();

  state::ProviderContainer& _container;
  QPointer<QWidget> _context;
  teams::TeamGroup _group;
};

// The rename question: a field pre-filled with the name; Enter or "Save" answer its text,
// "Cancel" and the barrier none.
class GroupRenameDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  GroupRenameDialog(const QString& name, std::function<void(std::optional<QString>)> close, QWidget* parent = nullptr);
  QLineEdit* field() const { return _field; }
  PrimaryButton* saveButton() const { return _save; }
  SecondaryButton* cancelButton() const { return _cancel; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  QLineEdit* _field;
  PrimaryButton* _save;
  SecondaryButton* _cancel;
};
QWidget* showGroupRenameDialog(QWidget* context, const QString& name, std::function<void(std::optional<QString>)> onAnswer);

struct GroupDeleteChoice {
  bool removeMembers = false;
  bool removeMentors = true;
  bool removeTraders = true;
  bool operator==(const GroupDeleteChoice&) const = default;
};

class GroupDeleteRadioRow;

// The delete question: keep the members or remove them, and for a mentorship group which
// roles go. Closes with the three flags (an access group always sends both roles as true).
class DeleteGroupDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  DeleteGroupDialog(teams::TeamGroup group, std::function<void(std::optional<GroupDeleteChoice>)> close,
                    QWidget* parent = nullptr);
  QString title() const;
  const GroupDeleteChoice& choice() const { return _choice; }
  GroupDeleteRadioRow* radioRow(bool removeMembers) const { return removeMembers ? _removeRow : _keepRow; }
  RoundCheckbox* mentorsBox() const { return _mentorsBox; }
  RoundCheckbox* tradersBox() const { return _tradersBox; }
  QWidget* mentorsRow() const { return _mentorsRow; }
  QWidget* tradersRow() const { return _tradersRow; }
  bool rolesShown() const;
  bool warningShown() const;
  QString warningText() const;
  PrimaryButton* deleteButton() const { return _deleteButton; }
  SecondaryButton* cancelButton() const { return _cancel; }
  bool deleteEnabled() const;

  void setRemoveMembers(bool value);
  void setRemoveMentors(bool value);
  void setRemoveTraders(bool value);
  void confirm();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _sync();

  teams::TeamGroup _group;
  std::function<void(std::optional<GroupDeleteChoice>)> _close;
  GroupDeleteChoice _choice;
  QLabel* _title;
  GroupDeleteRadioRow* _keepRow;
  GroupDeleteRadioRow* _removeRow;
  QWidget* _roles;
  QWidget* _mentorsRow;
  QWidget* _tradersRow;
  RoundCheckbox* _mentorsBox;
  RoundCheckbox* _tradersBox;
  QLabel* _warning;
  PrimaryButton* _deleteButton;
  SecondaryButton* _cancel;
};
QWidget* showDeleteGroupDialog(QWidget* context, const teams::TeamGroup& group,
                               std::function<void(std::optional<GroupDeleteChoice>)> onAnswer);

// One radio row of the delete dialog: a round mark, a title and a subtitle.
class GroupDeleteRadioRow : public QWidget {
  Q_OBJECT
 public:
  GroupDeleteRadioRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                      QWidget* parent = nullptr);
  QString titleText() const { return _title; }
  QString subtitleText() const { return _subtitle; }
  bool selected() const { return _selected; }
  void setSelected(bool selected);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _title, _subtitle;
  std::function<void()> _onTap;
  bool _selected = false;
};

}  // namespace vp
