#pragma once
// The team state of the team screens and the providers around it: the roster, groups and
// access codes of `TeamNotifier`, the KPIs, the people screen's filters and the expiring
// banner, the owned team's id, the oversight data and the user's own membership.
//
// Everything here follows the signed-in user: when the session's user id changes the team
// state is built again and the filter and banner holders start over, so one account's
// roster is never shown to the next.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"
#include "domain/teams/team_roster.h"
#include "services/cloud/team_admin_service.h"
#include "state/container/provider_container.h"

namespace vp::backend {
class CloudClient;
}

namespace vp::state {

using teams::TeamAccessCode;
using teams::TeamAddResult;
using teams::TeamGroup;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamRole;
using teams::TeamState;
using teams::TeamTime;
// A member's groups, for the screens: the kinds and the names of the groups that list it.
using teams::memberGroupNames;
using teams::memberKinds;

// The session's user id; none without a backend client or a session. Wakes its watchers
// only when the id itself changes (not on a token refresh).
class SessionUserNotifier : public Notifier<std::optional<std::string>> {
 public:
  explicit SessionUserNotifier(Ref& ref);
  ~SessionUserNotifier() override;

 private:
  std::weak_ptr<backend::CloudClient> _client;
  int _listener = 0;
};
extern const NotifierProvider<SessionUserNotifier> sessionUserIdProvider;

// None when there is no backend client.
extern const Provider<std::shared_ptr<backend::TeamAdminService>> teamAdminServiceProvider;

// What the screens change the team through: each operation changes the state at once, sends
// the change in the background and then reads the whole roster again.
class TeamNotifier : public Notifier<TeamState> {
 public:
  explicit TeamNotifier(Ref& ref);
  ~TeamNotifier() override;

  // Not given keeps a field; a description or a date given as none clears it.
  struct GroupUpdate {
    std::optional<std::string> name{};
    teams::FieldChange<std::string> description{};
    std::optional<TeamGroupKind> kind{};
    std::optional<std::vector<std::string>> traderUserIds{};
    std::optional<std::vector<std::string>> mentorUserIds{};
    teams::FieldChange<TeamTime> accessStart{};
    teams::FieldChange<TeamTime> accessEnd{};
  };

  TeamGroup createGroup(std::string name, std::optional<std::string> description, TeamGroupKind kind,
                        std::vector<std::string> traderUserIds, std::vector<std::string> mentorUserIds,
                        std::optional<TeamTime> accessStart, std::optional<TeamTime> accessEnd);
  void updateGroup(std::string groupId, GroupUpdate update);
  void deleteGroup(std::string groupId, bool removeMembers, bool removeMentors, bool removeTraders);
  void setGroupDisabled(std::string groupId, bool disabled);
  TeamAddResult addByEmail(std::string email, std::optional<std::string> name, TeamRole role);
  void removeFromTeam(std::string userId);
  void moveToGroup(std::string userId, std::optional<std::string> groupId);
  void assignMentor(std::string userId, std::optional<std::string> mentorUserId);
  void endAccessNow(std::string userId);
  void extendAccess(std::string userId, TeamTime until);
  TeamAccessCode generateCode(std::string label, TeamRole role, std::optional<std::string> groupId,
                              std::optional<TeamTime> expiresAt, std::optional<int> maxUses);
  std::vector<TeamAccessCode> bulkGenerateCodes(int count, std::string prefix, TeamRole role,
                                                std::optional<std::string> groupId,
                                                std::optional<TeamTime> expiresAt,
                                                std::optional<int> maxUses);
  void revokeCode(std::string codeId);

  // Ids are taken by value: callers pass ids read from the state these operations replace.

  // Reads the roster again; an answer older than one already applied is dropped. A read
  // that follows what others changed keeps the access codes made here (`keepCodes`).
  void refresh(bool keepCodes = false);

  // "PLX-M-" or "PLX-T-" and 8 symbols of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
  static std::string genDisplayCode(TeamRole role);
  // The prefix and a uniform random number in 0 .. 2^32 - 1.
  static std::string localId(const char* prefix);

 private:
  std::shared_ptr<backend::TeamAdminService> _svc() const;
  void _push(const std::function<void(backend::TeamAdminService&, backend::TeamAdminService::Done)>& call);
  void _updateMember(const std::string& userId, const TeamMember::Change& change);
  void _setMembersAndGroups(std::vector<TeamMember> members, std::vector<TeamGroup> groups);

  ProviderContainer* _container;  // not owned; outlives the notifier
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  uint64_t _refreshesSent = 0;
  uint64_t _newestApplied = 0;
  // Changes sent and those not yet answered: a list read while one was out, or before the
  // newest was sent, may not hold it, so its answer would undo the change on screen.
  uint64_t _mutationsSent = 0;
  int _mutationsOut = 0;
};

extern const NotifierProvider<TeamNotifier> teamProvider;
extern const Provider<std::vector<TeamMember>> teamMembersProvider;
extern const Provider<std::vector<TeamGroup>> teamGroupsProvider;
extern const Provider<std::vector<TeamAccessCode>> teamCodesProvider;
extern const Provider<int> teamExpiringThresholdProvider;
extern const Provider<teams::TeamKpis> teamKpiProvider;

// The people screen's filters and the expiring banner: for the run of one signed-in user.
inline constexpr const char* kUngroupedFilterId = "__ungrouped__";
extern const NotifierProvider<ValueNotifier<teams::TeamPeopleFilter>> teamPeopleFilterProvider;
extern const NotifierProvider<ValueNotifier<teams::TeamTypeFilter>> teamPeopleTypeProvider;
extern const NotifierProvider<ValueNotifier<std::set<std::string>>> teamPeopleGroupFilterProvider;
extern const NotifierProvider<ValueNotifier<bool>> teamExpiringBannerDismissedProvider;

// Asynchronous reads; every failure becomes the empty value and a debug line.
class OwnerTeamIdNotifier : public AsyncNotifier<std::optional<std::string>> {
 public:
  explicit OwnerTeamIdNotifier(Ref& ref);
};
class TeamOversightSummaryNotifier : public AsyncNotifier<std::map<std::string, teams::TeamOversightStat>> {
 public:
  explicit TeamOversightSummaryNotifier(Ref& ref);
};
class TeamOversightPullNotifier : public AsyncNotifier<std::optional<teams::Json>> {
 public:
  TeamOversightPullNotifier(Ref& ref, const std::string& memberUserId);
};
class TeamMembershipSelfNotifier : public AsyncNotifier<std::optional<teams::TeamMembershipSelf>> {
 public:
  explicit TeamMembershipSelfNotifier(Ref& ref);
  // Reads again, showing the membership held until a different answer arrives.
  void reload();

 private:
  void _read();
  std::weak_ptr<backend::CloudClient> _client;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  uint64_t _sent = 0;
  uint64_t _applied = 0;
};

// The teams that wait for the signed-in user's answer; an empty list on any failure.
class TeamInvitationsNotifier : public AsyncNotifier<std::vector<teams::TeamInvitation>> {
 public:
  explicit TeamInvitationsNotifier(Ref& ref);
  // Reads again, showing the invitations held until a different answer arrives.
  void reload();

 private:
  void _read();
  std::weak_ptr<backend::CloudClient> _client;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  uint64_t _sent = 0;
  uint64_t _applied = 0;
};
extern const NotifierProvider<TeamInvitationsNotifier> teamInvitationsProvider;
// Sends the answer to a team's invitation; `done` gets none or the error's text. Without a
// client it answers "Not signed in" at once.
void answerTeamInvitation(const std::shared_ptr<backend::CloudClient>& client, const std::string& teamId,
                          bool accept, std::function<void(std::optional<std::string>)> done);
// After an answer (or a refused one): the invitations and the user's own membership again.
void rereadTeamMembership(ProviderContainer& container);

extern const NotifierProvider<OwnerTeamIdNotifier> ownerTeamIdProvider;
extern const NotifierProvider<TeamOversightSummaryNotifier> teamOversightSummaryProvider;
extern const NotifierFamily<TeamOversightPullNotifier, std::string> teamOversightPullProvider;
extern const NotifierProvider<TeamMembershipSelfNotifier> teamMembershipSelfProvider;

// The signed-in user owns a team: true once ownerTeamIdProvider has an id; false while it
// loads and when it failed.
extern const Provider<bool> isTeamProvider;

// What others change in a team reaches this app while it runs: the owner hears the team's
// row (stamped by every change of its roster and groups) and the member hears their own
// roster and group rows on a realtime channel; a change heard reads the team state, the
// invitations and the own membership again. Every `teamLivePollMsProvider` milliseconds,
// and when the app's window becomes active, they are read again anyway, for what realtime
// cannot tell (a group renamed, a socket that was down). Kept alive by the root widget.
extern const Provider<bool> teamLiveProvider;
extern const Provider<int> teamLivePollMsProvider;
// Reads the team state (for a team's owner), the invitations and the own membership again
// now, keeping what is shown until the answers differ. Screens call it when they are shown.
void refreshTeamLive(ProviderContainer& container);

// The oversight summary's rows by user id; throws teams::TeamReadError for a "user_id"
// that is not text. Rows that are not objects, or whose "user_id" is null, are skipped.
std::map<std::string, teams::TeamOversightStat> readOversightSummary(const teams::Json& rows);

}  // namespace vp::state
