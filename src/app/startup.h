#pragma once
// The start-up steps that run before the root window: they prepare the process and make the
// root state container. Split from main so the failure path can be tested.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "state/container/provider_container.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::app {

// Values read from the preferences store at start, each with its default.
struct StartupPreferences {
  bool sidebarCollapsed = false;
  bool showBrokerIconInSelector = true;
  bool propCalcInstrumentsCollapsed = false;
  bool propCalcStreaksCollapsed = false;
  bool operator==(const StartupPreferences&) const = default;
};

// A step whose failure stops start-up before the window shows. The text is for the user:
// one sentence, and for a folder the folder's path on a line of its own.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HeldLock;

// One running instance per data folder: a flock on the lock file in it, held for the
// object's life and removed with it. Only a live process's flock counts, so a lock file
// left by a process that has ended (killed, or its folder copied, or its id now another
// program's), one of another user and one on a full disk are taken over; one written on
// another computer is too, with a notice. A folder at the lock's path is locked in its
// place and kept; a symbolic link or anything else but a file or folder fails, naming it.
class InstanceLock {
 public:
  enum class Outcome { acquired, heldByAnother, failed };
  explicit InstanceLock(const std::filesystem::path& dataDir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  Outcome outcome() const { return _outcome; }
  // Why the lock could not be made (failed only).
  const std::string& error() const { return _error; }
  // What the user is told once when the lock was taken over from another computer's
  // (the lock's path on the last line); empty otherwise.
  const std::string& notice() const { return _notice; }
  static constexpr const char* kFileName = "vorn_plix.lock";

 private:
  std::shared_ptr<HeldLock> _lock;  // shared by the locks of this process on one folder
  Outcome _outcome = Outcome::failed;
  std::string _error;
  std::string _notice;
};

// What a second instance on the same data folder tells the user before it ends (code 0).
inline constexpr const char* kAlreadyRunningMessage = "Vorn Plix is already running.";

struct StartupResult {
  // Held for the whole run; none when start-up stopped early.
  std::unique_ptr<InstanceLock> lock;
  // Another instance holds the data folder: nothing else was done and nothing is shown.
  bool alreadyRunning = false;
  std::unique_ptr<state::ProviderContainer> container;
  StartupPreferences preferences;
};

// Time zones, broker registry, the data folder and its instance lock, the images folder
// (errors ignored) and the legacy image move in the background, the backend client, the
// preferences store and the root container. Throws StartupError saying what failed.
StartupResult prepareStartup(const state::BackendConfig& backend);

// The sentence and path line for a data folder that could not be made or written.
std::string describeFolderProblem(const std::filesystem::path& dataDir, const std::filesystem::path& failed,
                                  bool create, const std::error_code& why);

// Deletes "<documents>/broker-debug" with everything in it; failures are ignored.
void deleteBrokerDebugFolder();

}  // namespace vp::app
