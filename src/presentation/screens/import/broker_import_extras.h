#pragma once
// The options panel a broker's import preset names: a commission plan for Tradovate and
// NinjaTrader, and the time-zone row with the broker's hint for every one of them. It
// reads and writes its holder itself and rebuilds on every change.
#include <QWidget>

#include "services/import/presets/import_preset_definitions.h"
#include "state/container/provider_container.h"

namespace vp {

class BrokerImportTimezoneRow;

class BrokerImportExtras : public QWidget {
  Q_OBJECT
 public:
  BrokerImportExtras(ImportPresetExtras extras, state::ProviderContainer& container, QWidget* parent = nullptr);
  BrokerImportTimezoneRow* timezoneRow() const { return _row; }

 private:
  void rebuild();
  void setZone(const std::string& picked);
  std::optional<std::string> currentZone();

  ImportPresetExtras _extras;
  state::ProviderContainer& _container;  // not owned; outlives the panel
  state::Subscription _subscription;
  BrokerImportTimezoneRow* _row = nullptr;
  QWidget* _content = nullptr;
};

// The panel of a preset's extras.
QWidget* buildImportExtrasPanel(const ImportPresetExtras& extras, state::ProviderContainer& container,
                                QWidget* parent = nullptr);

}  // namespace vp
