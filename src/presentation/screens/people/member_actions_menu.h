#pragma once
// The action button at the end of every people row: extend or end the member's access,
// assign its mentor, put it into a group (or none), remove it from the team. Each action
// asks first and then calls one operation of the team notifier; after every question it
// checks that the screen still shows the member, and stops when it does not.
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

#include "domain/teams/team_models.h"
#include "presentation/screens/team/team_table.h"
#include "state/container/provider_container.h"

namespace vp {

namespace state {
class TeamNotifier;
}

class PeopleScreen;
struct AppMenuItem;

class MemberActionsMenu : public std::enable_shared_from_this<MemberActionsMenu> {
 public:
  MemberActionsMenu(state::ProviderContainer& container, PeopleScreen* screen, teams::TeamMember member);

  // The kebab of the row's action slot: opens the menu below itself.
  static TeamCell cell(state::ProviderContainer& container, PeopleScreen* screen, const teams::TeamMember& member);
  static QList<AppMenuItem> items();

  // Opens the menu against `hit`; picking an entry runs handle.
  void open(const TeamCellHit& hit);
  // "extend", "end", "mentor", "group" or "remove".
  void handle(const QString& value);

  // The kind word of the replace question: "mentorship" or "access-only".
  static QString kindWord(teams::TeamGroupKind kind);
  static QString replaceTitle(teams::TeamGroupKind kind);
  static QString replaceMessage(const teams::TeamMember& member, const teams::TeamGroup& current,
                                const teams::TeamGroup& target);
  static QString groupSubtitle(const teams::TeamGroup& group);

 private:
  bool _rowOnScreen() const;
  state::TeamNotifier& _notifier() const;
  void _extend();
  void _end();
  void _mentor();
  void _group();
  void _remove();

  state::ProviderContainer& _container;
  QPointer<PeopleScreen> _screen;
  teams::TeamMember _member;
};

}  // namespace vp
