#pragma once
// The ways into the import wizard that other screens open.
#include "state/container/provider_container.h"

class QWidget;

namespace vp {

// The generic CSV import; unless `targetChosen` it first asks for the target sheet.
void importFromFile(QWidget* context, bool targetChosen, state::ProviderContainer& container);
// The import of a CSV of orders rebuilt into trades.
void showManualOrderImportDialog(QWidget* context, state::ProviderContainer& container);
// The picker of saved import templates.
void openImportTemplatesPicker(QWidget* context, state::ProviderContainer& container);

}  // namespace vp
