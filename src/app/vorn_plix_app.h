#pragma once
// The root window: installs the router, shows its current page (the shell, or a top-level
// screen), covers everything with a progress indicator while sign-in or the storage mode
// is being resolved, and runs the exit request when the window is closed.
#include <QMainWindow>

#include <memory>
#include <optional>

#include "app/router/app_router.h"
#include "app/router/shell_scaffold.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"

namespace vp::app {
class ExitHandler;
}

namespace vp {

class JournalErrorScreen;

// Busy while the backend client is initialised and the sign-in state is unresolved, or the
// user is signed in and the storage mode is still loading.
bool computeBusy(bool backendConfigured, state::RouterAuthStatus auth, bool syncModeLoading);
// The first weekday index of date pickers (0 = Sunday, 1 = Monday) for a setting of
// 1 (Monday) .. 7 (Sunday); none (not loaded) gives Monday.
int firstDayIndexFor(std::optional<int> firstDayOfWeek);

class VornPlixApp : public QMainWindow {
  Q_OBJECT
 public:
  // `container` is the root state container; not owned, outlives the window.
  explicit VornPlixApp(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~VornPlixApp() override;

  app::AppRouter* router() const { return _router.get(); }
  app::ShellScaffold* shell() const { return _shell; }
  QWidget* currentPage() const { return _page; }
  bool busy() const { return _busy; }
  // The page shown in place of every screen when the journal could not be opened.
  JournalErrorScreen* openErrorPage() const { return _openErrorPage; }
  bool showsOpenError() const { return _openErrorPage != nullptr; }
  // Closes as the window's close does, without asking before it ends a live session: the
  // system asked (a termination signal), and nobody may be there to answer.
  void closeWithoutAsking();
  // Tests and embedders may shorten the 3 s caps of the shut-down steps.
  void setShutdownStepCapMs(int ms);
  // Replaces the shell's first-frame tasks of shells made from now on (tests).
  void setShellStartupTasksForTesting(app::ShellStartupTasks tasks);
  // Shows a router of the test's own, as a new sign-in state would.
  void installRouterForTesting(std::shared_ptr<app::AppRouter> router) { _installRouter(std::move(router)); }

 signals:
  void firstFramePainted();
  // The journal has opened, or its error page shows (once).
  void databaseOpenResolved();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _installRouter(std::shared_ptr<app::AppRouter> router);
  void _showCurrent();
  void _updateBusy();
  void _onDatabaseOpenState(const state::DatabaseOpenState& openState);
  void _showSettingsNotSaved(const QString& reason);
  app::ShellStartupTasks _defaultStartupTasks();

  state::ProviderContainer& _container;
  std::shared_ptr<app::AppRouter> _router;
  std::vector<state::Subscription> _subscriptions;
  QWidget* _host = nullptr;
  QWidget* _busyCover = nullptr;
  app::ShellScaffold* _shell = nullptr;
  QWidget* _page = nullptr;
  JournalErrorScreen* _openErrorPage = nullptr;
  bool _databaseOpen = false;  // no screen is made before the journal has opened
  app::ExitHandler* _exit = nullptr;
  std::optional<app::ShellStartupTasks> _tasksOverride;
  bool _busy = false;
  bool _exitAllowed = false;
  bool _askBeforeExit = true;
  bool _firstFrameSeen = false;
};

// Application-wide look: fonts and the dark palette. Call once after QApplication.
void installAppLook();

}  // namespace vp
