#pragma once
// The manual sync of one broker connection and the progress the sync dialog follows.
#include <optional>
#include <string>

#include "services/import/analytics/sync_result.h"
#include "state/container/provider_container.h"

namespace vp::state {

inline constexpr const char* kConnectionNotFound = "Connection not found";

// The running or last broker sync.
struct SyncProgress {
  std::string connectionId;
  std::string connectionName;
  std::string message;  // what the sync is doing now
  bool isComplete = false;
  std::optional<SyncResult> result;  // set on completion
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

}  // namespace vp::state
