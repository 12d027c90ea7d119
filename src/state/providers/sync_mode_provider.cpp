/*
 * Turns the storage mode a user has chosen into answers for the rest of the app: which namespaces
 * go to the cloud, which label to show, whether cloud sync is on. One constant table holds the
 * facts about each mode, and the pure conversions read from it. The stored choice is read from
 * preferences per user id into storageModeProvider, and the derived providers watch that value.
 * Writes go the other way: SyncModeNotifier changes the preference keys, then invalidates
 * storageModeProvider so that the choice is read again.
 */
#include "state/providers/sync_mode_provider.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "data/preferences/preferences_store.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

namespace {

struct ModeRow {
  StorageMode mode;
  // Also the text written to preferences, so renaming one makes choices already stored under the
  // old name read as no choice.
  const char* name;
  bool general, broker, mentor;
  const char* label;  // "%" stands for the mentor-family word
};

// rowOf indexes this table by the enum's numeric value, so the rows must stay in the order of the
// StorageMode enumerators. A new mode needs its row at the matching position and a larger array
// size.
constexpr std::array<ModeRow, 7> kModes{{
    {StorageMode::localOnly, "localOnly", false, false, false, "Local only"},
    {StorageMode::localPlusMentor, "localPlusMentor", false, false, true, "Local + % Cloud"},
    {StorageMode::localPlusBroker, "localPlusBroker", false, true, false, "Local + Broker Cloud"},
    {StorageMode::localPlusMentorBroker, "localPlusMentorBroker", false, true, true, "Local + % + Broker Cloud"},
    {StorageMode::fullCloud, "fullCloud", true, true, true, "Full Cloud"},
    {StorageMode::mentorLocalPlusTrader, "mentorLocalPlusTrader", false, false, true, "Local + % Cloud"},
    {StorageMode::mentorLocalPlusTraderBroker, "mentorLocalPlusTraderBroker", false, true, true,
     "Local + % + Broker Cloud"},
}};

const ModeRow& rowOf(StorageMode mode) { return kModes[static_cast<size_t>(mode)]; }

std::string boolText(bool b) { return b ? "true" : "false"; }

// Empty means no usable choice: the version is missing (counted as 0) or too old, the name is
// missing, or no row has that name. An old version hides the name even if it is still valid.
std::optional<StorageMode> readStoredMode(const PreferencesStore& prefs, const std::string& uid) {
  // A version key holding anything but an integer counts as missing.
  if (prefs.getInt(kStorageModeVersionKeyPrefix + uid).value_or(0) < kStorageModeVersion) return std::nullopt;
  const auto name = prefs.getString(kStorageModeKeyPrefix + uid);
  return name ? storageModeFromName(*name) : std::nullopt;
}

// Queues the task on the application object's event loop, so it runs after the current call has
// returned. Without an application object it runs at once, inside the caller.
void onNextTurn(std::function<void()> task) {
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  } else {
    task();
  }
}

// There are two levels of absence here: a null pointer means there is no value at all, while a
// pointer to an empty optional means the read found no choice. Callers have to test both before
// using the mode.
const std::optional<StorageMode>* storedMode(const StorageModeValue& v) { return v.valueOrNull(); }

}  // namespace

const char* storageModeName(StorageMode mode) { return rowOf(mode).name; }

std::optional<StorageMode> storageModeFromName(const std::string& name) {
  for (const auto& row : kModes)
    if (name == row.name) return row.mode;
  return std::nullopt;
}

std::string toString(StorageMode mode) { return std::string("StorageMode.") + storageModeName(mode); }

NamespaceSet StorageModeNamespaces::pushNamespaces(StorageMode mode) {
  const auto& row = rowOf(mode);
  NamespaceSet set;
  if (row.mentor) set.insert(kNamespaceMentor);
  if (row.broker) set.insert(kNamespaceBroker);
  if (row.general) set.insert(kNamespaceGeneral);
  return set;
}

// localPlusMentor with isMentor false gives "Local + Mentor Cloud"; mentorLocalPlusTrader with
// true gives "Local + Mentee Cloud". Just the first "%" is replaced, and labels without one stay
// as they are.
std::string StorageModeNamespaces::labelFor(StorageMode mode, bool isMentor) {
  std::string label = rowOf(mode).label;
  if (auto at = label.find('%'); at != std::string::npos) label.replace(at, 1, isMentor ? "Mentee" : "Mentor");
  return label;
}

std::string toString(SyncMode mode) { return mode == SyncMode::local ? "SyncMode.local" : "SyncMode.cloud"; }

std::string toString(const StorageView& v) {
  return "StorageView(isCloud: " + boolText(v.isCloud) + ", mentorOn: " + boolText(v.mentorOn) +
         ", brokerOn: " + boolText(v.brokerOn) + ")";
}

StorageView storageViewFor(StorageMode mode) {
  const auto& row = rowOf(mode);
  // Mentor comes before broker here, the reverse of their order in ModeRow. Both are bools, so a
  // swap would compile unnoticed.
  return {row.general, row.mentor, row.broker};
}

// General wins over everything, since fullCloud is the one mode that pushes it. {mentor, broker}
// gives mentorLocalPlusTraderBroker for a mentor and localPlusMentorBroker otherwise. A mentor
// with just broker still gets localPlusBroker, and an empty set gives localOnly.
StorageMode pickSmallestModeFor(const NamespaceSet& namespaces, bool isMentor) {
  const bool general = namespaces.count(kNamespaceGeneral) > 0;
  const bool mentor = namespaces.count(kNamespaceMentor) > 0;
  const bool broker = namespaces.count(kNamespaceBroker) > 0;
  if (general) return StorageMode::fullCloud;
  if (isMentor && mentor) return broker ? StorageMode::mentorLocalPlusTraderBroker : StorageMode::mentorLocalPlusTrader;
  if (mentor && broker) return StorageMode::localPlusMentorBroker;
  if (mentor) return StorageMode::localPlusMentor;
  if (broker) return StorageMode::localPlusBroker;
  return StorageMode::localOnly;
}

// Both mentor families produce the same view, so isMentor is needed to get back to the right one:
// {false, true, false} becomes mentorLocalPlusTrader or localPlusMentor.
StorageMode storageViewToMode(const StorageView& view, bool isMentor) {
  if (view.isCloud) return StorageMode::fullCloud;
  NamespaceSet set;
  if (view.mentorOn) set.insert(kNamespaceMentor);
  if (view.brokerOn) set.insert(kNamespaceBroker);
  return pickSmallestModeFor(set, isMentor);
}

const NotifierProvider<StorageModeNotifier> storageModeProvider("storageModeProvider", [](Ref& ref) {
  const bool configured = ref.watch(supabaseConfiguredProvider);
  const std::string uid = ref.watch(currentUserIdProvider);
  auto notifier = keepPreviousWhileLoading(ref, std::make_shared<StorageModeNotifier>(), std::make_pair(configured, uid));
  // These cases are settled at once and never look at preferences, so a mode stored under the id
  // has no effect here.
  if (!configured || uid == kDevLocalUserId) {
    notifier->setValue(StorageMode::localOnly);
    return notifier;
  }
  std::shared_ptr<PreferencesStore> prefs;
  try {
    prefs = ref.watch(preferencesStoreProvider);
  } catch (const std::exception& e) {
    notifier->setFailure(e.what());
    return notifier;
  }
  // The queued task holds the notifier weakly: if a rebuild has replaced it and nobody else keeps
  // it, the late read is dropped.
  std::weak_ptr<StorageModeNotifier> weak = notifier;
  onNextTurn([weak, prefs, uid] {
    auto self = weak.lock();
    if (!self) return;  // read again meanwhile
    try {
      // Thrown inside the try so that a null store ends as a failure value like any other read
      // error.
      if (!prefs) throw std::runtime_error("no preferences store");
      self->setValue(readStoredMode(*prefs, uid));
    } catch (const std::exception& e) {
      self->setFailure(e.what());
    }
  });
  return notifier;
});

// Having no value and having made no choice both fall back to localOnly, so nothing counts as
// cloud-enabled until a choice is known.
const Provider<StorageMode> effectiveStorageModeProvider("effectiveStorageModeProvider", [](Ref& ref) {
  const auto* mode = storedMode(ref.watch(storageModeProvider));
  return mode && *mode ? **mode : StorageMode::localOnly;
});

const Provider<bool> cloudSyncEnabledProvider("cloudSyncEnabledProvider", [](Ref& ref) {
  if (!ref.watch(supabaseConfiguredProvider)) return false;
  if (!isAuthenticated(ref.watch(authStateProvider))) return false;
  const auto* mode = storedMode(ref.watch(storageModeProvider));
  return mode && *mode && **mode != StorageMode::localOnly;
});

// Looks at the mode alone, not at sign-in, so it can be true while cloudSyncEnabledProvider is
// false.
const Provider<bool> brokerCloudEnabledProvider("brokerCloudEnabledProvider", [](Ref& ref) {
  return StorageModeNamespaces::pushNamespaces(ref.watch(effectiveStorageModeProvider)).count(kNamespaceBroker) > 0;
});

const Provider<bool> mentorCloudEnabledProvider("mentorCloudEnabledProvider", [](Ref& ref) {
  return StorageModeNamespaces::pushNamespaces(ref.watch(effectiveStorageModeProvider)).count(kNamespaceMentor) > 0;
});

// False just when a finished read found no choice. Loading and failure answer true, so neither is
// mistaken for a user who has yet to choose.
const Provider<bool> hasSyncModeProvider("hasSyncModeProvider", [](Ref& ref) {
  if (!ref.watch(supabaseConfiguredProvider)) return true;
  const auto& value = ref.watch(storageModeProvider);
  if (value.kind != StorageModeValue::Kind::data) return true;
  return value.value && value.value->has_value();
});

const Provider<StorageModeValue> legacyStorageModeProvider("legacyStorageModeProvider", [](Ref& ref) {
  const std::string uid = ref.watch(currentUserIdProvider);
  try {
    auto prefs = ref.watch(preferencesStoreProvider);
    const auto text = prefs ? prefs->getString(kLegacySyncModeKeyPrefix + uid) : std::nullopt;
    if (text == "cloud") return StorageModeValue::data(StorageMode::fullCloud);
    if (text == "local") return StorageModeValue::data(StorageMode::localOnly);
    return StorageModeValue::data(std::nullopt);
  } catch (const std::exception& e) {
    return StorageModeValue::failure(e.what());
  }
});

// Loading and failure are also reported as data with no mode; a caller that must tell them apart
// has to watch storageModeProvider. Any mode other than localOnly counts as cloud, even one that
// pushes a single namespace.
const Provider<AsyncValue<std::optional<SyncMode>>> syncModeProvider("syncModeProvider", [](Ref& ref) {
  const auto& stored = ref.watch(storageModeProvider);
  if (stored.kind != StorageModeValue::Kind::data || !stored.value || !*stored.value)
    return AsyncValue<std::optional<SyncMode>>::data(std::nullopt);
  return AsyncValue<std::optional<SyncMode>>::data(**stored.value == StorageMode::localOnly ? SyncMode::local
                                                                                          : SyncMode::cloud);
});

const Provider<StorageView> storageViewProvider("storageViewProvider", [](Ref& ref) {
  return storageViewFor(ref.watch(effectiveStorageModeProvider));
});

bool SyncModeNotifier::setStorageMode(StorageMode mode) {
  const std::string uid = _container.read(currentUserIdProvider);
  auto prefs = _container.read(preferencesStoreProvider);
  // The name first: a version without a name still reads as no choice.
  const bool named = prefs->setString(kStorageModeKeyPrefix + uid, storageModeName(mode));
  const bool versioned = prefs->setInt(kStorageModeVersionKeyPrefix + uid, kStorageModeVersion);
  // Invalidated even after a failed write, so the state follows what the store really holds rather
  // than the mode asked for.
  _container.invalidate(storageModeProvider);
  return named && versioned;
}

bool SyncModeNotifier::clearMode() {
  const std::string uid = _container.read(currentUserIdProvider);
  auto prefs = _container.read(preferencesStoreProvider);
  bool ok = prefs->remove(kStorageModeKeyPrefix + uid);
  // The removal stands before "&& ok" so that it runs even when an earlier one failed; the other
  // way round, the short circuit would skip it and leave keys behind.
  ok = prefs->remove(kStorageModeVersionKeyPrefix + uid) && ok;
  ok = prefs->remove(kLegacySyncModeKeyPrefix + uid) && ok;
  _container.invalidate(storageModeProvider);
  return ok;
}

const NotifierProvider<SyncModeNotifier> syncModeNotifierProvider(
    "syncModeNotifierProvider", [](Ref& ref) { return std::make_shared<SyncModeNotifier>(ref.container()); });

}  // namespace vp::state
