#include "app/startup.h"

#include <filesystem>

#include <QApplication>
#include <QLockFile>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "data/files/private_files.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/app_paths.h"
#include "services/broker_adapters/broker_registry.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/fallback_credential_store.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "services/platform/desktop_web_auth_helper.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_clipboard.h"
#include "services/platform/app_dirs.h"
#include "presentation/utils/qt_open_file_dialog.h"
#include "state/providers/auth_provider.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/idle_memory.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/prop_calc_collapse_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/sidebar_layout_provider.h"
#include "state/providers/update_provider.h"
#include "state/providers/url_launcher_provider.h"
#include "presentation/screens/settings/update_windows.h"
#include "services/platform/worker_pool.h"

namespace vp::app {

namespace {

std::string reasonText(const std::error_code& why) {
  if (why == std::errc::not_a_directory || why == std::errc::file_exists) return "a file stands where a folder should be";
  std::string text = why.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Told once, in the window, when the session first goes to the private file.
void showSessionFileNoticeWhenShown(int triesLeft) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->parentWidget()) continue;
    showSnackBar(top, QString::fromUtf8(backend::kSessionFileNotice), 8000, colors::surface);
    return;
  }
  if (triesLeft > 0) QTimer::singleShot(1000, qApp, [triesLeft] { showSessionFileNoticeWhenShown(triesLeft - 1); });
}

void postSessionFileNotice() {
  if (!qApp) return;
  QMetaObject::invokeMethod(qApp, [] { showSessionFileNoticeWhenShown(30); }, Qt::QueuedConnection);
}

}  // namespace

std::string describeFolderProblem(const std::filesystem::path& dataDir, const std::filesystem::path& failed,
                                  bool create, const std::error_code& why) {
  const bool itself = failed.empty() || failed == dataDir;
  std::string sentence = itself ? (create ? "The data folder could not be created: " : "The data folder cannot be written: ")
                                : "A folder on the way to the data folder could not be created: ";
  return sentence + reasonText(why) + ".\n" + (itself ? dataDir : failed).string();
}

namespace {

// Locks this process holds, by file: a second start in the same process (tests) shares
// the first one's lock instead of finding its own process in the way.
std::mutex& heldMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<QLockFile>>& heldLocks() {
  static std::map<std::string, std::weak_ptr<QLockFile>> held;
  return held;
}

// What stands at the lock's path when it is not a file: no lock can be made there, and
// nothing of ours is to remove it. None for a file or nothing at all.
std::optional<std::string> notALockFile(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec) return std::nullopt;  // unreadable: the lock itself says why
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular: return std::nullopt;
    case fs::file_type::directory: return "A folder";
    case fs::file_type::symlink: return "A symbolic link";
    default: return "Something other than a file";
  }
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& dataDir) {
  const std::filesystem::path file = dataDir / kFileName;
  std::lock_guard guard(heldMutex());
  if (auto held = heldLocks()[file.string()].lock()) {
    _lock = std::move(held);
    _outcome = Outcome::acquired;
    return;
  }
  // A lock cannot be taken over from a folder (nor followed through a link) the way it is
  // from a stale file: without this every start would read as another instance running.
  if (auto what = notALockFile(file)) {
    _outcome = Outcome::failed;
    _error = *what + " stands where the data folder's lock file should be; remove it, then start Vorn Plix again.\n" +
             file.string();
    return;
  }
  auto lock = std::shared_ptr<QLockFile>(new QLockFile(QString::fromStdString(file.string())), [](QLockFile* l) {
    l->unlock();
    delete l;
  });
  // Never stale by age: the lock is held for the whole run; a dead owner is found by its id.
  lock->setStaleLockTime(0);
  bool locked = lock->tryLock(0);
  if (!locked && lock->error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host, app;
    if (!lock->getLockInfo(&pid, &host, &app)) {
      // Unreadable or not a lock at all: take it over unless an owner still holds it open.
      std::error_code ec;
      std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
      if (lock->removeStaleLockFile()) locked = lock->tryLock(0);
    } else if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
      // No process of that computer can be asked whether it still runs, and this one
      // cannot hold a folder another computer uses: the lock came with the folder.
      if (lock->removeStaleLockFile()) locked = lock->tryLock(0);
      if (locked)
        _notice = "The data folder was last used by Vorn Plix on another computer (" + host.toStdString() +
                  "); its lock file was left behind and has been replaced.\n" + file.string();
    }
  }
  if (locked) {
    _outcome = Outcome::acquired;
    std::error_code ec;
    std::filesystem::permissions(file, kPrivateFileMode, std::filesystem::perm_options::replace, ec);
    heldLocks()[file.string()] = lock;
    _lock = std::move(lock);
    return;
  }
  if (lock->error() == QLockFile::LockFailedError) {
    _outcome = Outcome::heldByAnother;
    return;
  }
  _outcome = Outcome::failed;
  // The lock only says "permission"; a probe file tells a read-only mount from a mode.
  std::error_code why = std::make_error_code(lock->error() == QLockFile::PermissionError ? std::errc::permission_denied
                                                                                          : std::errc::io_error);
  const std::filesystem::path probe = dataDir / ".write_probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
  } else if (errno != EEXIST) {
    why = std::error_code(errno, std::generic_category());
  }
  _error = describeFolderProblem(dataDir, dataDir, false, why);
}

InstanceLock::~InstanceLock() = default;

StartupResult prepareStartup(const state::BackendConfig& backend) {
  state::keepHeapsTrimmable();
  // The time-zone database loads on first use; touching it here keeps that off later frames.
  (void)utcZone();
  (void)localZone();
  BrokerRegistry::initialize();

  StartupResult result;
  // The data folder first: without it nothing can be kept, and another instance using it
  // must be found before anything here writes.
  const std::filesystem::path wanted = appSupportRoot() / "Vorn Plix";
  std::filesystem::path dataDir;
  try {
    dataDir = AppPaths::dataDir();
  } catch (const std::filesystem::filesystem_error& e) {
    throw StartupError(describeFolderProblem(wanted, e.path1(), true, e.code()));
  }
  result.lock = std::make_unique<InstanceLock>(dataDir);
  if (result.lock->outcome() == InstanceLock::Outcome::heldByAnother) {
    result.alreadyRunning = true;
    return result;
  }
  if (result.lock->outcome() == InstanceLock::Outcome::failed) throw StartupError(result.lock->error());

  try {
    (void)AppPaths::imagesDir();
  } catch (const std::exception& e) {
    debugLog("Startup", std::string("images folder: ") + e.what());
  }
  vp::workerPool().start([] { AppPaths::migrateImagesInBackground(); });

  std::shared_ptr<PreferencesStore> store;
  try {
    store = std::make_shared<PreferencesStore>(dataDir / "preferences.json");
  } catch (const std::exception& e) {
    throw StartupError(std::string("The preferences could not be opened: ") + e.what());
  }

  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<backend::SessionStorage> sessionStorage;
  try {
    state::validateBackendConfig(backend);
    if (backend.configured()) {
      // The session and the code verifier live in the secure store, never in the preferences.
      // Without a working one (no Secret Service), a file only this user can read.
      sessionStorage = std::make_shared<backend::SessionStorage>(std::make_shared<backend::FallbackCredentialStore>(
          std::make_shared<KeychainCredentialStore>(), dataDir, store, [] { postSessionFileNotice(); }));
      client = std::make_shared<backend::CloudClient>(
          backend::CloudClient::Options{backend.url, backend.publishableKey, sessionStorage, true});
    }
  } catch (const std::exception& e) {
    throw StartupError(std::string("The cloud backend could not be initialised: ") + e.what());
  }

  auto& p = result.preferences;
  p.sidebarCollapsed = store->getBool(state::kSidebarCollapsedKey).value_or(false);
  p.showBrokerIconInSelector = store->getBool("ui_show_broker_icon_in_selector").value_or(true);
  p.propCalcInstrumentsCollapsed = store->getBool(state::kPropCalcInstrumentsCollapsedKey).value_or(false);
  p.propCalcStreaksCollapsed = store->getBool(state::kPropCalcStreaksCollapsedKey).value_or(false);

  std::vector<state::Override> overrides;
  overrides.push_back(state::preferencesStoreProvider.overrideWithValue(store));
  overrides.push_back(state::sidebarLayoutProvider.overrideWith(
      [store](state::Ref&) { return std::make_shared<state::SidebarLayoutNotifier>(store); }));
  const bool showIcons = p.showBrokerIconInSelector;
  overrides.push_back(state::showBrokerIconInSelectorProvider.overrideWith(
      [showIcons](state::Ref&) { return std::make_shared<state::ShowBrokerIconNotifier>(showIcons); }));
  const bool instrumentsFolded = p.propCalcInstrumentsCollapsed;
  const bool streaksFolded = p.propCalcStreaksCollapsed;
  overrides.push_back(state::propCalcInstrumentsCollapsedProvider.overrideWith([store, instrumentsFolded](state::Ref&) {
    return std::make_shared<state::PropCalcCollapseNotifier>(state::kPropCalcInstrumentsCollapsedKey,
                                                             instrumentsFolded, store);
  }));
  overrides.push_back(state::propCalcStreaksCollapsedProvider.overrideWith([store, streaksFolded](state::Ref&) {
    return std::make_shared<state::PropCalcCollapseNotifier>(state::kPropCalcStreaksCollapsedKey, streaksFolded,
                                                             store);
  }));
  if (client) {
    overrides.push_back(state::supabaseClientProvider.overrideWithValue(client));
    overrides.push_back(state::sessionStorageProvider.overrideWithValue(sessionStorage));
    overrides.push_back(state::webAuthHelperProvider.overrideWithValue(
        std::shared_ptr<backend::WebAuthHelper>(std::make_shared<DesktopWebAuthHelper>())));
  }
  overrides.push_back(state::openFileDialogProvider.overrideWithValue(
      std::shared_ptr<OpenFileDialog>(std::make_shared<QtOpenFileDialog>())));
  overrides.push_back(state::clipboardProvider.overrideWithValue(std::make_shared<QtClipboard>()));
  auto urlLauncher = std::make_shared<QtUrlLauncher>();
  overrides.push_back(state::urlLauncherProvider.overrideWithValue(urlLauncher));
  overrides.push_back(state::updaterWindowsProvider.overrideWithValue(std::shared_ptr<update::UpdaterWindows>(
      std::make_shared<QtUpdaterWindows>([] { return QApplication::activeWindow(); }, urlLauncher))));
  result.container = std::make_unique<state::ProviderContainer>(std::move(overrides));
  // The stored session is restored now; listeners made later are given its event.
  if (client) client->initialize();
  return result;
}

void deleteBrokerDebugFolder() {
  try {
    std::error_code ec;
    const std::filesystem::path documents = documentsRoot();
    // Only ever below an absolute documents folder, never the working folder.
    if (documents.empty() || !documents.is_absolute()) return;
    const std::filesystem::path folder = documents / "broker-debug";
    std::filesystem::remove_all(folder, ec);
    if (ec) debugLog("Startup", "broker-debug not deleted: " + ec.message());
  } catch (const std::exception& e) {
    debugLog("Startup", std::string("broker-debug not deleted: ") + e.what());
  }
}

}  // namespace vp::app
