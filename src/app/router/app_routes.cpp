/*
 * Decides where a location may lead and which screen it names, with no state of its own: the
 * sign-in snapshot is passed in. resolveLocation repeats redirectFor and then inviteRedirect until
 * neither moves the location. The path of the result goes to matchRoute, which yields a route kind
 * and, for a branch, its index, sub-route and parameter. Two small readers pull screen arguments
 * out of the query.
 */
#include "app/router/app_routes.h"

#include <QByteArray>
#include <QString>

#include <vector>

#include "domain/utils/time_utils.h"

namespace vp::app {

// A row's position is its branch index, used for page stacks and screens alike. Each path is a
// single segment after the slash, because matchRoute compares it with the first segment only.
const std::array<BranchInfo, kBranchCount> kBranches = {{
    {"/dashboard", "Dashboard"},
    {"/trades", "Trades"},
    {"/calendar", "Calendar"},
    {"/equity", "Equity Curve"},
    {"/analytics-hub", "Analytics Hub"},
    {"/setups", "Setups"},
    {"/research", "Research"},
    {"/prop-calc", "Prop Calc"},
    {"/connections", "Connections"},
    {"/mentoring", "Mentoring"},
    {"/settings", "Settings"},
    {"/people", "People"},
    {"/groups", "Groups"},
    {"/access-codes", "Access Codes"},
    {"/oversight", "Oversight"},
}};

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string decodeComponent(std::string_view text) { return state::decodeLocationComponent(text); }

// Splits at each slash and keeps empty parts: "/setups/a" gives "setups" and "a", while "/setups/"
// gives "setups" and an empty part, which matchRoute refuses as a parameter.
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> parts;
  size_t at = 0;
  if (startsWith(path, "/")) at = 1;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    parts.emplace_back(path.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

}  // namespace

// The first rule that fires wins, so the order matters: sign-in comes before the password, the
// password before the storage mode, and that before the team limits.
std::optional<std::string> redirectFor(const std::string& path, const RouterSnapshot& s) {
  if (!s.backendConfigured) return std::nullopt;
  if (s.auth == RouterAuthStatus::unknown) return std::nullopt;
  if (s.auth == RouterAuthStatus::unauthenticated) {
    if (!startsWith(path, "/auth")) return std::string("/auth/login");
    return std::nullopt;
  }
  if (s.mustSetPassword) {
    if (path == kSetPasswordLocation) return std::nullopt;
    return std::string(kSetPasswordLocation);
  }
  if (path == kSetPasswordLocation) return std::string("/dashboard");
  // Ahead of the storage-mode rule, so a signed-in person's OAuth callback opens even before a
  // mode is chosen.
  if (startsWith(path, "/oauth/")) return std::nullopt;
  if (startsWith(path, "/auth")) return std::string("/dashboard");
  if (!s.hasStorageMode && path != "/mode-selection" && !s.isTeam) return std::string("/mode-selection");
  if (path == "/mode-selection" && s.hasStorageMode) return std::string("/dashboard");
  const bool teamArea = startsWith(path, "/people") || startsWith(path, "/groups") ||
                        startsWith(path, "/oversight");
  // A team account needs no storage mode to get here. Outside its own area and the settings page
  // it is sent on, so "/dashboard" becomes "/people".
  if (s.isTeam) {
    if (path == "/settings" || teamArea) return std::nullopt;
    return std::string("/people");
  }
  if (teamArea) return std::string("/dashboard");
  return std::nullopt;
}

std::optional<std::string> inviteRedirect(const std::string& path) {
  if (path != "/invite" && !startsWith(path, "/invite/")) return std::nullopt;
  // "/invite/" is 8 characters, so "/invite/abc" yields "abc", while "/invite" and "/invite/"
  // yield no code and lead to plain mentoring.
  std::string code = path.size() > 8 ? decodeComponent(std::string_view(path).substr(8)) : std::string();
  if (code.empty()) return std::string("/mentoring");
  // The code goes into a query: characters that would end it are escaped, so "a&b" stays
  // one code (a plain code reads the same either way).
  QByteArray encoded = QByteArray::fromStdString(code).toPercentEncoding();
  return "/mentoring?invite=" + encoded.toStdString();
}

std::string resolveLocation(const std::string& location, const RouterSnapshot& snapshot) {
  std::string current = location.empty() || location == "/" ? std::string(kInitialLocation) : location;
  // For a team account "/" becomes "/dashboard", then "/people", where nothing fires. A location
  // that no rule moves keeps its query. The step limit ends a cycle of rules.
  for (int step = 0; step < 16; ++step) {
    const std::string path = parseLocation(current).path;
    std::optional<std::string> next = redirectFor(path, snapshot);
    if (!next) next = inviteRedirect(path);
    if (!next || *next == current) break;
    current = *next;
  }
  return current;
}

RouteMatch matchRoute(const std::string& path) {
  RouteMatch m;
  static const std::pair<const char*, RouteKind> kTopLevel[] = {
      {"/auth/login", RouteKind::login},
      {"/auth/register", RouteKind::registration},
      {"/oauth/ctrader", RouteKind::ctraderOAuth},
      {"/auth/forgot-password", RouteKind::forgotPassword},
      {"/auth/recover", RouteKind::recover},
      {kSetPasswordLocation, RouteKind::setPassword},
      {"/mode-selection", RouteKind::modeSelection},
  };
  for (const auto& [p, kind] : kTopLevel) {
    if (path == p) {
      m.kind = kind;
      return m;
    }
  }
  // Split first, decoded after: a slash that decoding brings out stays inside its parameter.
  const std::vector<std::string> seg = segmentsOf(path);
  if (seg.size() == 2 && seg[0] == "invite") {
    m.kind = RouteKind::invite;
    m.param = decodeComponent(seg[1]);
    return m;
  }
  for (int i = 0; i < kBranchCount; ++i) {
    const std::string root = std::string(kBranches[i].path).substr(1);
    if (seg.empty() || seg[0] != root) continue;
    auto branch = [&](std::string sub, std::string param) {
      m.kind = RouteKind::branch;
      m.branchIndex = i;
      m.subRoute = std::move(sub);
      m.param = std::move(param);
      return m;
    };
    // A known first segment with an unfit rest, such as "/trades/x" or "/setups/", falls through
    // to the break and stays unknown.
    if (seg.size() == 1) return branch({}, {});
    const bool oneParam = seg.size() == 2 && !seg[1].empty();
    if (root == "setups" && oneParam) return branch("setup", decodeComponent(seg[1]));
    if (root == "research" && oneParam) return branch("study", decodeComponent(seg[1]));
    if (root == "oversight" && oneParam) return branch("member", decodeComponent(seg[1]));
    if (root == "mentoring" && seg.size() == 2 && seg[1] == "invites") return branch("invites", {});
    if (root == "mentoring" && seg.size() == 3 && seg[1] == "mentee" && !seg[2].empty())
      return branch("mentee", decodeComponent(seg[2]));
    break;
  }
  return m;
}

RecoverArgs recoverArgsFrom(const Location& location) {
  RecoverArgs args;
  args.email = location.queryValue("email").value_or(std::string());
  if (auto deadline = location.queryValue("deadline"); deadline && !deadline->empty())
    args.deadlineMs = parseIso8601Ms(*deadline, localZone());
  return args;
}

// A missing value stays none here, unlike the recovery email, which becomes an empty string.
CTraderCallbackArgs ctraderArgsFrom(const Location& location) {
  return {location.queryValue("code"), location.queryValue("error_description")};
}

}  // namespace vp::app
