#include "presentation/screens/setups/widgets/setup_images_actions.h"

#include <stdexcept>

#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/setups_provider.h"

namespace vp::setups {

SetupImagesActions setupImagesActionsFor(state::ProviderContainer& container) {
  state::ProviderContainer* c = &container;  // outlives every page of the run
  SetupImagesActions a;
  a.addImage = [c](const std::string& setupId, const std::string& sourcePath, const std::string& category,
                   SetupImagesActions::Done done) { state::addSetupImage(*c, setupId, sourcePath, category, done); };
  a.deleteImage = [c](const std::string& imageId) { state::deleteSetupImage(*c, imageId); };
  a.updateCaption = [c](const std::string& imageId, const std::optional<std::string>& caption) {
    state::updateImageCaption(*c, imageId, caption);
  };
  a.updateAnnotations = [c](const std::string& imageId, const std::optional<std::string>& json, bool visible) {
    auto dao = c->read(state::setupsDaoProvider);
    if (!dao) throw std::runtime_error("The database is not open");
    dao->updateImageAnnotations(imageId, json, visible);
  };
  a.pickImages = [c]() -> std::vector<std::string> {
    auto picker = c->read(state::openFileDialogProvider);
    if (!picker) return {};
    return picker->chooseOpenPaths({"Select images", "Images", {"png", "jpg", "jpeg", "webp", "gif", "bmp"}});
  };
  return a;
}

}  // namespace vp::setups
