#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"

namespace vp {

QWidget* showMenteeSetupFullscreenViewer(state::ProviderContainer&, const std::vector<Json>&, int, QWidget*) {
  return nullptr;
}

}  // namespace vp
