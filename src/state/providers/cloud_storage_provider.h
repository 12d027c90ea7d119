#pragma once
// The cloud object store as the app reaches it: one service for moving the user's own
// screenshots, which exists only while cloud sync is on, and one for showing cloud
// pictures, which exists whenever a signed-in user has a backend.
#include <memory>

#include "services/cloud/cloud_storage_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

// None unless the backend is configured and cloud sync is enabled.
extern const Provider<std::shared_ptr<CloudStorageService>> cloudStorageProvider;
// None unless the backend is configured and the user is signed in, in every storage mode.
extern const Provider<std::shared_ptr<CloudStorageService>> imageViewerCloudProvider;

}  // namespace vp::state
