#pragma once
// What the setup images panel and its viewer may do to stored images, as plain actions: the
// widgets know no store, the detail screen hands them these. Actions may throw; the widgets
// catch where the user's action started and show the error.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp::state {
class ProviderContainer;
}

namespace vp::setups {

struct SetupImagesActions {
  using Done = std::function<void(std::exception_ptr error)>;
  // Stores one picked file in the category of the setup; `done` runs on the UI thread once
  // it is over, with the error that stopped it, if any.
  std::function<void(const std::string& setupId, const std::string& sourcePath, const std::string& category,
                     Done done)>
      addImage;
  std::function<void(const std::string& imageId)> deleteImage;
  std::function<void(const std::string& imageId, const std::optional<std::string>& caption)> updateCaption;
  // Writes the notes and their visible flag only: no time stamp, nothing queued.
  std::function<void(const std::string& imageId, const std::optional<std::string>& annotationsJson, bool visible)>
      updateAnnotations;
  // The platform picker with multiple selection: the files in pick order, none when cancelled.
  std::function<std::vector<std::string>()> pickImages;
};

// The setup operations of the state container, the setups DAO and the platform picker.
SetupImagesActions setupImagesActionsFor(state::ProviderContainer& container);

}  // namespace vp::setups
