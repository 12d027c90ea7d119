/*
 * Checks the router's pure functions without a window: where a location leads for a given app
 * state, which screen a path matches, and which arguments are taken from a query. Redirects and
 * matches are tables of cases run by one loop each, so a new rule usually needs only a new row.
 * The snapshots near the top are the app states that the redirect rows share.
 */
#include "app/router/app_routes.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp::app {
namespace {

using A = RouterAuthStatus;

// The snapshot's fields begin with the auth status and then `configured`, the reverse of the
// parameters here. mustSetPassword is not given and keeps its default.
RouterSnapshot snap(bool configured, A auth, bool hasMode = true, bool team = false) {
  return {auth, configured, hasMode, team};
}

struct RedirectCase {
  const char* name;
  RouterSnapshot snapshot;
  const char* from;
  const char* to;
};

// Signed out, without a mode and on a team, so with a backend several rules would redirect it.
// That is what makes the "never redirects" rows meaningful.
const RouterSnapshot kOff = snap(false, A::unauthenticated, false, true);
const RouterSnapshot kUnknown = snap(true, A::unknown, false);
const RouterSnapshot kOut = snap(true, A::unauthenticated);
const RouterSnapshot kIn = snap(true, A::authenticated);
const RouterSnapshot kNoMode = snap(true, A::authenticated, false);
const RouterSnapshot kTeam = snap(true, A::authenticated, true, true);
const RouterSnapshot kTeamNoMode = snap(true, A::authenticated, false, true);
// Takes a copy, so the shared snapshots stay as they are.
RouterSnapshot mustSetPassword(RouterSnapshot s) {
  s.mustSetPassword = true;
  return s;
}

// Rows copy the snapshots during start-up, which runs from top to bottom within a file, so the
// snapshots must stay above the table. The rows also fix which rule wins: a due password comes
// before the missing mode, the team's pages and the OAuth callback, and a missing mode comes
// before an invite. Some paths match by plain prefix, so "/groupsx" stays for a team, while
// "/settings/x" does not count as "/settings".
const RedirectCase kRedirects[] = {
    {"no backend: never redirects", kOff, "/people", "/people"},
    {"no backend: start location", kOff, "/", "/dashboard"},
    {"no backend: auth page stays", kOff, "/auth/login", "/auth/login"},
    {"no backend: invite still resolves", kOff, "/invite/ABC", "/mentoring?invite=ABC"},
    {"unknown status: no redirect", kUnknown, "/dashboard", "/dashboard"},
    {"signed out: dashboard", kOut, "/dashboard", "/auth/login"},
    {"signed out: recover stays", kOut, "/auth/recover?email=a@b.c&deadline=2030-01-01T00:00:00Z",
     "/auth/recover?email=a@b.c&deadline=2030-01-01T00:00:00Z"},
    {"signed out: plain prefix /authx stays", kOut, "/authx", "/authx"},
    {"signed out: oauth", kOut, "/oauth/ctrader?code=1", "/auth/login"},
    {"signed out: invite is not kept", kOut, "/invite/ABC", "/auth/login"},
    {"signed in: login", kIn, "/auth/login", "/dashboard"},
    {"signed in: recover", kIn, "/auth/recover?email=x", "/dashboard"},
    {"signed in, no mode: login", kNoMode, "/auth/login", "/mode-selection"},
    {"signed in, no mode: mode page stays", kNoMode, "/mode-selection", "/mode-selection"},
    {"signed in, no mode: oauth stays", kNoMode, "/oauth/ctrader?code=1", "/oauth/ctrader?code=1"},
    {"signed in, mode chosen: mode page", kIn, "/mode-selection", "/dashboard"},
    {"team: login", kTeam, "/auth/login", "/people"},
    {"team without mode: not sent to mode page", kTeamNoMode, "/dashboard", "/people"},
    {"team: dashboard", kTeam, "/dashboard", "/people"},
    {"team: access codes", kTeam, "/access-codes", "/people"},
    {"team: settings stays", kTeam, "/settings", "/settings"},
    {"team: groups stays", kTeam, "/groups", "/groups"},
    {"team: oversight member stays", kTeam, "/oversight/u-9", "/oversight/u-9"},
    {"team: settings sub-path is not settings", kTeam, "/settings/x", "/people"},
    {"other: people", kIn, "/people", "/dashboard"},
    {"other: plain prefix /peoplefoo", kIn, "/peoplefoo", "/dashboard"},
    {"other: oversight member", kIn, "/oversight/u-9", "/dashboard"},
    {"other: access codes stays", kIn, "/access-codes", "/access-codes"},
    {"team: plain prefix /groupsx stays", kTeam, "/groupsx", "/groupsx"},
    {"other: invite", kIn, "/invite/ABC123", "/mentoring?invite=ABC123"},
    {"other: empty invite", kIn, "/invite/", "/mentoring"},
    {"other: bare invite", kIn, "/invite", "/mentoring"},
    {"other: invite code that would break the query", kIn, "/invite/a&b", "/mentoring?invite=a%26b"},
    {"team: invite goes to people", kTeam, "/invite/ABC", "/people"},
    {"no mode: invite goes to mode page", kNoMode, "/invite/ABC", "/mode-selection"},
    {"unknown route stays for the error page", kIn, "/nowhere", "/nowhere"},
    {"new password due: dashboard", mustSetPassword(kIn), "/dashboard", "/set-password"},
    {"new password due: no mode yet", mustSetPassword(kNoMode), "/mode-selection", "/set-password"},
    {"new password due: team", mustSetPassword(kTeam), "/settings", "/set-password"},
    {"new password due: oauth", mustSetPassword(kIn), "/oauth/ctrader?code=1", "/set-password"},
    {"new password due: page stays", mustSetPassword(kIn), "/set-password", "/set-password"},
    {"no password due: page left", kIn, "/set-password", "/dashboard"},
    {"no password due, no mode: page left", kNoMode, "/set-password", "/mode-selection"},
    {"signed out: set-password", kOut, "/set-password", "/auth/login"},
};

TEST(RouterRedirect, FollowsTheRuleTable) {
  // EXPECT lets the loop go on after a mismatch, so one run lists every failing row by name.
  for (const auto& c : kRedirects) EXPECT_EQ(resolveLocation(c.from, c.snapshot), c.to) << c.name;
}

// Follows the code through both steps. "a&b" is written as "a%26b" and read back as "a&b";
// unescaped, the query would split at the ampersand and the code would become "a". An empty code
// leaves the key out altogether, so the query gives no value rather than an empty one.
TEST(RouterRedirect, TheInviteCodeReachesTheMentoringQueryUnchanged) {
  const Location loc = parseLocation(resolveLocation("/invite/a&b", kIn));
  EXPECT_EQ(loc.queryValue("invite"), "a&b");
  EXPECT_EQ(parseLocation(resolveLocation("/invite/", kIn)).queryValue("invite"), std::nullopt);
}

// `branch` is -1 for a path outside the branches, and `sub` and `param` are empty when the path
// has none. An invite has a parameter but neither a branch nor a sub-route.
struct MatchCase {
  const char* path;
  RouteKind kind;
  int branch;
  const char* sub;
  const char* param;
};

// The branch numbers are positions in kBranches, so reordering that array means changing these
// rows. Parameters come out decoded: "r%201" gives "r 1". A sub-route without its id, such as
// "/setups/", is unknown and does not fall back to the branch page.
const MatchCase kMatches[] = {
    {"/auth/login", RouteKind::login, -1, "", ""},
    {"/auth/register", RouteKind::registration, -1, "", ""},
    {"/auth/forgot-password", RouteKind::forgotPassword, -1, "", ""},
    {"/auth/recover", RouteKind::recover, -1, "", ""},
    {"/oauth/ctrader", RouteKind::ctraderOAuth, -1, "", ""},
    {"/mode-selection", RouteKind::modeSelection, -1, "", ""},
    {"/invite/XY", RouteKind::invite, -1, "", "XY"},
    {"/dashboard", RouteKind::branch, 0, "", ""},
    {"/oversight", RouteKind::branch, 14, "", ""},
    {"/setups/s1", RouteKind::branch, 5, "setup", "s1"},
    {"/research/r%201", RouteKind::branch, 6, "study", "r 1"},
    {"/mentoring/mentee/m1", RouteKind::branch, 9, "mentee", "m1"},
    {"/mentoring/invites", RouteKind::branch, 9, "invites", ""},
    {"/oversight/u1", RouteKind::branch, 14, "member", "u1"},
    {"/setups/", RouteKind::unknown, -1, "", ""},
    {"/dashboard/x", RouteKind::unknown, -1, "", ""},
    {"/mentoring/mentee/", RouteKind::unknown, -1, "", ""},
    {"/nowhere", RouteKind::unknown, -1, "", ""},
    {"", RouteKind::unknown, -1, "", ""},
};

TEST(RouteTable, MatchesPathsToScreensAndParameters) {
  for (const auto& c : kMatches) {
    const RouteMatch m = matchRoute(c.path);
    EXPECT_EQ(m.kind, c.kind) << c.path;
    EXPECT_EQ(m.branchIndex, c.branch) << c.path;
    EXPECT_EQ(m.subRoute, c.sub) << c.path;
    EXPECT_EQ(m.param, c.param) << c.path;
  }
  // Each branch path must lead back to its own position. Two branches with the same path would
  // fail here, since one path cannot give both indexes.
  for (int i = 0; i < kBranchCount; ++i) EXPECT_EQ(matchRoute(kBranches[i].path).branchIndex, i) << i;
}

// The address arrives escaped, with %2B for the plus and %40 for the at sign. The deadline is
// compared after formatting it back from milliseconds, which is why ".000" appears in the expected
// text.
TEST(RouteTable, RecoverQueryGivesEmailAndAnOptionalDeadline) {
  const auto args = recoverArgsFrom(parseLocation("/auth/recover?email=a%2Bb%40c.d&deadline=2030-05-01T12:00:00Z"));
  EXPECT_EQ(args.email, "a+b@c.d");
  // ASSERT ends the test here if there is no deadline, before the next check dereferences it.
  ASSERT_TRUE(args.deadlineMs);
  EXPECT_EQ(isoUtcMs(*args.deadlineMs), "2030-05-01T12:00:00.000Z");

  // In turn: no query, an empty deadline, text that is no date, and a well-formed date with month
  // 13 and day 45. Each must give no deadline, not a zero or a shifted one. A missing address is
  // an empty string, while a missing deadline is an unset optional.
  for (const char* bad : {"/auth/recover", "/auth/recover?deadline=", "/auth/recover?deadline=tomorrow",
                          "/auth/recover?deadline=2030-13-45T00:00:00Z"}) {
    const auto none = recoverArgsFrom(parseLocation(bad));
    EXPECT_EQ(none.email, "") << bad;
    EXPECT_FALSE(none.deadlineMs) << bad;
  }
}

// The message comes from error_description, not from the short `error` value "x". A callback
// carrying both a code and an error reports both, leaving the choice to the caller.
TEST(RouteTable, CTraderCallbackTakesCodeAndErrorDescription) {
  auto args = ctraderArgsFrom(parseLocation("/oauth/ctrader?code=abc&error=x&error_description=Access%20denied"));
  EXPECT_EQ(args.code, "abc");
  EXPECT_EQ(args.errorDescription, "Access denied");
  // With no query both values are unset, which a caller can tell apart from empty text.
  args = ctraderArgsFrom(parseLocation("/oauth/ctrader"));
  EXPECT_FALSE(args.code);
  EXPECT_FALSE(args.errorDescription);
}

}  // namespace
}  // namespace vp::app
