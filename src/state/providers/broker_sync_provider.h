#pragma once
// The manual sync of one broker connection and the progress the sync dialog follows.
#include <optional>
#include <string>

#include "services/import/analytics/sync_result.h"
#include "state/container/provider_container.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

inline constexpr const char* kConnectionNotFound = "Connection not found";

// The running or last broker sync.
struct SyncProgress {
  std::string connectionId;
  std::string connectionName;
  std::string message;  // what the sync is doing now
  bool isComplete = false;
  std::optional<SyncResult> result{};  // set on completion
  bool needsReauth = false;          // the connection's credentials must be entered again
  bool operator==(const SyncProgress&) const = default;
};

// None until a sync publishes; cleared when its dialog is closed.
inline const NotifierProvider<ValueNotifier<std::optional<SyncProgress>>> syncProgressProvider(
    "syncProgressProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<SyncProgress>>>(); });

// A progress is held and not complete, whichever connection it belongs to.
extern const Provider<bool> isSyncingProvider;

class BrokerConnectionsNotifier : public Notifier<int> {
 public:
  // `container` is not owned and outlives the notifier.
  explicit BrokerConnectionsNotifier(ProviderContainer& container) : _container(container) {}

  // Syncs one connection through the broker-sync server. Throws "Connection not found"
  // (before any progress) for a missing connection; MetaTrader connections return an
  // empty result at once. Any other failure completes the progress with that one error,
  // is recorded in the sync counters and is thrown again. The manual-sync interval is
  // the caller's to enforce.
  SyncResult syncConnection(const std::string& connectionId);

 private:
  ProviderContainer& _container;
};

extern const NotifierProvider<BrokerConnectionsNotifier> brokerConnectionsNotifierProvider;

inline constexpr const char* kLegacyRelabelDoneKeyPrefix = "p5_legacy_relabel_done_";

// The once-per-user recovery of broker trades verified under the old hash scheme (api_sync
// trades with a hash below version 2). It does nothing once the user's done flag is set,
// while broker cloud is off, or when no such trade exists; the recovery itself comes with
// the broker sync's reconciliations. Never throws; its lines go to the sync log ("P5: ").
struct BrokerLegacyReconcile {
  // Whether legacy verified trades were found and wait for recovery.
  static bool runOnce(ProviderContainer& container, db::AppDatabase& db, const std::string& userId);
};

}  // namespace vp::state
