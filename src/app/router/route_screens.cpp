/*
 * Builds the widget for a location: the text is parsed, the route matched and the screen
 * constructed with the container, its parameter and callbacks to navigate with. routeScreenFactory
 * wraps this in the form BranchNavigator calls, and the callbacks lead back to the router, whose
 * change can then ask for the next screen. Without a container the signed-out pages still appear,
 * on an unconfigured service, and pages that need one become placeholders. The callbacks hold a
 * plain pointer to the container, so it must outlive the screens.
 */
#include "app/router/route_screens.h"

#include <QPointer>

#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "domain/utils/log.h"
#include "presentation/screens/auth/account_recovery_screen.h"
#include "presentation/screens/auth/forgot_password_screen.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/auth/register_screen.h"
#include "presentation/screens/auth/set_password_screen.h"
#include "state/providers/account_links_provider.h"
#include "services/cloud/auth_service.h"
#include "state/providers/auth_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/connections/connections_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/equity/equity_screen.h"
#include "presentation/screens/mentoring/invite_management_screen.h"
#include "presentation/screens/mentoring/mentee_detail_screen.h"
#include "presentation/screens/mentoring/mentoring_screen.h"
#include "presentation/screens/people/people_screen.h"
#include "presentation/screens/groups/groups_screen.h"
#include "presentation/screens/oversight/oversight_member_detail_screen.h"
#include "presentation/screens/oversight/oversight_screen.h"
#include "presentation/screens/access_codes/access_codes_screen.h"
#include "presentation/widgets/storage_mode_picker.h"
#include "presentation/screens/placeholder/placeholder_screen.h"
#include "presentation/screens/prop_calc/prop_calc_screen.h"
#include "presentation/screens/research/detail/research_study_detail_screen.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/setups/detail/setup_detail_screen.h"
#include "presentation/screens/setups/setups_screen.h"
#include "presentation/screens/trades/trades_screen.h"
#include "services/platform/qt_text.h"

namespace vp::app {
namespace {

// The signed-out pages' services; without a container every call fails as unconfigured.
AuthDeps authDeps(state::ProviderContainer* container) {
  static const std::shared_ptr<AuthClock> clock = makeQtAuthClock();
  AuthDeps deps;
  deps.clock = clock;
  if (!container) {
    deps.auth = std::make_shared<backend::AuthService>(nullptr, nullptr);
    // An empty std::function would throw when called, so navigation gets a lambda that does
    // nothing.
    deps.navigate = [](const std::string&) {};
    return deps;
  }
  deps.auth = container->read(state::authServiceProvider);
  deps.client = container->read(state::supabaseClientProvider);
  // The router is looked up at each call, not captured: a changed sign-in snapshot replaces it,
  // and a kept pointer would steer the old one. The navigation callbacks further down do the same.
  deps.navigate = [container](const std::string& location) { container->read(routerProvider)->go(location); };
  return deps;
}

// Keeps a subscription for as long as the screen that owns it.
class SubscriptionHolder : public QObject {
 public:
  // Being a child of the owner, the holder is deleted with it, so callers need not keep a pointer
  // to it.
  SubscriptionHolder(state::Subscription subscription, QObject* owner)
      : QObject(owner), _subscription(std::move(subscription)) {}

 private:
  state::Subscription _subscription;
};

// Shows the notice in force now and follows later ones. An empty notice isn't logged but is still
// passed to the page.
LoginScreen* loginScreen(state::ProviderContainer* container, QWidget* parent) {
  auto* screen = new LoginScreen(authDeps(container), parent);
  if (!container) return screen;
  // What the page says is logged too: a start that asks for the sign-in again can be told
  // from the log.
  const std::string notice = container->read(state::signInNoticeProvider);
  if (!notice.empty()) debugLog("Auth", "the sign-in page says: " + notice);
  screen->setNotice(QString::fromStdString(notice));
  // The pointer turns null when the widget is destroyed, so a late callback finds no page and
  // returns.
  QPointer<LoginScreen> page(screen);
  new SubscriptionHolder(container->listen(state::signInNoticeProvider,
                                           [page](const std::string& text) {
                                             if (!page) return;
                                             if (!text.empty()) debugLog("Auth", "the sign-in page says: " + text);
                                             page->setNotice(QString::fromStdString(text));
                                           }),
                         screen);
  return screen;
}

}  // namespace

ScreenFactory routeScreenFactory(state::ProviderContainer& container) {
  // The container is captured by reference, so it must outlive each copy of this factory and the
  // navigators that hold one.
  return [&container](const std::string& location, QWidget* parent) {
    return buildRouteScreen(&container, location, parent);
  };
}

QWidget* buildRouteScreen(const std::string& location, QWidget* parent) {
  return buildRouteScreen(nullptr, location, parent);
}

// Each way through ends in a new widget, so the result is never null; it is handed the caller's
// parent. The path alone picks the screen. The query is read for recovery and the OAuth callback,
// and mentoring receives the whole location.
QWidget* buildRouteScreen(state::ProviderContainer* container, const std::string& location, QWidget* parent) {
  const Location loc = parseLocation(location);
  const RouteMatch m = matchRoute(loc.path);
  switch (m.kind) {
    case RouteKind::login: return loginScreen(container, parent);
    case RouteKind::setPassword:
      return new SetPasswordScreen(
          authDeps(container),
          [container] {
            // redirectFor holds a signed-in person on this page while mustSetPassword is set; here
            // the screen reports the new password to the provider. Without a container there is
            // nobody to tell.
            if (container) container->notifier(state::passwordSetupProvider).passwordSet();
          },
          parent);
    case RouteKind::registration: return new RegisterScreen(authDeps(container), parent);
    case RouteKind::forgotPassword: return new ForgotPasswordScreen(authDeps(container), parent);
    case RouteKind::recover: {
      const RecoverArgs args = recoverArgsFrom(loc);
      return new AccountRecoveryScreen(authDeps(container), args.email, args.deadlineMs, parent);
    }
    case RouteKind::modeSelection:
      if (container) return new ModeSelectionScreen(*container, parent);
      return new PlaceholderScreen("Storage mode", {}, parent);
    case RouteKind::ctraderOAuth: {
      CTraderCallbackArgs args = ctraderArgsFrom(loc);
      return new CTraderOAuthCallbackScreen(std::move(args.code), std::move(args.errorDescription), parent);
    }
    case RouteKind::invite:  // always redirected before it shows
    case RouteKind::unknown: return new PlaceholderScreen("Page not found", qs(location), parent);
    case RouteKind::branch: break;
  }
  // From here the kind is branch, and matchRoute sets branchIndex between 0 and 14 along with it,
  // so the table lookups below stay in range.
  if (m.subRoute.empty()) {
    // A string_view, so the comparisons below test the text; the table's raw const char* would
    // compare addresses.
    const std::string_view path = kBranches[m.branchIndex].path;
    if (container && path == "/connections") return new ConnectionsScreen(*container, parent);
    if (container && path == "/dashboard") return new DashboardScreen(*container, parent);
    if (container && path == "/trades") return new TradesScreen(*container, parent);
    if (container && path == "/prop-calc") return new PropCalcScreen(*container, parent);
    if (container && path == "/equity") return new EquityScreen(*container, parent);
    if (container && path == "/analytics-hub") return new AnalyticsHubScreen(*container, parent);
    if (container && path == "/calendar") return new CalendarScreen(*container, parent);
    if (container && path == "/people") return new PeopleScreen(*container, parent);
    if (container && path == "/groups") return new GroupsScreen(*container, parent);
    if (container && path == "/access-codes") return new AccessCodesScreen(*container, parent);
    if (container && path == "/oversight") {
      return new OversightScreen(
          *container, [container](const std::string& location) { container->read(routerProvider)->go(location); },
          parent);
    }
    if (container && path == "/settings") {
      auto* screen = new SettingsScreen(*container, parent);
      // The page folds its sections for the next visit when the user leaves it.
      if (std::shared_ptr<AppRouter> router = container->read(routerProvider)) {
        // Weak, so the page doesn't keep a replaced router alive. The connection ends with the
        // page, which is its context object.
        std::weak_ptr<AppRouter> weak = router;
        // Gives the page its starting location, since changed reports only later moves. go stores
        // the new location before it emits, so the handler reads the new one.
        screen->_onRouteChange(router->location());
        QObject::connect(router.get(), &AppRouter::changed, screen, [screen, weak] {
          if (auto r = weak.lock()) screen->_onRouteChange(r->location());
        });
      }
      return screen;
    }
    if (container && path == "/setups") {
      return new SetupsScreen(
          *container, [container](const std::string& location) { container->read(routerProvider)->go(location); },
          parent);
    }
    if (container && path == "/mentoring") {
      // Gets the whole location because an invite link arrives here as "/mentoring?invite=abc",
      // with the code in the query.
      return new MentoringScreen(
          *container, location, [container](const std::string& to) { container->read(routerProvider)->go(to); },
          parent);
    }
    if (container && path == "/research") {
      return new ResearchScreen(
          *container, [container](const std::string& location) { container->read(routerProvider)->go(location); },
          parent);
    }
    // With a container each of the fifteen paths has a screen above, so this shows without one, or
    // for a branch added to the table but not here.
    return new PlaceholderScreen(QString::fromUtf8(kBranches[m.branchIndex].title), {}, parent);
  }
  // The names tested here are the ones matchRoute writes into subRoute, and param is already
  // decoded: "/setups/abc" gives "setup" and "abc". A name changed there must change here and in
  // kSubTitles too.
  if (container && m.subRoute == "setup") {
    return new SetupDetailScreen(
        *container, m.param, [container](const std::string& location) { container->read(routerProvider)->go(location); },
        parent);
  }
  if (container && m.subRoute == "study") {
    return new research::ResearchStudyDetailScreen(
        *container, m.param, [container](const std::string& location) { container->read(routerProvider)->go(location); },
        parent);
  }
  if (container && m.subRoute == "invites") {
    return new InviteManagementScreen(
        *container, [container](const std::string& to) { container->read(routerProvider)->go(to); }, parent);
  }
  if (container && m.subRoute == "mentee") {
    return new MenteeDetailScreen(
        *container, m.param, [container](const std::string& location) { container->read(routerProvider)->go(location); },
        parent);
  }
  if (container && m.subRoute == "member") {
    OversightNavigation navigation;
    // Going back runs through the router, not the widget: with the stack "/oversight",
    // "/oversight/x", pop navigates to "/oversight" and returns true.
    navigation.pop = [container] { return container->read(routerProvider)->pop(); };
    navigation.go = [container](const std::string& location) { container->read(routerProvider)->go(location); };
    return new OversightMemberDetailScreen(*container, m.param, std::move(navigation), parent);
  }
  static const std::pair<const char*, const char*> kSubTitles[] = {
      {"setup", "Setup"}, {"study", "Study"}, {"mentee", "Mentee"}, {"invites", "Invite codes"}, {"member", "Member"}};
  for (const auto& [name, title] : kSubTitles)
    if (m.subRoute == name) return new PlaceholderScreen(title, qs(m.param), parent);
  // matchRoute yields only the five names above, so this catches a sub-route added there alone.
  return new PlaceholderScreen("Page not found", qs(location), parent);
}

}  // namespace vp::app
