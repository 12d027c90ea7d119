#pragma once
// A connection's broker file import: the broker file import dialog with the catalogue
// entry's logo, name and preset, and the picked file sent to the handler of the preset's
// key, or to the generic wizard when no handler has that key, into the connection's sheet.
#include <functional>
#include <string>
#include <vector>

#include "domain/broker/broker_catalog.h"
#include "services/import/presets/import_preset_definitions.h"
#include "state/container/provider_container.h"

class QWidget;

namespace vp {

// The preset of the broker type: its catalogue entry's, else the preset of that key, else
// the generic CSV preset.
const ImportPresetInfo& importPresetForBrokerType(const std::vector<BrokerCatalogEntry>& catalog,
                                                  const std::string& brokerType);

// Sends a picked file into the sheet: the handler of `presetKey` when there is one, else
// the generic wizard with the sheet made current (that wizard imports into the current
// sheet).
void dispatchBrokerFile(QWidget* context, state::ProviderContainer& ref, const std::string& presetKey,
                        const std::string& path, const std::string& sheetId);

// Opens the dialog for a connection of `brokerType` (named `displayName` when the catalogue
// lacks its broker), or, for a preset that is not ready yet, says so in a snack bar.
// `onClosed` runs once the dialog has closed (at once without one).
void importFileForConnection(QWidget* context, state::ProviderContainer& ref, const std::string& brokerType,
                             const std::string& displayName, const std::string& sheetId,
                             std::function<void()> onClosed = {});

}  // namespace vp
