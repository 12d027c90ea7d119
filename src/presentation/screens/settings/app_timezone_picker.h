#pragma once
// The one time-zone popup of the program: caller-given pseudo-zones first, then every zone
// of the database by its present offset, with a search field on top.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp {

struct TimezonePickerLeading {
  std::string id;
  std::string label;
  std::string subtitle;
  bool operator==(const TimezonePickerLeading&) const = default;
};

// Anchored 2 px under `anchor` in the window's overlay; `onDone` gets the chosen id, or
// none when the popup is dismissed by a click outside it or cannot be placed.
void showAppTimezonePicker(QWidget* anchor, std::optional<std::string> currentId,
                           std::vector<TimezonePickerLeading> leading,
                           std::function<void(std::optional<std::string>)> onDone);

}  // namespace vp
