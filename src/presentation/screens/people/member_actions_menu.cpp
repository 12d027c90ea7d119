#include "presentation/screens/people/member_actions_menu.h"

#include <algorithm>

#include "presentation/screens/people/people_screen.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

QString memberActionsQs(const std::string& s) { return QString::fromStdString(s); }

int64_t memberActionsMs(teams::TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

MemberActionsMenu::MemberActionsMenu(state::ProviderContainer& container, PeopleScreen* screen,
                                     teams::TeamMember member)
    : _container(container), _screen(screen), _member(std::move(member)) {}

TeamCell MemberActionsMenu::cell(state::ProviderContainer& container, PeopleScreen* screen,
                                 const teams::TeamMember& member) {
  state::ProviderContainer* c = &container;
  QPointer<PeopleScreen> s(screen);
  return TeamCell::iconButton(QStringLiteral("more_horiz"), colors::secondaryText, QStringLiteral("Actions"),
                              [c, s, member](const TeamCellHit& hit) {
                                if (!s) return;
                                std::make_shared<MemberActionsMenu>(*c, s.data(), member)->open(hit);
                              });
}

QList<AppMenuItem> MemberActionsMenu::items() {
  return {
      AppMenuItem(QStringLiteral("extend"), QStringLiteral("Extend access")),
      AppMenuItem(QStringLiteral("end"), QStringLiteral("End access now")),
      AppMenuItem(QStringLiteral("mentor"), QStringLiteral("Assign / change mentor")),
      AppMenuItem(QStringLiteral("group"), QStringLiteral("Add to a group")),
      AppMenuItem::divider(),
      AppMenuItem(QStringLiteral("remove"), QStringLiteral("Remove from team"), Glyph::none, true, true),
  };
}

void MemberActionsMenu::open(const TeamCellHit& hit) {
  if (!hit.host) return;
  auto self = shared_from_this();
  showAppMenu(hit.globalRect.bottomLeft() + QPoint(0, 4), hit.host, items(), [self](std::optional<QVariant> value) {
    if (value) self->handle(value->toString());
  });
}

void MemberActionsMenu::handle(const QString& value) {
  if (value == QLatin1String("extend")) _extend();
  else if (value == QLatin1String("end")) _end();
  else if (value == QLatin1String("mentor")) _mentor();
  else if (value == QLatin1String("group")) _group();
  else if (value == QLatin1String("remove")) _remove();
}

bool MemberActionsMenu::_rowOnScreen() const { return _screen && _screen->showsMember(_member.userId); }

state::TeamNotifier& MemberActionsMenu::_notifier() const { return _container.notifier(state::teamProvider); }

QString MemberActionsMenu::kindWord(teams::TeamGroupKind kind) {
  return kind == teams::TeamGroupKind::access ? QStringLiteral("access-only") : QStringLiteral("mentorship");
}

QString MemberActionsMenu::replaceTitle(teams::TeamGroupKind kind) {
  return QStringLiteral("Replace ") + kindWord(kind) + QStringLiteral(" group?");
}

QString MemberActionsMenu::replaceMessage(const teams::TeamMember& m, const teams::TeamGroup& current,
                                          const teams::TeamGroup& target) {
  return memberActionsQs(m.displayName) + QStringLiteral(" is in the ") + kindWord(target.kind) +
         QStringLiteral(" group \"") + memberActionsQs(current.name) + QStringLiteral("\". Moving them to \"") +
         memberActionsQs(target.name) +
         QStringLiteral("\" replaces it — their other group (if any) is unaffected.");
}

QString MemberActionsMenu::groupSubtitle(const teams::TeamGroup& g) {
  return QString::number(g.traderUserIds.size()) + QStringLiteral(" traders · ") +
         QString::number(g.mentorUserIds.size()) + QStringLiteral(" mentors");
}

void MemberActionsMenu::_extend() {
  if (!_rowOnScreen()) return;
  const teams::TeamTime initial =
      _member.accessUntil.value_or(teams::teamNow() + std::chrono::hours(24 * 30));
  auto self = shared_from_this();
  const std::string zone = _container.read(state::userTimezoneNameProvider);
  showDateTimePickerDialog(_screen, _container, memberActionsMs(initial), true, zone,
                           [self](std::optional<int64_t> picked) {
                             if (!picked || !self->_rowOnScreen()) return;
                             self->_notifier().extendAccess(self->_member.userId,
                                                            teams::TeamTime(std::chrono::milliseconds(*picked)));
                           });
}

void MemberActionsMenu::_end() {
  if (!_rowOnScreen()) return;
  auto self = shared_from_this();
  teamConfirm(
      _screen, QStringLiteral("End access now?"),
      memberActionsQs(_member.displayName) +
          QStringLiteral(" will lose access immediately. Their own data is unaffected."),
      QStringLiteral("End access"),
      [self](bool yes) {
        if (yes && self->_rowOnScreen()) self->_notifier().endAccessNow(self->_member.userId);
      },
      kTeamDestructiveColor);
}

void MemberActionsMenu::_mentor() {
  std::vector<TeamPickOption<std::string>> options;
  for (const auto& m : _container.read(state::teamMembersProvider))
    if (m.role == teams::TeamRole::mentor && m.userId != _member.userId)
      options.push_back({m.userId, memberActionsQs(m.displayName), memberActionsQs(m.email)});
  if (!_rowOnScreen()) return;
  auto self = shared_from_this();
  teamPickOne<std::string>(_screen, QStringLiteral("Assign mentor"), QStringLiteral("Unassigned"), std::move(options),
                           _member.mentorUserId, [self](std::optional<TeamPickResult<std::string>> result) {
                             if (!result || !self->_rowOnScreen()) return;
                             if (result->value) {
                               // A mentor who left the roster while the dialog was open is no choice.
                               const auto& ms = self->_container.read(state::teamMembersProvider);
                               const bool present = std::any_of(ms.begin(), ms.end(), [&](const auto& m) {
                                 return m.userId == *result->value;
                               });
                               if (!present) return;
                             }
                             self->_notifier().assignMentor(self->_member.userId, result->value);
                           });
}

void MemberActionsMenu::_group() {
  const auto groups = _container.read(state::teamGroupsProvider);
  if (!_rowOnScreen()) return;
  std::vector<TeamPickOption<std::string>> options;
  options.reserve(groups.size());
  for (const auto& g : groups) options.push_back({g.id, memberActionsQs(g.name), groupSubtitle(g)});
  auto self = shared_from_this();
  teamPickOne<std::string>(
      _screen, QStringLiteral("Add to a group"), QStringLiteral("Remove from all groups"), std::move(options),
      std::nullopt, [self](std::optional<TeamPickResult<std::string>> result) {
        if (!result || !self->_rowOnScreen()) return;
        if (!result->value) {
          self->_notifier().moveToGroup(self->_member.userId, std::nullopt);
          return;
        }
        const std::string targetId = *result->value;
        const auto& now = self->_container.read(state::teamGroupsProvider);
        const auto target = std::find_if(now.begin(), now.end(), [&](const auto& g) { return g.id == targetId; });
        if (target == now.end()) return;  // the group went while the dialog was open
        const teams::TeamGroup g = *target;
        if (self->_member.role == teams::TeamRole::trader) {
          const auto other = std::find_if(now.begin(), now.end(), [&](const teams::TeamGroup& o) {
            return o.id != g.id && o.kind == g.kind &&
                   std::find(o.traderUserIds.begin(), o.traderUserIds.end(), self->_member.userId) !=
                       o.traderUserIds.end();
          });
          if (other != now.end()) {
            const teams::TeamGroup o = *other;
            teamConfirm(self->_screen, replaceTitle(g.kind), replaceMessage(self->_member, o, g),
                        QStringLiteral("Replace"), [self, targetId](bool yes) {
                          if (yes && self->_rowOnScreen()) self->_notifier().moveToGroup(self->_member.userId, targetId);
                        });
            return;
          }
        }
        self->_notifier().moveToGroup(self->_member.userId, targetId);
      });
}

void MemberActionsMenu::_remove() {
  if (!_rowOnScreen()) return;
  auto self = shared_from_this();
  teamConfirm(
      _screen, QStringLiteral("Remove from team?"),
      memberActionsQs(_member.displayName) +
          QStringLiteral(" will be detached from the team. Their own trading data stays with them."),
      QStringLiteral("Remove"),
      [self](bool yes) {
        if (yes && self->_rowOnScreen()) self->_notifier().removeFromTeam(self->_member.userId);
      },
      kTeamDestructiveColor);
}

}  // namespace vp
