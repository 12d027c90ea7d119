#include "app/vorn_plix_app.h"

#include "state/providers/mcp_connection_service_provider.h"
#include "state/providers/update_provider.h"
#include "state/providers/auth_provider.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QPainter>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>

#include <exception>

#include "app/exit_handler.h"
#include "app/router/route_screens.h"
#include "app/startup_clock.h"
#include "app/window_geometry.h"
#include "data/database/daos/broker_connections_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/onboarding/fills_onboarding_dialog.h"
#include "presentation/screens/startup_error/journal_error_screen.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/sidebar/sidebar_nav.h"
#include "services/broker_adapters/broker_connection_sync.h"
#include "state/providers/auth_provider.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/idle_memory.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentoring_realtime_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sidebar_layout_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/initial_sync_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_provider.h"
#include "services/sync_debouncer.h"
#include "state/providers/team_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {
namespace {

// A centred spinning arc in the accent green over the window background.
class BusyCover : public QWidget {
 public:
  explicit BusyCover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BusyCover"));
    _timer = new QTimer(this);
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
      _angle = (_angle + 12) % 360;
      update();
    });
  }

 protected:
  // Spins only while shown: a hidden cover would wake the UI thread 60 times a second.
  void showEvent(QShowEvent*) override { _timer->start(); }
  void hideEvent(QHideEvent*) override { _timer->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colors::windowBackground);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors::accent, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF box(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    p.drawArc(box, -_angle * 16, 270 * 16);
  }

 private:
  QTimer* _timer;
  int _angle = 0;
};

app::SidebarSeam sidebarSeamFor(state::ProviderContainer& container) {
  app::SidebarSeam seam;
  seam.create = [&container](int index, std::function<void(int)> onSelect, QWidget* parent) -> QWidget* {
    auto* nav = new SidebarNav(container, parent);
    nav->onSelect = std::move(onSelect);
    nav->setCurrentIndex(index);
    return nav;
  };
  seam.setCurrentIndex = [](QWidget* sidebar, int index) {
    if (auto* nav = qobject_cast<SidebarNav*>(sidebar)) nav->setCurrentIndex(index);
  };
  return seam;
}

}  // namespace

void installAppLook() {
  // Dark only, whatever the desktop prefers; texts in US English whatever the machine's locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) AppTheme::installDark(*app);
}

bool computeBusy(bool backendConfigured, state::RouterAuthStatus auth, bool syncModeLoading) {
  if (!backendConfigured) return false;
  if (auth == state::RouterAuthStatus::unknown) return true;
  if (auth == state::RouterAuthStatus::authenticated) return syncModeLoading;
  return false;
}

int firstDayIndexFor(std::optional<int> firstDayOfWeek) {
  return firstDayOfWeek && *firstDayOfWeek == 7 ? 0 : 1;
}

VornPlixApp::VornPlixApp(state::ProviderContainer& container, QWidget* parent)
    : QMainWindow(parent), _container(container) {
  setWindowTitle(QStringLiteral("Vorn Plix"));
  resize(1280, 800);
  // Room for the collapsed sidebar beside one screen's header.
  setMinimumSize(900, 600);
  app::restoreWindowGeometry(*this, _container.read(state::preferencesStoreProvider));
  // Ctrl+Q quits the way closing the window does: through the exit request. The platform's
  // Quit keys are empty under a Windows key scheme, so Ctrl+Q is added where missing.
  auto* quit = new QAction(QStringLiteral("Quit"), this);
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) quitKeys << QKeySequence(Qt::CTRL | Qt::Key_Q);
  quit->setShortcuts(quitKeys);
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, this, &QWidget::close);
  addAction(quit);
  _host = new QWidget(this);
  auto* stack = new QStackedLayout(_host);
  stack->setStackingMode(QStackedLayout::StackAll);
  setCentralWidget(_host);
  _busyCover = new BusyCover(_host);
  stack->addWidget(_busyCover);
  _busyCover->hide();
  _exit = new app::ExitHandler(_container, this, app::kShutdownStepCapMs, this);

  // Watched for the whole run: the router, and what decides the progress cover.
  _subscriptions.push_back(_container.listen(app::routerProvider, [this](const std::shared_ptr<app::AppRouter>& r) {
    _installRouter(r);
  }));
  _subscriptions.push_back(_container.listen(state::supabaseConfiguredProvider, [this](bool) { _updateBusy(); }));
  _subscriptions.push_back(_container.listen(state::authStateProvider, [this](const auto&) { _updateBusy(); }));
  // Kept alive for the run: the first start gives the user a template and a sheet.
  _subscriptions.push_back(_container.listen(state::sessionSyncProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::localInitProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::initialSyncProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::autoSyncProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::pushOnEnqueueProvider, [](const auto&) {}));
  _subscriptions.push_back(_container.listen(state::realtimePullProvider, [](const auto&) {}));
  _subscriptions.push_back(_container.listen(state::syncModeProvider, [](const auto&) {}));
  _subscriptions.push_back(_container.listen(state::mcpConnectionServiceProvider, [](const auto&) {}));
  // The five mentoring listeners: relationships, comments, the mentee channels, the eager pull.
  _subscriptions.push_back(_container.listen(state::relationshipRealtimeProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::commentRealtimeProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::menteeSharesRealtimeProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::menteeTradesRealtimeProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::mentorEagerPullProvider, [](bool) {}));
  // Team invitations, answers, removals and groups made elsewhere, for both sides.
  _subscriptions.push_back(_container.listen(state::teamLiveProvider, [](bool) {}));
  _subscriptions.push_back(_container.listen(state::updateServiceProvider, [](const auto&) {}));
  _subscriptions.push_back(_container.listen(state::calendarDisplaySettingsProvider,
                                             [this](const auto& s) {
                                               setProperty("firstDayIndex",
                                                           firstDayIndexFor(state::displaySettingsOrDefault(s).firstDayOfWeek));
                                             }));
  setProperty("firstDayIndex",
              firstDayIndexFor(
                  state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider)).firstDayOfWeek));
  _subscriptions.push_back(_container.listen(state::sidebarLayoutProvider, [this](bool collapsed) {
    if (_shell) _shell->setSidebarCollapsed(collapsed, true);
  }));
  // Settings that cannot be saved are said once per run; the store may fail on any thread.
  if (auto store = _container.read(state::preferencesStoreProvider)) {
    QPointer<VornPlixApp> self(this);
    store->setOnWriteFailed([self](const std::string& reason) {
      const QString text = QString::fromStdString(reason);
      QMetaObject::invokeMethod(
          qApp, [self, text] { if (self) self->_showSettingsNotSaved(text); }, Qt::QueuedConnection);
    });
  }
  _subscriptions.push_back(_container.listen(state::databaseOpenStateProvider,
                                             [this](const state::DatabaseOpenState& s) { _onDatabaseOpenState(s); }));
  _installRouter(_container.read(app::routerProvider));
  _onDatabaseOpenState(_container.read(state::databaseOpenStateProvider));
  _updateBusy();
}

void VornPlixApp::_onDatabaseOpenState(const state::DatabaseOpenState& openState) {
  using Kind = state::DatabaseOpenState::Kind;
  if (openState.kind == Kind::opening || _openErrorPage) return;
  if (openState.kind == Kind::open) {
    if (_databaseOpen) return;
    _databaseOpen = true;
    _showCurrent();
    emit databaseOpenResolved();
    return;
  }
  // Every screen goes: none of them may write, and an empty journal would mislead.
  _databaseOpen = false;
  if (_shell) {
    _shell->hide();
    _shell->deleteLater();
    _shell = nullptr;
  }
  if (_page) {
    _page->deleteLater();
    _page = nullptr;
  }
  _openErrorPage = new JournalErrorScreen(*openState.error, _host);
  auto* stack = static_cast<QStackedLayout*>(_host->layout());
  stack->addWidget(_openErrorPage);
  stack->setCurrentWidget(_openErrorPage);
  _openErrorPage->show();
  _busyCover->hide();
  emit databaseOpenResolved();
}

void VornPlixApp::_showSettingsNotSaved(const QString& reason) {
  showSnackBar(this, QStringLiteral("Settings could not be saved: ") + reason, SnackKind::failure);
}

VornPlixApp::~VornPlixApp() { _subscriptions.clear(); }

void VornPlixApp::setShutdownStepCapMs(int ms) {
  delete _exit;
  _exit = new app::ExitHandler(_container, this, ms, this);
}

void VornPlixApp::setShellStartupTasksForTesting(app::ShellStartupTasks tasks) { _tasksOverride = std::move(tasks); }

void VornPlixApp::_installRouter(std::shared_ptr<app::AppRouter> router) {
  if (router == _router) return;
  if (_router) disconnect(_router.get(), nullptr, this, nullptr);
  _router = std::move(router);
  // A new router starts a new shell: its branches and first-frame tasks begin again.
  if (_shell) {
    _shell->hide();
    _shell->deleteLater();
    _shell = nullptr;
  }
  connect(_router.get(), &app::AppRouter::changed, this, [this] { _showCurrent(); });
  _showCurrent();
}

void VornPlixApp::_showCurrent() {
  if (!_databaseOpen || _openErrorPage || !_router) return;
  auto* stack = static_cast<QStackedLayout*>(_host->layout());
  if (_router->inShell()) {
    if (_page) {
      _page->deleteLater();
      _page = nullptr;
    }
    if (!_shell) {
      _shell = new app::ShellScaffold(_router.get(), app::routeScreenFactory(_container), sidebarSeamFor(_container),
                                      _tasksOverride ? *_tasksOverride : _defaultStartupTasks(), _host);
      _shell->setSidebarCollapsed(_container.read(state::sidebarLayoutProvider), false);
      connect(_shell, &app::ShellScaffold::firstFramePainted, this, [this] {
        if (_firstFrameSeen) return;
        _firstFrameSeen = true;
        debugLog("Startup", "first frame painted " + std::to_string(app::msSinceProcessStart()) +
                                " ms after process start");
        emit firstFramePainted();
      });
      stack->addWidget(_shell);
    }
    stack->setCurrentWidget(_shell);
    _shell->show();
    // What the screen left behind goes back to the system, once the screen now shown has
    // taken what it needs: the sheet's trades too when no screen shows them any more.
    QTimer::singleShot(0, this, [this] {
      if (!_databaseOpen) return;
      state::releaseSheetTradesIfUnlistened(_container);
      state::returnIdleMemory(_container.read(state::databaseProvider));
    });
  } else {
    if (_shell) {
      _shell->hide();
      _shell->deleteLater();
      _shell = nullptr;
    }
    if (_page) _page->deleteLater();
    _page = app::buildRouteScreen(&_container, _router->location(), _host);
    stack->addWidget(_page);
    stack->setCurrentWidget(_page);
  }
  if (_busy) _busyCover->raise();
}

void VornPlixApp::_updateBusy() {
  const bool configured = _container.read(state::supabaseConfiguredProvider);
  const auto& auth = _container.read(state::authStateProvider);
  state::RouterAuthStatus status = state::RouterAuthStatus::unknown;
  if (!auth.isLoading() && auth.hasValue() && *auth.value != state::AuthStatus::unknown)
    status = *auth.value == state::AuthStatus::authenticated ? state::RouterAuthStatus::authenticated
                                                              : state::RouterAuthStatus::unauthenticated;
  // Storage modes do not exist yet, so the mode never loads.
  _busy = computeBusy(configured, status, false) && !_openErrorPage;
  _busyCover->setVisible(_busy);
  if (_busy) _busyCover->raise();
}

app::ShellStartupTasks VornPlixApp::_defaultStartupTasks() {
  app::ShellStartupTasks tasks;
  state::ProviderContainer* container = &_container;
  tasks.triggerStartupSync = [container] {
    const std::string userId = container->read(state::currentUserIdProvider);
    if (userId.empty()) return;
    std::shared_ptr<db::AppDatabase> database = container->read(state::databaseProvider);
    // Each back-filled sheet goes to the cloud at once; the push starts on the UI thread,
    // where the service lives.
    std::weak_ptr<SyncService> service = container->read(state::syncServiceProvider);
    PushOne pushOne = [service](const std::string& table, const std::string& id) {
      QMetaObject::invokeMethod(
          qApp, [service, table, id] {
            if (auto s = service.lock()) s->pushOne(table, id, {});
          },
          Qt::QueuedConnection);
    };
    // The database opens and works on a worker; nothing of this waits on the UI thread.
    vp::workerPool().start([database, userId, pushOne] {
      try {
        try {
          backfillSheetBrokerTypes(*database, pushOne, userId);
        } catch (const std::exception& e) {
          debugLog("Shell", std::string("Sheet broker_type backfill failed: ") + e.what());
        }
        const auto connections = database->brokerConnectionsDao().getConnectionsForUser(userId);
        bool anyConnected = false;
        for (const auto& c : connections) anyConnected = anyConnected || c.status == "connected";
        if (!anyConnected) return;
        try {
          syncAllConnections(connections);
        } catch (const std::exception& e) {
          debugLog("Shell", std::string("Startup broker sync failed: ") + e.what());
        }
      } catch (const std::exception& e) {
        debugLog("Shell", std::string("Startup sync failed: ") + e.what());
      } catch (...) {
        debugLog("Shell", "Startup sync failed");
      }
    });
  };
  QPointer<VornPlixApp> window(this);
  tasks.maybeShowFillsOnboarding = [container, window] {
    if (!window) return;
    showFillsOnboardingOnce(window, container->read(state::preferencesStoreProvider));
  };
  return tasks;
}

void VornPlixApp::closeEvent(QCloseEvent* event) {
  if (_exitAllowed) {
    app::saveWindowGeometry(*this, _container.read(state::preferencesStoreProvider));
    event->accept();
    return;
  }
  event->ignore();
  QPointer<VornPlixApp> self(this);
  _exit->requestExit(
      [self](bool exit) {
        if (!self || !exit) return;
        self->_exitAllowed = true;
        self->close();
      },
      _askBeforeExit);
}

void VornPlixApp::closeWithoutAsking() {
  _askBeforeExit = false;
  close();
}

}  // namespace vp
