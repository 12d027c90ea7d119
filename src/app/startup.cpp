#include "app/startup.h"

#include <filesystem>

#include <QApplication>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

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
#include "state/providers/account_links_provider.h"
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

// A lock this process holds: the descriptor its flock is on. The kernel lets go of a flock
// when its process ends, however it ends, so a lock file left behind (a killed run, a copy
// of the folder, a process id used again by another program) never stands for a running
// instance: only a held flock does.
struct HeldLock {
  int fd = -1;
  std::filesystem::path file;
  bool removeAtEnd = false;  // a lock file of ours, not a folder that stood in its place
  ~HeldLock() {
    if (fd < 0) return;
    // Removed while still held, and only while the name still leads to the locked file.
    struct stat held {}, named {};
    if (removeAtEnd && ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      ::unlink(file.c_str());
    ::close(fd);
  }
};

namespace {

// Locks this process holds, by file: a second start in the same process (tests) shares
// the first one's lock instead of finding its own process in the way.
std::mutex& heldMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<HeldLock>>& heldLocks() {
  static std::map<std::string, std::weak_ptr<HeldLock>> held;
  return held;
}

// What stands at the lock's path when it is neither a file nor a folder: no lock can be
// made there, and nothing of ours is to remove it (nor followed, for a link). None for a
// file, a folder or nothing at all.
std::optional<std::string> notALockFile(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec) return std::nullopt;  // unreadable: the lock itself says why
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::directory: return std::nullopt;
    case fs::file_type::symlink: return "A symbolic link";
    default: return "Something other than a file";
  }
}

// Whether any process holds a lock on the file (device and inode): for a lock file this
// user may not open (left by a run of another user), the kernel's lock table tells.
bool lockedByAnyProcess(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  if (!locks) return true;  // cannot tell: never take a lock that may be held
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string field;
    while (fields >> field)
      if (field == wanted) return true;
  }
  return false;
}

// The host named on the third line of a lock file's text; empty when there is none.
std::string hostOfLockText(int fd) {
  char buffer[512];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return {};
  std::istringstream lines(std::string(buffer, static_cast<size_t>(n)));
  std::string line;
  for (int i = 0; i < 3 && std::getline(lines, line); ++i)
    if (i == 2) return line;
  return {};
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
  if (auto what = notALockFile(file)) {
    _outcome = Outcome::failed;
    _error = *what + " stands where the data folder's lock file should be; remove it, then start Vorn Plix again.\n" +
             file.string();
    return;
  }
  auto failWith = [&](int err) {
    _outcome = Outcome::failed;
    _error = describeFolderProblem(dataDir, dataDir, false, std::error_code(err, std::generic_category()));
  };
  // A few rounds: the lock file may be removed or replaced between its open and its flock
  // (the instance that held it ending).
  for (int round = 0; round < 5; ++round) {
    struct stat st {};
    const bool present = ::lstat(file.c_str(), &st) == 0;
    auto lock = std::make_shared<HeldLock>();
    lock->file = file;
    const bool folder = present && S_ISDIR(st.st_mode);
    if (folder) {
      // A folder where the lock file goes: it is locked in the file's place, and kept.
      lock->fd = ::open(file.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
      lock->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      // Another user's lock file (a run under another account): a flock needs no write access.
      if (lock->fd < 0 && present && (errno == EACCES || errno == EPERM))
        lock->fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (lock->fd < 0 && present && (errno == EACCES || errno == EPERM)) {
        // Not even readable: left over unless a process still holds it.
        if (lockedByAnyProcess(st)) {
          _outcome = Outcome::heldByAnother;
          return;
        }
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
          failWith(errno);
          return;
        }
        continue;
      }
    }
    if (lock->fd < 0) {
      failWith(errno);
      return;
    }
    if (::flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        _outcome = Outcome::heldByAnother;
        return;
      }
      failWith(err);
      return;
    }
    struct stat held {}, named {};
    if (::fstat(lock->fd, &held) != 0 || ::lstat(file.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
      continue;  // the name leads elsewhere now: lock what stands there
    // Only now ours to remove: a lock that was refused belongs to the instance holding it.
    lock->removeAtEnd = !folder;
    if (!folder) {
      const std::string host = hostOfLockText(lock->fd);
      const std::string here = QSysInfo::machineHostName().toStdString();
      if (!host.empty() && host != here)
        _notice = "The data folder was last used by Vorn Plix on another computer (" + host +
                  "); its lock file was left behind and has been replaced.\n" + file.string();
      // Who holds it, for a person who looks; a full disk may refuse the text, which the
      // flock does not need.
      const std::string text = std::to_string(::getpid()) + "\nvorn-plix\n" + here + "\n";
      if (::ftruncate(lock->fd, 0) == 0 && ::pwrite(lock->fd, text.data(), text.size(), 0) < 0) {
        // ignored: see above
      }
      if (held.st_uid == ::geteuid()) ::fchmod(lock->fd, 0600);
    }
    _outcome = Outcome::acquired;
    heldLocks()[file.string()] = lock;
    _lock = std::move(lock);
    return;
  }
  failWith(EBUSY);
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
      // Without a working one (no Secret Service), a file only this user can read. Kept per
      // data folder and backend: a trial folder never uses (or drops) another one's session.
      const std::string scope = backend::SessionStorage::scopeFor(dataDir, backend.url);
      sessionStorage = std::make_shared<backend::SessionStorage>(
          std::make_shared<backend::FallbackCredentialStore>(std::make_shared<KeychainCredentialStore>(), dataDir, store,
                                                             [] { postSessionFileNotice(); }, scope),
          scope);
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
  if (client) {
    // A stored session the server refuses at start (ended on another device, a password
    // changed there) ends before the first event, which then comes without a session and
    // no sign-out: the sign-in page still says why the person is there.
    state::ProviderContainer* container = result.container.get();
    std::weak_ptr<backend::CloudClient> weak = client;
    client->onAuthStateChange([container, weak](const backend::AuthState& auth) {
      if (auth.event != backend::AuthChangeEvent::initialSession || auth.session) return;
      const auto c = weak.lock();
      if (!c) return;
      const std::string& reason = c->sessionEndReason();
      const char* text = reason == "banned"   ? state::kSessionBannedNotice
                         : reason == "reused" ? state::kSessionReusedNotice
                         : reason == "ended"  ? state::kSessionEndedNotice
                                              : nullptr;
      if (text) container->notifier(state::signInNoticeProvider).show(text);
    });
    // The stored session is restored now; listeners made later are given its event.
    client->initialize();
  }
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
