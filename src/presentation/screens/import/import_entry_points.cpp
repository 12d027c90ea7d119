#include "presentation/screens/import/import_entry_points.h"

#include "domain/utils/log.h"
#include "presentation/screens/import/import_wizard_flow.h"

namespace vp {

void importFromFile(QWidget* context, bool targetChosen, state::ProviderContainer& container) {
  import_wizard::importFromFile(context, targetChosen, container);
}

void showManualOrderImportDialog(QWidget* context, state::ProviderContainer& container) {
  import_wizard::showManualOrderImportDialog(context, container);
}

// The templates picker is not part of this build yet: it opens nothing.

void openImportTemplatesPicker(QWidget*, state::ProviderContainer&) {
  debugLog("Import", "Import templates picker asked for; it is not available yet");
}

}  // namespace vp
