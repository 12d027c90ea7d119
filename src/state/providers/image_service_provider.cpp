#include "state/providers/image_service_provider.h"

#include <exception>

#include "domain/utils/log.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::state {

namespace {

// The namespaces whose screenshots may leave the machine.
std::set<std::string> uploadNamespaces(Ref& ref) {
  return StorageModeNamespaces::pushNamespaces(ref.watch(effectiveStorageModeProvider));
}

}  // namespace

const Provider<std::shared_ptr<OpenFileDialog>> openFileDialogProvider(
    "openFileDialogProvider", [](Ref&) { return std::shared_ptr<OpenFileDialog>(); });

const Provider<std::shared_ptr<ImageService>> imageServiceProvider("imageServiceProvider", [](Ref& ref) {
  return std::make_shared<ImageService>(ref.watch(databaseProvider), ref.watch(openFileDialogProvider),
                                        ImageService::FolderSource{}, ref.watch(cloudStorageProvider),
                                        uploadNamespaces(ref));
});

const Provider<std::shared_ptr<ImageSyncService>> imageSyncServiceProvider("imageSyncServiceProvider", [](Ref& ref) {
  return std::make_shared<ImageSyncService>(ref.watch(databaseProvider), ref.watch(cloudStorageProvider),
                                            uploadNamespaces(ref));
});

void fetchPulledImages(ProviderContainer& container, std::weak_ptr<bool> alive) {
  auto stillAlive = [alive] {
    const auto token = alive.lock();
    return token && *token;
  };
  if (!stillAlive()) return;
  try {
    const auto& images = container.read(imageSyncServiceProvider);
    const std::string userId = container.read(currentUserIdProvider);
    if (!images || !images->hasCloud() || userId.empty()) return;
    ProviderContainer* held = &container;
    images->fetchPulledImages(
        userId,
        [held, stillAlive](const std::string& id, ImageSyncService::Fetch what) {
          if (!stillAlive()) return;
          auto& fetches = held->notifier(tradeImageFetchesProvider);
          switch (what) {
            case ImageSyncService::Fetch::queued: return fetches.queued(id);
            case ImageSyncService::Fetch::landed: return fetches.landed(id);
            case ImageSyncService::Fetch::failed: return fetches.failed(id);
          }
        },
        [](int, std::exception_ptr error) {
          if (!error) return;
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            debugLogLine(std::string("[ImageSync] Fetch after pull failed: ") + e.what());
          } catch (...) {
          }
        });
  } catch (const std::exception& e) {
    debugLogLine(std::string("[ImageSync] Fetch after pull failed: ") + e.what());
  }
}

}  // namespace vp::state
