#pragma once
// The screenshot store of trades and the file picker it opens. The picker is none until
// start-up puts the window system's file dialog in.
#include <memory>

#include "services/images/image_service.h"
#include "services/platform/open_file_dialog.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<OpenFileDialog>> openFileDialogProvider;
extern const Provider<std::shared_ptr<ImageService>> imageServiceProvider;

}  // namespace vp::state
