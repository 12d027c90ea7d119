#pragma once
// The time-zone control of the broker import options: a caption and a box with the zone's
// label that opens the time-zone picker.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vp {

class BrokerImportTimezoneRow : public QWidget {
  Q_OBJECT
 public:
  // `zoneId` is the option's zone, `fallbackZoneId` the display zone of the settings.
  // With no zone chosen the label names `importZoneId`, the zone the import will really
  // use (the resolver's), so the row never shows one zone while trades land in another;
  // "Auto" while that is unknown.
  BrokerImportTimezoneRow(std::optional<std::string> zoneId, std::optional<std::string> fallbackZoneId,
                          std::function<void(const std::string&)> onChanged,
                          std::optional<std::string> importZoneId = std::nullopt, QWidget* parent = nullptr);

  std::string shownValue() const;
  QString labelText() const { return _label; }
  QWidget* box() const { return _box; }

 private:
  void openPicker();
  std::optional<std::string> _zone;
  std::optional<std::string> _fallback;
  std::optional<std::string> _importZone;
  std::function<void(const std::string&)> _onChanged;
  QString _label;
  QWidget* _box;
};

}  // namespace vp
