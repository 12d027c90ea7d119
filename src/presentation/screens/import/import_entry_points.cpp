#include "presentation/screens/import/import_entry_points.h"

#include "domain/utils/log.h"

namespace vp {

// The wizard's screens are not part of this build yet: each entry opens nothing.

void importFromFile(QWidget*, bool targetChosen, state::ProviderContainer&) {
  debugLog("Import", std::string("CSV import asked for (target chosen: ") + (targetChosen ? "yes" : "no") +
                         "); the wizard is not available yet");
}

void showManualOrderImportDialog(QWidget*, state::ProviderContainer&) {
  debugLog("Import", "Orders import asked for; the wizard is not available yet");
}

void openImportTemplatesPicker(QWidget*, state::ProviderContainer&) {
  debugLog("Import", "Import templates picker asked for; it is not available yet");
}

}  // namespace vp
