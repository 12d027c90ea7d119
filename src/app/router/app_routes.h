#pragma once
// The route table and the redirect rules, as pure functions over location text, so the
// router widget and the tests share one definition.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "state/providers/router_location.h"
#include "state/providers/router_provider.h"

namespace vp::app {

using state::RouterAuthStatus;
using state::RouterSnapshot;

inline constexpr const char* kInitialLocation = "/dashboard";
// Where a person signed in by a recovery or set-password link, or a provisioned account at
// its first sign-in, chooses a password; nothing else opens until then. Not under "/auth",
// which signed-in people leave.
inline constexpr const char* kSetPasswordLocation = "/set-password";

// The fifteen shell branches, in the sidebar's index order.
struct BranchInfo {
  const char* path;
  const char* title;
};
inline constexpr int kBranchCount = 15;
extern const std::array<BranchInfo, kBranchCount> kBranches;

// A location split into its path and its decoded query.
using state::Location;
using state::parseLocation;

// One redirect step over the path (no query); none when no rule fires.
std::optional<std::string> redirectFor(const std::string& path, const RouterSnapshot& snapshot);
// The route-level redirect of "/invite/:code"; none for other paths.
std::optional<std::string> inviteRedirect(const std::string& path);
// Applies the redirect and the invite route until nothing fires. A chain that keeps
// going (a rule cycle) stops at the last location reached.
std::string resolveLocation(const std::string& location, const RouterSnapshot& snapshot);

enum class RouteKind {
  login,
  registration,
  invite,
  ctraderOAuth,
  forgotPassword,
  recover,
  setPassword,
  modeSelection,
  branch,
  unknown,
};

// Which screen a path shows. For a branch: its index, the sub-route's name (empty on the
// branch's own page; "setup", "study", "mentee", "invites", "member") and its parameter.
struct RouteMatch {
  RouteKind kind = RouteKind::unknown;
  int branchIndex = -1;
  std::string subRoute;
  std::string param;
  bool slideIn() const { return kind == RouteKind::branch && !subRoute.empty(); }
};
RouteMatch matchRoute(const std::string& path);

// The arguments of the account recovery screen from its query.
struct RecoverArgs {
  std::string email;                 // empty when missing
  std::optional<int64_t> deadlineMs; // missing, empty or not ISO-8601: none
};
RecoverArgs recoverArgsFrom(const Location& location);

struct CTraderCallbackArgs {
  std::optional<std::string> code;
  std::optional<std::string> errorDescription;
};
CTraderCallbackArgs ctraderArgsFrom(const Location& location);

}  // namespace vp::app
