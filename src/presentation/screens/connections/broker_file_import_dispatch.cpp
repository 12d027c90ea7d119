#include "presentation/screens/connections/broker_file_import_dispatch.h"

#include <QWidget>

#include "presentation/screens/connections/widgets/broker_file_import_dialog.h"
#include "presentation/screens/import/broker_file_import_handlers.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "state/providers/broker_catalog_provider.h"
#include "state/providers/sheet_selector_actions.h"

namespace vp {

namespace {

constexpr int kComingSoonMs = 5000;

}  // namespace

const ImportPresetInfo& importPresetForBrokerType(const std::vector<BrokerCatalogEntry>& catalog,
                                                  const std::string& brokerType) {
  const BrokerCatalogEntry* entry = brokerCatalogEntryForAdapterKey(catalog, brokerType);
  if (entry && entry->csvPresetId) return getImportPreset(*entry->csvPresetId);
  return getImportPreset(brokerType);
}

void dispatchBrokerFile(QWidget* context, state::ProviderContainer& ref, const std::string& presetKey,
                        const std::string& path, const std::string& sheetId) {
  if (BrokerFileImportHandler handler = brokerFileImportHandlerFor(presetKey)) {
    handler(context, ref, path, sheetId, {});
    return;
  }
  state::switchSheet(ref, sheetId);
  import_wizard::runGenericImportFromPickedFile(context, path, ref);
}

void importFileForConnection(QWidget* context, state::ProviderContainer& ref, const std::string& brokerType,
                             const std::string& displayName, const std::string& sheetId,
                             std::function<void()> onClosed) {
  const auto& catalogValue = ref.read(state::brokerCatalogProvider);
  const state::BrokerCatalog catalog = catalogValue.value ? *catalogValue.value : state::BrokerCatalog{};
  const BrokerCatalogEntry* entry = brokerCatalogEntryForAdapterKey(catalog, brokerType);
  const ImportPresetInfo& preset = importPresetForBrokerType(catalog, brokerType);
  const QString name = QString::fromStdString(entry ? entry->name : displayName);
  if (preset.isComingSoon) {
    showSnackBar(context,
                 name + QStringLiteral(" file import is coming in the next beta. For now use Auto-Sync (if "
                                       "available) or the generic CSV upload."),
                 kComingSoonMs, colors::elevated);
    if (onClosed) onClosed();
    return;
  }
  std::optional<QString> logo;
  if (entry && entry->logo && !entry->logo->empty()) logo = QString::fromStdString(*entry->logo);
  const std::string presetKey = preset.key;
  showBrokerFileImportDialog(
      logo, name, context,
      [presetKey, sheetId](QWidget* dialogContext, state::ProviderContainer& r, const std::string& path) {
        dispatchBrokerFile(dialogContext, r, presetKey, path, sheetId);
      },
      preset, ref, std::move(onClosed));
}

}  // namespace vp
