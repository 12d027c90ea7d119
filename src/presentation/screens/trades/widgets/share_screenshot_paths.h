#pragma once
// Screenshot files of a trade as the share card may read them: only files inside the images
// folder, so that a stored path can never point the card at another folder.
#include <optional>
#include <string>

namespace vp {

// The stored path re-rooted into `imagesRoot` when that file exists, else the stored path
// itself when it already lies inside the root and exists; none otherwise.
std::optional<std::string> resolveConfinedScreenshot(const std::string& stored, const std::string& imagesRoot);

}  // namespace vp
