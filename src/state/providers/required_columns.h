#pragma once
// Adding the columns a feature needs to the current sheet's template (the psyche screens
// offer it when data is missing).
#include <functional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

namespace vp::state {

// Makes the template writable (copying a system template and announcing the copy through
// `showSnackBar`, when given), then adds or restores a column of each requested type
// the template lacks and fills the auto outputs they make possible on the current sheet.
// Returns how many columns were added or restored; 0 without a current template. The
// caller shows `addedColumnsMessage` when it is above 0.
int addRequiredColumns(ProviderContainer& container, std::function<void(const std::string&)> showSnackBar,
                       const std::vector<std::string>& semanticTypes);

// "Added 1 column to this sheet", "Added 3 columns to this sheet".
std::string addedColumnsMessage(int count);

}  // namespace vp::state
