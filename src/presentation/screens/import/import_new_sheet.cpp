#include "presentation/screens/import/import_new_sheet.h"

#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"

namespace vp {

void openImportCreateSheetDialog(QWidget* context, state::ProviderContainer& container,
                                 std::function<void(std::optional<std::string>)> onResult) {
  CreateSheetDialogOptions options;
  options.hideCurrency = true;
  showCreateSheetDialog(context, container, options, std::move(onResult));
}

}  // namespace vp
