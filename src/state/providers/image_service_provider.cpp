#include "state/providers/image_service_provider.h"

#include "state/providers/cloud_storage_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_mode_provider.h"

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

}  // namespace vp::state
