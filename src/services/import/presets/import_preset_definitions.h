#pragma once
// The file-import presets of the brokers: what the broker file-import dialog shows
// (title, accepted extensions, where-to-find-it steps, picker label) and which options
// panel goes under the steps. Constant data, looked up by preset key only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

// Names the options panel a preset shows; the import dialogs build the widget.
enum class ImportExtrasPanel {
  wallClock,  // WallClockImportExtras(key, note)
  tradovate,
  ninjaTrader,
  oanda,
  lightspeed,
  tradingView,
  webull,
};

struct ImportPresetExtras {
  ImportExtrasPanel panel = ImportExtrasPanel::wallClock;
  // Only for wallClock: the preset key (the zone preference is "<key>_timezone") and
  // the note shown above the zone picker.
  std::string key;
  std::string note;
  bool operator==(const ImportPresetExtras&) const = default;
};

struct ImportPresetInfo {
  std::string key;
  std::string title;
  std::vector<std::string> extensions;  // lower-case, without the dot
  std::string instructions;             // empty: the dialog shows a placeholder
  std::string pickLabel;
  bool isComingSoon = false;
  std::optional<ImportPresetExtras> extras;
  bool operator==(const ImportPresetInfo&) const = default;
};

// The preset of that key; "unknown" (the generic CSV) for none or a key not in the table.
const ImportPresetInfo& getImportPreset(std::optional<std::string_view> key);

// "Choose File (.HTML / .HTM)": the picker button of the file-import dialog.
std::string importPresetPickerButtonText(const ImportPresetInfo& preset);
// "Import CSV File" for a preset with exactly one extension, else "Import File".
std::string importPresetCardTitle(const ImportPresetInfo& preset);

}  // namespace vp
