#include "presentation/widgets/storage_mode_transition.h"

#include <QPointer>

#include <memory>

#include "domain/utils/log.h"
#include "presentation/screens/connections/broker_pause_warning_dialog.h"
#include "presentation/widgets/mentor_disconnect_warning_dialog.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/local_only_transition_dialog.h"
#include "services/cloud/cloud_client.h"
#include "services/sync_devices.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"

namespace vp::state {

const Provider<CleanupCloudRunner> cleanupCloudDataProvider("cleanupCloudDataProvider", [](Ref& ref) {
  std::weak_ptr<backend::CloudClient> weak = ref.watch(supabaseClientProvider);
  if (weak.expired()) return CleanupCloudRunner{};
  return CleanupCloudRunner([weak](const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done) {
    auto client = weak.lock();
    if (!client) {
      CleanupCloudOutcome gone;
      gone.error = "cleanup-cloud-data: no backend client";
      if (done) done(std::move(gone));
      return;
    }
    cleanupCloudData(*client, keep, std::move(done));
  });
});

void maybeCleanupCloudAfterMentorDisconnect(ProviderContainer& container, std::optional<StorageMode> mode,
                                            std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  try {
    const StorageMode judged = mode ? *mode : container.read(effectiveStorageModeProvider);
    if (judged == StorageMode::fullCloud || judged == StorageMode::localOnly) return finish();
    ProviderContainer* c = &container;
    whenSettled(container, menteeMentorsProvider, [c, judged, finish](const AsyncValue<MentorRelationshipList>& v) {
      try {
        if (v.hasError() || !v.hasValue()) return finish();
        for (const auto& rel : *v.value)
          if (rel.status == "active") return finish();
        const CleanupCloudRunner runner = c->read(cleanupCloudDataProvider);
        if (!runner) return finish();
        NamespaceSet keep = StorageModeNamespaces::pushNamespaces(judged);
        keep.erase(kNamespaceMentor);
        runner(keep, [finish](CleanupCloudOutcome outcome) {
          if (!outcome.ok()) debugLogLine("cleanup-after-disconnect failed: " + outcome.error);
          finish();
        });
      } catch (const std::exception& e) {
        debugLogLine(std::string("cleanup-after-disconnect failed: ") + e.what());
        finish();
      }
    });
  } catch (const std::exception& e) {
    debugLogLine(std::string("cleanup-after-disconnect failed: ") + e.what());
    finish();
  }
}

}  // namespace vp::state

namespace vp {

namespace {

using state::NamespaceSet;
using state::StorageMode;

const QColor kCloudSideEffectAmber(0xF5, 0xB9, 0x45);

NamespaceSet namespacesMinus(const NamespaceSet& a, const NamespaceSet& b) {
  NamespaceSet out;
  for (const auto& n : a)
    if (!b.count(n)) out.insert(n);
  return out;
}

std::vector<db::MentorRelationship> activeMentorRelationships(const state::AsyncValue<state::MentorRelationshipList>& v) {
  std::vector<db::MentorRelationship> out;
  if (v.hasError() || !v.hasValue()) return out;
  for (const auto& rel : *v.value)
    if (rel.status == "active") out.push_back(rel);
  return out;
}

// What one run of the transition carries from step to step.
struct ModeChangeFlow {
  QPointer<QWidget> context;
  state::ProviderContainer* container = nullptr;
  StorageMode newMode{}, oldMode{};
  NamespaceSet dropped, added;
  bool removePersonalCloudData = false;
  std::function<void(bool)> done;
  bool mounted() const { return !context.isNull(); }
  void answer(bool stored) {
    if (auto d = std::exchange(done, nullptr)) d(stored);
  }
};
using ModeChangeFlowPtr = std::shared_ptr<ModeChangeFlow>;

void modeChangeStore(ModeChangeFlowPtr flow);
void modeChangeAfterReport(ModeChangeFlowPtr flow);

void modeChangeGeneralStep(ModeChangeFlowPtr flow) {
  if (!flow->dropped.count(state::kNamespaceGeneral)) return modeChangeStore(flow);
  if (!flow->mounted()) return flow->answer(false);
  LeaveCloudWarningDialog::show(flow->context, [flow](LeaveCloudResult result) {
    if (result.choice != LeaveCloudChoice::confirm) return flow->answer(false);
    flow->removePersonalCloudData = result.removePersonalCloudData;
    modeChangeStore(flow);
  });
}

void modeChangeBrokerStep(ModeChangeFlowPtr flow) {
  if (!flow->dropped.count(state::kNamespaceBroker) || !flow->mounted()) return modeChangeGeneralStep(flow);
  readActiveBrokerConnections(*flow->container, [flow](std::vector<db::BrokerConnection> connections) {
    if (connections.empty()) return modeChangeGeneralStep(flow);
    if (!flow->mounted()) return flow->answer(false);
    BrokerPauseWarningDialog::show(flow->context, connections, [flow](BrokerToggleOffChoice choice) {
      if (choice == BrokerToggleOffChoice::cancel) return flow->answer(false);
      modeChangeGeneralStep(flow);
    });
  });
}

void modeChangeMentorStep(ModeChangeFlowPtr flow) {
  if (!flow->dropped.count(state::kNamespaceMentor)) return modeChangeBrokerStep(flow);
  readActiveMentorRelationships(*flow->container, [flow](std::vector<db::MentorRelationship> relationships) {
    if (relationships.empty()) return modeChangeBrokerStep(flow);
    if (!flow->mounted()) return flow->answer(false);
    MentorDisconnectWarningDialog::show(flow->context, *flow->container, relationships, [flow](MentorToggleOffResult r) {
      if (r.choice == MentorToggleOffChoice::cancel) return flow->answer(false);
      if (r.totalCount > 0 && r.disconnectedCount < r.totalCount && flow->mounted()) {
        showSnackBar(flow->context,
                     QStringLiteral("Disconnected %1 of %2 mentors. Others may have already disconnected or hit a "
                                    "network error.")
                         .arg(r.disconnectedCount)
                         .arg(r.totalCount),
                     4000, kCloudSideEffectAmber);
      }
      modeChangeBrokerStep(flow);
    });
  });
}

void modeChangeResync(ModeChangeFlowPtr flow) {
  if (flow->added.empty()) return;
  try {
    if (auto resync = flow->container->read(storageModeResyncProvider)) resync();
  } catch (const std::exception& e) {
    debugLogLine(std::string("[StorageModeChange] resync error: ") + e.what());
  }
}

// Tells the server what this device pushes from now on, before anything is removed: the
// clean-up keeps the personal journal while another device still pushes it.
void modeChangeReportDevice(ModeChangeFlowPtr flow, std::function<void()> next) {
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<PreferencesStore> prefs;
  try {
    client = flow->container->read(state::supabaseClientProvider);
    prefs = flow->container->read(state::preferencesStoreProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("[StorageModeChange] device report skipped: ") + e.what());
  }
  if (!client || !prefs || !client->currentUserId()) return next();
  reportSyncDevice(*client, syncDeviceId(*prefs), state::StorageModeNamespaces::pushNamespaces(flow->newMode),
                   [next](std::optional<int64_t>) { next(); });
}

void modeChangeAfterStore(ModeChangeFlowPtr flow) {
  modeChangeReportDevice(flow, [flow] { modeChangeAfterReport(flow); });
}

void modeChangeAfterReport(ModeChangeFlowPtr flow) {
  if (!flow->removePersonalCloudData) {
    modeChangeResync(flow);
    return flow->answer(true);
  }
  state::CleanupCloudRunner runner;
  try {
    runner = flow->container->read(state::cleanupCloudDataProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("[StorageModeChange] personal cloud cleanup failed: ") + e.what());
  }
  if (!runner) {
    modeChangeResync(flow);
    return flow->answer(true);
  }
  runner({state::kNamespaceBroker, state::kNamespaceMentor}, [flow](CleanupCloudOutcome outcome) {
    if (!outcome.ok()) debugLogLine("[StorageModeChange] personal cloud cleanup failed: " + outcome.error);
    // What the cloud kept and why (another device still syncs the journal).
    if (outcome.ok() && !outcome.result->warnings.empty() && flow->mounted()) {
      showSnackBar(flow->context, QString::fromStdString(outcome.result->warnings.front()), 6000,
                   kCloudSideEffectAmber);
    }
    modeChangeResync(flow);
    flow->answer(true);
  });
}

void modeChangeStore(ModeChangeFlowPtr flow) {
  if (!flow->mounted()) return flow->answer(false);
  flow->container->notifier(state::syncModeNotifierProvider).setStorageMode(flow->newMode);
  if (!flow->dropped.count(state::kNamespaceMentor)) return modeChangeAfterStore(flow);
  // Judged by the mode just stored: the effective mode may still be the old one while it is
  // read back.
  state::maybeCleanupCloudAfterMentorDisconnect(*flow->container, flow->newMode, [flow] { modeChangeAfterStore(flow); });
}

}  // namespace

const state::Provider<std::function<void()>> storageModeResyncProvider(
    "storageModeResyncProvider", [](state::Ref& ref) {
      state::ProviderContainer* c = &ref.container();
      return std::function<void()>([c] {
        // The sync reads the mode, so it starts once the stored mode has been read back.
        state::whenSettled(*c, state::storageModeProvider, [c](const state::StorageModeValue&) {
          try {
            c->read(state::syncHealthNotifierProvider)->triggerSync();
          } catch (const std::exception& e) {
            debugLogLine(std::string("[StorageModeChange] resync error: ") + e.what());
          }
        });
      });
    });

void readActiveBrokerConnections(state::ProviderContainer& container,
                                 std::function<void(std::vector<db::BrokerConnection>)> done) {
  state::whenSettled(container, state::brokerConnectionsProvider,
                     [done](const state::AsyncValue<state::BrokerConnectionList>& v) {
                       std::vector<db::BrokerConnection> out;
                       if (!v.hasError() && v.hasValue())
                         for (const auto& c : *v.value)
                           if (c.status == "connected" || c.status == "error") out.push_back(c);
                       done(std::move(out));
                     });
}

void readActiveMentorRelationships(state::ProviderContainer& container,
                                   std::function<void(std::vector<db::MentorRelationship>)> done) {
  state::ProviderContainer* c = &container;
  state::whenSettled(container, state::mentorMenteesProvider,
                     [c, done](const state::AsyncValue<state::MentorRelationshipList>& asMentor) {
                       auto mentees = activeMentorRelationships(asMentor);
                       state::whenSettled(*c, state::menteeMentorsProvider,
                                          [done, mentees](const state::AsyncValue<state::MentorRelationshipList>& v) {
                                            done(mentees.empty() ? activeMentorRelationships(v) : mentees);
                                          });
                     });
}

void applyStorageModeChange(QWidget* context, StorageMode newMode, StorageMode oldMode,
                            state::ProviderContainer& container, std::function<void(bool)> done) {
  auto flow = std::make_shared<ModeChangeFlow>();
  flow->context = context;
  flow->container = &container;
  flow->newMode = newMode;
  flow->oldMode = oldMode;
  flow->done = std::move(done);
  if (newMode == oldMode) return flow->answer(false);
  const auto oldNs = state::StorageModeNamespaces::pushNamespaces(oldMode);
  const auto newNs = state::StorageModeNamespaces::pushNamespaces(newMode);
  flow->dropped = namespacesMinus(oldNs, newNs);
  flow->added = namespacesMinus(newNs, oldNs);
  modeChangeMentorStep(flow);
}

}  // namespace vp
