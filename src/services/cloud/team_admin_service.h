#pragma once
// The client of the team backend's "team-admin" function: one method per action. Each
// sends {"action": name, then the action's keys in a fixed order} and ends in its handler
// with the answer object or an error message.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"

namespace vp::backend {

class CloudClient;

struct TeamAdminReply {
  teams::Json data = teams::Json::object();
  std::optional<std::string> error;
  bool ok() const { return !error; }
};

// What an update-group sends: only what is given; a description or a date given as none
// clears it.
struct TeamGroupUpdate {
  std::optional<std::string> name{};
  teams::FieldChange<std::string> description{};
  std::optional<std::string> kind{};  // "mentorship" or "access"
  std::optional<std::vector<std::string>> traderUserIds{};
  std::optional<std::vector<std::string>> mentorUserIds{};
  teams::FieldChange<teams::TeamTime> accessStart{};
  teams::FieldChange<teams::TeamTime> accessEnd{};
};

class TeamAdminService {
 public:
  using Done = std::function<void(const TeamAdminReply&)>;
  static constexpr const char* kFunction = "team-admin";

  explicit TeamAdminService(std::shared_ptr<CloudClient> client);

  void list(Done done);
  void createGroup(const std::string& name, const std::optional<std::string>& description, const std::string& kind,
                   const std::vector<std::string>& traderUserIds, const std::vector<std::string>& mentorUserIds,
                   const std::optional<teams::TeamTime>& accessStart, const std::optional<teams::TeamTime>& accessEnd,
                   Done done);
  void updateGroup(const std::string& groupId, const TeamGroupUpdate& update, Done done);
  void deleteGroup(const std::string& groupId, bool removeMembers, bool removeMentors, bool removeTraders, Done done);
  void setGroupDisabled(const std::string& groupId, bool disabled, Done done);
  void addByEmail(const std::string& email, const std::optional<std::string>& name, const std::string& role,
                  Done done);
  void removeFromTeam(const std::string& userId, Done done);
  void moveToGroup(const std::string& userId, const std::optional<std::string>& groupId, Done done);
  void assignMentor(const std::string& userId, const std::optional<std::string>& mentorUserId, Done done);
  void endAccessNow(const std::string& userId, Done done);
  void extendAccess(const std::string& userId, teams::TeamTime until, Done done);

  // The request for an action: "action" first, then the body's entries in order.
  static teams::Json request(const std::string& action, const teams::Json& body = teams::Json::object());

 private:
  void _invoke(const std::string& action, const teams::Json& body, Done done);
  std::shared_ptr<CloudClient> _client;
};

}  // namespace vp::backend
