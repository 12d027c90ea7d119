#pragma once
// The page at "/groups": the team's groups in one sortable table with their kind, head
// counts, access window and status; "New group"; a panel under each opened row in which the
// group's mentors and traders are ticked in place; and the actions of every group. It
// changes the team only through the team notifier.
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"
#include "presentation/screens/team/team_table.h"
#include "state/container/provider_container.h"

class QScrollArea;
class QStackedWidget;

namespace vp {

class DateTimeFormatter;
class PrimaryButton;
class RosterCollapsibleSelect;
struct RosterSelectState;

using GroupsTable = TeamTable<teams::TeamGroup>;

// "No window", "From " and the start, "Until " and the end, or "start – end", with the
// dates of `formatter`.
QString windowLabel(const teams::TeamGroup& group, const DateTimeFormatter& formatter);
// The "Access window" sort key: the end in epoch milliseconds, 2^62 without an end.
int64_t groupWindowSortKey(const teams::TeamGroup& group);

// The panel under an opened row: the group's mentors and traders (or, for an access group,
// its members) to tick in place. The open state and query of its selects live in `states`,
// which the screen keeps while the row stays open.
class GroupExpansionPanel : public QWidget {
  Q_OBJECT
 public:
  GroupExpansionPanel(state::ProviderContainer& container, teams::TeamGroup group,
                      std::vector<std::shared_ptr<RosterSelectState>> states, QWidget* parent = nullptr);
  const std::string& groupId() const { return _group.id; }
  // Mentorship: "Mentors" then "Traders"; access: "Members".
  const std::vector<RosterCollapsibleSelect*>& selects() const { return _selects; }

  void toggleTrader(const teams::TeamMember& member);
  void toggleMentor(const teams::TeamMember& member);
  void toggleAccess(const teams::TeamMember& member);

  QSize sizeHint() const override;

 signals:
  void heightChanged();

 protected:
  bool eventFilter(QObject*, QEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  state::ProviderContainer& _container;
  teams::TeamGroup _group;
  std::vector<RosterCollapsibleSelect*> _selects;
  bool _shownBefore = false;
};

class GroupsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit GroupsScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~GroupsScreen() override;

  enum Column { group, type, traders, mentors, window, status };

  GroupsTable* table() const { return _table; }
  PrimaryButton* newButton() const { return _new; }
  QWidget* emptyState() const { return _empty; }
  QWidget* emptyStateButton() const { return _emptyButton; }
  bool showsEmptyState() const;
  // The open panel of a group's row, or null.
  GroupExpansionPanel* panelFor(const std::string& groupId) const;
  // "New group": the editor with the current roster and no group.
  void openNewGroup();
  // Builds the rows again from the team state (on every change).
  void rebuild();

 protected:
  void paintEvent(QPaintEvent*) override;
  // Each visit reads the team again: what others changed shows without waiting.
  void showEvent(QShowEvent*) override;

 private:
  std::vector<TeamColumn<teams::TeamGroup>> _columns();
  QWidget* _panel(const teams::TeamGroup& group);

  state::ProviderContainer& _container;
  QStackedWidget* _stack;
  QWidget* _empty;
  QWidget* _emptyButton;
  QScrollArea* _scroll;
  GroupsTable* _table;
  PrimaryButton* _new;
  // The selects' states of the open rows, by group id; a row opened afresh starts anew.
  std::map<std::string, std::vector<std::shared_ptr<RosterSelectState>>> _selectStates;
  bool _rebuilding = false;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
