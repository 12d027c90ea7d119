#include "presentation/screens/import/import_entry_points.h"

#include "domain/utils/log.h"
#include "presentation/screens/import/import_templates_picker_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"

namespace vp {

void importFromFile(QWidget* context, bool targetChosen, state::ProviderContainer& container) {
  import_wizard::importFromFile(context, targetChosen, container);
}

void showManualOrderImportDialog(QWidget* context, state::ProviderContainer& container) {
  import_wizard::showManualOrderImportDialog(context, container);
}

void openImportTemplatesPicker(QWidget* context, state::ProviderContainer& container) {
  openImportTemplatesPickerDialog(context, container);
}

}  // namespace vp
