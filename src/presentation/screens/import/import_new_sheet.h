#pragma once
// The create-sheet dialog as the import wizard opens it: without its currency field (the
// preview dialog chooses the currency).
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {

// `onResult` gets the new sheet's id (already the default and selected sheet), or none.
void openImportCreateSheetDialog(QWidget* context, state::ProviderContainer& container,
                                 std::function<void(std::optional<std::string>)> onResult);

}  // namespace vp
