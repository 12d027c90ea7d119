#pragma once
// Changing the storage mode. Before namespaces leave the cloud the user confirms what stops
// working (mentor relationships, broker connections, the journal itself); after the new mode
// is stored the cloud keeps only what belongs there, and added namespaces sync at once.
#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"
#include "data/database/tables/mentor_relationships.h"
#include "services/sync_storage_cleanup.h"
#include "state/container/provider_container.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::state {

// Cloud clean-ups of the storage modes: the runner of the backend's clean-up function, and the
// clean-up after the user's last mentor relationship ended, which removes the mentor
// namespace's rows that the mode no longer keeps in the cloud.

// Calls "cleanup-cloud-data" with a keep set; empty without a backend client.
using CleanupCloudRunner =
    std::function<void(const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done)>;
extern const Provider<CleanupCloudRunner> cleanupCloudDataProvider;

// After a mentor relationship ended: unless the mode is full cloud or local only, or the
// user is still the mentee of an active relationship, or there is no backend client, the
// cloud keeps only the mode's namespaces without "mentor". `mode` is the mode to judge by
// (a mode change passes the one it just stored); none reads the effective mode. Never fails;
// `done` runs when it is over.
void maybeCleanupCloudAfterMentorDisconnect(ProviderContainer& container, std::optional<StorageMode> mode = {},
                                            std::function<void()> done = {});

// Runs `done` with the provider's value once it is not loading: at once when it is not, else
// after the change that ends the loading. A provider that cannot be read gives an error value.
template <class N>
void whenSettled(ProviderContainer& container, const NotifierProvider<N>& provider,
                 std::function<void(const typename N::State&)> done) {
  using S = typename N::State;
  try {
    const S& now = container.read(provider);
    if (!now.isLoading()) {
      done(now);
      return;
    }
    auto holder = std::make_shared<Subscription>();
    auto fired = std::make_shared<bool>(false);
    *holder = container.listen(provider, [holder, fired, done](const S& value) {
      if (*fired || value.isLoading()) return;
      *fired = true;
      // Not from inside the container's own notification.
      if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [holder] { holder->cancel(); }, Qt::QueuedConnection);
      done(value);
    });
  } catch (const std::exception& e) {
    done(S::failure(e.what()));
  }
}

}  // namespace vp::state

namespace vp {

// The manual sync a mode change starts once the new mode has been read back; the sync health
// notifier's run by default.
extern const state::Provider<std::function<void()>> storageModeResyncProvider;

// `done(true)` when the new mode was stored; false when nothing changed (the same mode, a
// dialog cancelled or dismissed, `context` gone). Relationships disconnected in the mentor
// step stay disconnected whatever comes after. The clean-ups after the store never undo it.
// `container` is not owned and outlives the flow.
void applyStorageModeChange(QWidget* context, state::StorageMode newMode, state::StorageMode oldMode,
                            state::ProviderContainer& container, std::function<void(bool)> done = {});

// The user's active broker connections (status "connected" or "error"); empty on errors.
void readActiveBrokerConnections(state::ProviderContainer& container,
                                 std::function<void(std::vector<db::BrokerConnection>)> done);
// The active relationships in which the user is the mentor, or else those in which the user
// is the mentee; empty on errors.
void readActiveMentorRelationships(state::ProviderContainer& container,
                                   std::function<void(std::vector<db::MentorRelationship>)> done);

}  // namespace vp
