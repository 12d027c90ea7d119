#pragma once
// The dialog behind "Add people": one e-mail address, an optional full name and the role;
// the person joins the roster through `addByEmail`, and a snack bar tells whether an account
// was linked, one will be provisioned, or the person was on the team already.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "domain/teams/team_models.h"

class QLabel;
class QLineEdit;

namespace vp {

namespace state {
class TeamNotifier;
}

class PrimaryButton;
class SecondaryButton;

// The whole text must match: runs without "@" or white space around one "@" and a full stop.
bool isValidTeamEmail(const QString& text);
// The snack bar text of an add's outcome.
QString addPeopleOutcomeText(const teams::TeamAddResult& result);
inline constexpr int kAddPeopleSnackMs = 3000;

class AddPeopleDialog : public QWidget {
  Q_OBJECT
 public:
  // `submitted` gets the add's result; the dialog closes right after.
  AddPeopleDialog(state::TeamNotifier& notifier, std::function<void(std::optional<teams::TeamAddResult>)> close,
                  QWidget* parent = nullptr);

  QLineEdit* emailField() const { return _email; }
  QLineEdit* nameField() const { return _name; }
  QWidget* roleChip(teams::TeamRole role) const { return role == teams::TeamRole::trader ? _traderChip : _mentorChip; }
  teams::TeamRole role() const { return _role; }
  QString errorText() const;
  PrimaryButton* addButton() const { return _add; }
  SecondaryButton* cancelButton() const { return _cancel; }
  void submit();
  void setRole(teams::TeamRole role);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  state::TeamNotifier& _notifier;
  std::function<void(std::optional<teams::TeamAddResult>)> _close;
  teams::TeamRole _role = teams::TeamRole::trader;
  QLineEdit* _email;
  QLineEdit* _name;
  QWidget* _traderChip;
  QWidget* _mentorChip;
  QLabel* _error;
  PrimaryButton* _add;
  SecondaryButton* _cancel;
};

// Opens the dialog over `context`; `onClosed` runs when it has closed (after the snack bar).
void showAddPeopleDialog(QWidget* context, state::TeamNotifier& notifier, std::function<void()> onClosed = {});

}  // namespace vp
