#include "app/router/route_screens.h"

#include "app/router/app_routes.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/connections/connections_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/equity/equity_screen.h"
#include "presentation/screens/placeholder/placeholder_screen.h"
#include "presentation/screens/prop_calc/prop_calc_screen.h"
#include "presentation/screens/trades/trades_screen.h"
#include "services/platform/qt_text.h"

namespace vp::app {
ScreenFactory routeScreenFactory(state::ProviderContainer& container) {
  return [&container](const std::string& location, QWidget* parent) {
    return buildRouteScreen(&container, location, parent);
  };
}

QWidget* buildRouteScreen(const std::string& location, QWidget* parent) {
  return buildRouteScreen(nullptr, location, parent);
}

QWidget* buildRouteScreen(state::ProviderContainer* container, const std::string& location, QWidget* parent) {
  const Location loc = parseLocation(location);
  const RouteMatch m = matchRoute(loc.path);
  switch (m.kind) {
    case RouteKind::login: return new PlaceholderScreen("Sign in", {}, parent);
    case RouteKind::registration: return new PlaceholderScreen("Create account", {}, parent);
    case RouteKind::forgotPassword: return new PlaceholderScreen("Reset password", {}, parent);
    case RouteKind::recover: {
      const RecoverArgs args = recoverArgsFrom(loc);
      QString detail = qs(args.email);
      if (args.deadlineMs) detail += (detail.isEmpty() ? "" : "  ·  ") + qs(isoUtcMs(*args.deadlineMs));
      return new PlaceholderScreen("Account recovery", detail, parent);
    }
    case RouteKind::modeSelection: return new PlaceholderScreen("Storage mode", {}, parent);
    case RouteKind::ctraderOAuth: {
      CTraderCallbackArgs args = ctraderArgsFrom(loc);
      return new CTraderOAuthCallbackScreen(std::move(args.code), std::move(args.errorDescription), parent);
    }
    case RouteKind::invite:  // always redirected before it shows
    case RouteKind::unknown: return new PlaceholderScreen("Page not found", qs(location), parent);
    case RouteKind::branch: break;
  }
  if (m.subRoute.empty()) {
    const std::string_view path = kBranches[m.branchIndex].path;
    if (container && path == "/connections") return new ConnectionsScreen(*container, parent);
    if (container && path == "/dashboard") return new DashboardScreen(*container, parent);
    if (container && path == "/trades") return new TradesScreen(*container, parent);
    if (container && path == "/prop-calc") return new PropCalcScreen(*container, parent);
    if (container && path == "/equity") return new EquityScreen(*container, parent);
    if (container && path == "/analytics-hub") return new AnalyticsHubScreen(*container, parent);
    if (container && path == "/calendar") return new CalendarScreen(*container, parent);
    return new PlaceholderScreen(QString::fromUtf8(kBranches[m.branchIndex].title), {}, parent);
  }
  static const std::pair<const char*, const char*> kSubTitles[] = {
      {"setup", "Setup"}, {"study", "Study"}, {"mentee", "Mentee"}, {"invites", "Invite codes"}, {"member", "Member"}};
  for (const auto& [name, title] : kSubTitles)
    if (m.subRoute == name) return new PlaceholderScreen(title, qs(m.param), parent);
  return new PlaceholderScreen("Page not found", qs(location), parent);
}

}  // namespace vp::app
