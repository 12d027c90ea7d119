#include "state/providers/image_service_provider.h"

#include "state/providers/database_provider.h"

namespace vp::state {

const Provider<std::shared_ptr<OpenFileDialog>> openFileDialogProvider(
    "openFileDialogProvider", [](Ref&) { return std::shared_ptr<OpenFileDialog>(); });

const Provider<std::shared_ptr<ImageService>> imageServiceProvider("imageServiceProvider", [](Ref& ref) {
  return std::make_shared<ImageService>(ref.watch(databaseProvider), ref.watch(openFileDialogProvider));
});

}  // namespace vp::state
