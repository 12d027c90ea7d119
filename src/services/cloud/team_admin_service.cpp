/*
 * Turns each team action into one JSON request and each outcome into one TeamAdminReply. The
 * public methods only build the action's body and hand it to `_invoke`, which adds the action's
 * name, sends it through the cloud client and sorts the answer into data or an error text. No
 * state is kept between calls beyond the shared client. Whether an absent value is sent as null or
 * its key is left out differs by action, and that choice is made in the method that builds the
 * body.
 */
#include "services/cloud/team_admin_service.h"

#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"

namespace vp::backend {

namespace {

using teams::Json;

// An absent value becomes an explicit JSON null, so the key still goes out. That is not the same
// as omitting the key, which `updateGroup` does for fields nobody changed.
Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullableTime(const std::optional<teams::TeamTime>& v) { return v ? Json(teams::teamIsoUtc(*v)) : Json(nullptr); }
// A string yields its bare characters, because dump() would wrap them in quotes. Anything else is
// shown as its JSON text, so {"code":3} stays {"code":3}.
std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// The message of a failure status: the "error" of an object body, else the body's text.
std::string failureMessage(const std::string& details) {
  if (details.empty()) return "team-admin failed";
  // With exceptions off, malformed text gives a discarded value that is neither object nor string,
  // so a plain-text body falls through to the last return unchanged.
  const Json parsed = Json::parse(details, nullptr, false);
  if (parsed.is_object()) {
    const auto it = parsed.find("error");
    // {"error":"Not a member"} gives Not a member, while {"error":null} says nothing useful and
    // the whole body is returned instead.
    if (it != parsed.end() && !it->is_null()) return textOf(*it);
  }
  if (parsed.is_string()) return parsed.get<std::string>();
  return details;
}

}  // namespace

TeamAdminService::TeamAdminService(std::shared_ptr<CloudClient> client) : _client(std::move(client)) {}

Json TeamAdminService::request(const std::string& action, const Json& body) {
  Json out = Json::object();
  out["action"] = action;
  // The body is copied after the name, so a body must not have an "action" key of its own: it
  // would replace the name set above.
  for (const auto& [key, value] : body.items()) out[key] = value;
  return out;
}

// The callback holds copies of the action and the handler but not of this service, so the answer
// does not depend on the service still existing. An empty `done` is allowed; the outcome is then
// dropped.
void TeamAdminService::_invoke(const std::string& action, const Json& body, Done done) {
  _client->invokeFunction(kFunction, request(action, body), [action, done](const FunctionReply& reply) {
    TeamAdminReply out;
    if (reply.error) {
      if (reply.error->status == 0) {
        // No answer at all: the network's own message.
        out.error = reply.error->body;
      } else {
        const std::string message = failureMessage(reply.error->body);
        debugLogLine("team-admin " + action + " FunctionError: " + message);
        out.error = message;
      }
    } else if (reply.data.is_null()) {
      // A null answer counts as success with an empty object, so handlers can look up keys without
      // testing for null first.
      out.data = Json::object();
    } else if (!reply.data.is_object()) {
      out.error = "team-admin " + action + " answered " + std::string(reply.data.type_name()) + ", not an object";
    } else if (const auto it = reply.data.find("error"); it != reply.data.end()) {
      // An answer without a failure status can still report one through its "error" key. The rest
      // of the object is then not passed on.
      out.error = textOf(*it);
    } else {
      out.data = reply.data;
    }
    if (done) done(out);
  });
}

void TeamAdminService::list(Done done) { _invoke("list", Json::object(), std::move(done)); }

void TeamAdminService::createGroup(const std::string& name, const std::optional<std::string>& description,
                                   const std::string& kind, const std::vector<std::string>& traderUserIds,
                                   const std::vector<std::string>& mentorUserIds,
                                   const std::optional<teams::TeamTime>& accessStart,
                                   const std::optional<teams::TeamTime>& accessEnd, Done done) {
  // All seven keys are sent every time: absent values as null, empty member lists as [].
  Json body = Json::object();
  body["name"] = name;
  body["description"] = nullable(description);
  body["kind"] = kind;
  body["traderUserIds"] = traderUserIds;
  body["mentorUserIds"] = mentorUserIds;
  body["accessStart"] = nullableTime(accessStart);
  body["accessEnd"] = nullableTime(accessEnd);
  _invoke("create-group", body, std::move(done));
}

void TeamAdminService::updateGroup(const std::string& groupId, const TeamGroupUpdate& u, Done done) {
  // Here a missing key means "leave as it is" and null means "clear". Giving only an end date of
  // none sends groupId and "accessEnd": null, nothing else.
  Json body = Json::object();
  body["groupId"] = groupId;
  if (u.name) body["name"] = *u.name;
  if (u.description.given()) body["description"] = nullable(u.description.value());
  if (u.kind) body["kind"] = *u.kind;
  // The test is for presence, not for content: an empty list that was given is sent as [].
  if (u.traderUserIds) body["traderUserIds"] = *u.traderUserIds;
  if (u.mentorUserIds) body["mentorUserIds"] = *u.mentorUserIds;
  if (u.accessStart.given()) body["accessStart"] = nullableTime(u.accessStart.value());
  if (u.accessEnd.given()) body["accessEnd"] = nullableTime(u.accessEnd.value());
  _invoke("update-group", body, std::move(done));
}

void TeamAdminService::deleteGroup(const std::string& groupId, bool removeMembers, bool removeMentors,
                                   bool removeTraders, Done done) {
  Json body = Json::object();
  body["groupId"] = groupId;
  body["removeMembers"] = removeMembers;
  body["removeMentors"] = removeMentors;
  body["removeTraders"] = removeTraders;
  _invoke("delete-group", body, std::move(done));
}

void TeamAdminService::setGroupDisabled(const std::string& groupId, bool disabled, Done done) {
  Json body = Json::object();
  body["groupId"] = groupId;
  // The flag is the state wanted, not a toggle, so one action serves both directions.
  body["disabled"] = disabled;
  _invoke("set-group-disabled", body, std::move(done));
}

void TeamAdminService::addByEmail(const std::string& email, const std::optional<std::string>& name,
                                  const std::string& role, Done done) {
  Json body = Json::object();
  body["email"] = email;
  // Unlike the description in `createGroup`, an absent name leaves the key out altogether.
  if (name) body["name"] = *name;
  body["role"] = role;
  _invoke("add-by-email", body, std::move(done));
}

namespace {
Json userBody(const std::string& userId) {
  Json body = Json::object();
  body["userId"] = userId;
  return body;
}
}  // namespace

void TeamAdminService::removeFromTeam(const std::string& userId, Done done) {
  _invoke("remove-from-team", userBody(userId), std::move(done));
}

void TeamAdminService::moveToGroup(const std::string& userId, const std::optional<std::string>& groupId, Done done) {
  Json body = userBody(userId);
  // No group is sent as an explicit null, not as a missing key.
  body["groupId"] = nullable(groupId);
  _invoke("move-to-group", body, std::move(done));
}

void TeamAdminService::assignMentor(const std::string& userId, const std::optional<std::string>& mentorUserId,
                                    Done done) {
  Json body = userBody(userId);
  body["mentorUserId"] = nullable(mentorUserId);
  _invoke("assign-mentor", body, std::move(done));
}

void TeamAdminService::endAccessNow(const std::string& userId, Done done) {
  _invoke("end-access-now", userBody(userId), std::move(done));
}

void TeamAdminService::extendAccess(const std::string& userId, teams::TeamTime until, Done done) {
  Json body = userBody(userId);
  body["until"] = teams::teamIsoUtc(until);
  _invoke("extend-access", body, std::move(done));
}

}  // namespace vp::backend
