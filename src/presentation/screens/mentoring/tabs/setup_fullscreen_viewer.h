#pragma once
// The full-screen viewer of one image section of a mentee's setup.
#include <QWidget>

#include <vector>

#include "domain/utils/json.h"
#include "state/container/provider_container.h"

namespace vp {

// Opens the viewer over `parent`'s window on `images[index]`.
QWidget* showMenteeSetupFullscreenViewer(state::ProviderContainer& container, const std::vector<Json>& images, int index,
                                         QWidget* parent);

}  // namespace vp
