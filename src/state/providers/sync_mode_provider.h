#pragma once
// The storage mode: which push namespaces ("general", "broker", "mentor") leave this
// machine. It is chosen per user and kept in the preferences; the providers here tell the
// rest of the app whether cloud sync, broker cloud and mentor cloud are on.
#include <optional>
#include <set>
#include <string>

#include "state/container/provider_container.h"

namespace vp::state {

inline constexpr const char* kNamespaceGeneral = "general";
inline constexpr const char* kNamespaceBroker = "broker";
inline constexpr const char* kNamespaceMentor = "mentor";

// In this order; the stored form is the name.
enum class StorageMode {
  localOnly,
  localPlusMentor,
  localPlusBroker,
  localPlusMentorBroker,
  fullCloud,
  mentorLocalPlusTrader,
  mentorLocalPlusTraderBroker,
};

using NamespaceSet = std::set<std::string>;

const char* storageModeName(StorageMode mode);
// The mode of that name, comparing the seven names in order; none for any other text.
std::optional<StorageMode> storageModeFromName(const std::string& name);
// "StorageMode." + name.
std::string toString(StorageMode mode);

// The fixed tables of the modes.
struct StorageModeNamespaces {
  static NamespaceSet pushNamespaces(StorageMode mode);
  // "Mentee" stands in the mentor family's labels when the user is a mentor, else "Mentor".
  static std::string labelFor(StorageMode mode, bool isMentor);
};

// The older two-valued choice, for callers that only ask whether any cloud sync is chosen.
enum class SyncMode { local, cloud };
std::string toString(SyncMode mode);

// What the mode pickers edit: the cloud choice (every namespace) or the two service
// toggles of the local choice.
struct StorageView {
  bool isCloud = false;
  bool mentorOn = false;
  bool brokerOn = false;
  bool operator==(const StorageView&) const = default;
  StorageView copyWith(std::optional<bool> isCloud = {}, std::optional<bool> mentorOn = {},
                       std::optional<bool> brokerOn = {}) const {
    return {isCloud.value_or(this->isCloud), mentorOn.value_or(this->mentorOn), brokerOn.value_or(this->brokerOn)};
  }
};
std::string toString(const StorageView& view);
StorageView storageViewFor(StorageMode mode);

// The smallest mode whose namespaces cover `namespaces`.
StorageMode pickSmallestModeFor(const NamespaceSet& namespaces, bool isMentor);
// A view cannot tell the trader and mentor families apart; `isMentor` decides.
StorageMode storageViewToMode(const StorageView& view, bool isMentor);

// Preference keys, each followed by the user id.
inline constexpr const char* kStorageModeKeyPrefix = "cloud_sync_mode_v2_";
inline constexpr const char* kStorageModeVersionKeyPrefix = "cloud_sync_mode_version_";
inline constexpr const char* kLegacySyncModeKeyPrefix = "cloud_sync_mode_";
inline constexpr int64_t kStorageModeVersion = 2;

using StorageModeValue = AsyncValue<std::optional<StorageMode>>;

// The stored mode of the current user, read on the next turn of the event loop (at once
// without one). Local only without a backend or for the local placeholder user; none
// below version 2 or for a name no mode carries. Read again, it keeps the user's last
// value while loading.
class StorageModeNotifier : public AsyncNotifier<std::optional<StorageMode>> {
 public:
  void setValue(std::optional<StorageMode> mode) { setData(mode); }
  void setFailure(std::string message) { setError(std::move(message)); }
};
extern const NotifierProvider<StorageModeNotifier> storageModeProvider;

// The stored mode, or local only while there is none (loading without an earlier value,
// an error, no choice yet).
extern const Provider<StorageMode> effectiveStorageModeProvider;
// Signed in to a configured backend with a stored mode other than local only.
extern const Provider<bool> cloudSyncEnabledProvider;
// The effective mode pushes "broker", respectively "mentor".
extern const Provider<bool> brokerCloudEnabledProvider;
extern const Provider<bool> mentorCloudEnabledProvider;
// False only once the stored mode has loaded and holds none; the router then sends a
// signed-in user to "/mode-selection".
extern const Provider<bool> hasSyncModeProvider;
// From the legacy single switch: "cloud" is full cloud, "local" local only, else none.
extern const Provider<StorageModeValue> legacyStorageModeProvider;
// None while the mode loads, fails or is not chosen; else local for local only, cloud for
// every other mode.
extern const Provider<AsyncValue<std::optional<SyncMode>>> syncModeProvider;
extern const Provider<StorageView> storageViewProvider;

class SyncModeNotifier : public Notifier<int> {
 public:
  // `container` is not owned and outlives the notifier.
  explicit SyncModeNotifier(ProviderContainer& container) : _container(container) {}
  // Stores the mode's name, then the version, and reads the mode again. False when the
  // preferences file could not be written (the values are kept for this run).
  bool setStorageMode(StorageMode mode);
  // Removes the three keys of the current user; the user then chooses again.
  bool clearMode();

 private:
  ProviderContainer& _container;
};
extern const NotifierProvider<SyncModeNotifier> syncModeNotifierProvider;

}  // namespace vp::state
