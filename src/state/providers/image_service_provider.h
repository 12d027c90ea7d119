#pragma once
// The screenshot store of trades with the file picker it opens, and image sync. The picker
// is none until start-up puts the window system's file dialog in. Both are made again when
// the database, the cloud storage or the storage mode changes.
#include <memory>

#include "services/images/image_service.h"
#include "services/images/image_sync_service.h"
#include "services/platform/open_file_dialog.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<OpenFileDialog>> openFileDialogProvider;
extern const Provider<std::shared_ptr<ImageService>> imageServiceProvider;
extern const Provider<std::shared_ptr<ImageSyncService>> imageSyncServiceProvider;

// After a pull: fetches the screenshot files the pulled rows name and this machine lacks,
// telling tradeImageFetchesProvider of each. Nothing once `alive` is gone or false.
void fetchPulledImages(ProviderContainer& container, std::weak_ptr<bool> alive);

}  // namespace vp::state
