#include "presentation/screens/import/value_mapping_dialog.h"

#include "domain/utils/log.h"

namespace vp {

void showValueMappingDialog(const db::TemplateColumn& column, QWidget*, state::ProviderContainer&) {
  debugLog("ValueMapping", "not available yet for column " + column.id);
}

}  // namespace vp
