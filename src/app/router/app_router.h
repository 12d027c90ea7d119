#pragma once
// The router: the current location, one page stack per shell branch, and the redirect of
// every navigation. Built from a snapshot of the sign-in state; a changed snapshot makes a
// new router that starts again at the initial location.
#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/router/app_routes.h"
#include "state/container/provider_container.h"
#include "state/providers/router_provider.h"

namespace vp::app {

class AppRouter : public QObject {
  Q_OBJECT
 public:
  explicit AppRouter(RouterSnapshot snapshot, const std::string& initialLocation = kInitialLocation);

  const RouterSnapshot& snapshot() const { return _snapshot; }
  // The full current location, query included.
  const std::string& location() const { return _location; }
  RouteMatch currentMatch() const { return matchRoute(parseLocation(_location).path); }
  bool inShell() const { return currentMatch().kind == RouteKind::branch; }
  // The branch last shown in the shell (0 before any).
  int currentBranchIndex() const { return _branchIndex; }
  // The path of the current branch's first route; none when the index is out of range.
  std::optional<std::string> currentBranchPath() const;
  // The locations of one branch's pages, its own page first; empty before its first visit.
  const std::vector<std::string>& branchStack(int index) const;

  // Navigates to `location` after the redirects.
  void go(const std::string& location);
  // The sidebar's selection: another branch shows where it was left; the current branch
  // goes back to its own page.
  void goBranch(int index);
  // Pops the top page of the current branch; false when it shows its own page.
  bool pop();
  // Applies the redirect to the current location again.
  void refresh();

 signals:
  void changed();

 private:
  RouterSnapshot _snapshot;
  std::string _location;
  int _branchIndex = 0;
  std::array<std::vector<std::string>, kBranchCount> _stacks;
};

// The router of the run; a new one whenever the snapshot changes. A snapshot made again
// with the same values (a storage-mode change re-reads the mode) keeps the router, so the
// user stays where they are.
inline const state::Provider<std::shared_ptr<AppRouter>> routerProvider(
    "routerProvider", [](state::Ref& ref) {
      const RouterSnapshot& snapshot = ref.watch(state::routerSnapshotProvider);
      using Held = std::weak_ptr<AppRouter>;
      std::shared_ptr<AppRouter> router;
      if (const Held* before = ref.previous<Held>()) router = before->lock();
      if (!router || !(router->snapshot() == snapshot)) router = std::make_shared<AppRouter>(snapshot);
      ref.handOnWhenDisposed<Held>([held = Held(router)] { return held; });
      return router;
    });

}  // namespace vp::app
