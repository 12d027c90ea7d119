#pragma once
// The one time-zone popup of the program: caller-given pseudo-zones first, then every zone
// of the database by its present offset, with a search field on top.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/timezone_labels.h"

class QLineEdit;
class QListView;

namespace vp {

struct TimezonePickerLeading {
  std::string id;
  std::string label;
  std::string subtitle;
  bool operator==(const TimezonePickerLeading&) const = default;
};

// The popup's content: the search field, a divider, and the list of the leading options
// and the zones the search leaves. The zone list is made once, when the body is made.
class TimezonePickerBody : public QWidget {
  Q_OBJECT
 public:
  TimezonePickerBody(std::optional<std::string> currentId, std::vector<TimezonePickerLeading> leading,
                     std::function<void(const std::string&)> onChosen, QWidget* parent = nullptr);
  ~TimezonePickerBody() override;

  QLineEdit* searchField() const { return _search; }
  QListView* listView() const { return _list; }
  const std::vector<TimezoneZoneEntry>& allZones() const { return _allZones; }
  // The rows shown: leading options, then the zones the search leaves.
  int rowCount() const;
  std::string rowId(int row) const;
  QString rowText(int row) const;  // the label, and " · " and the subtitle when there is one
  bool rowSelected(int row) const;
  QRect rowRect(int row) const;    // in the list viewport's coordinates

 private:
  void _onSearchChanged();
  class Model;
  std::optional<std::string> _currentId;
  std::vector<TimezonePickerLeading> _leading;
  std::vector<TimezoneZoneEntry> _allZones;
  std::vector<int> _filtered;
  std::function<void(const std::string&)> _onChosen;
  QLineEdit* _search = nullptr;
  QListView* _list = nullptr;
  Model* _model = nullptr;
};

// Anchored 2 px under `anchor` in the window's overlay; `onDone` gets the chosen id, or
// none when the popup is dismissed by a click outside it or cannot be placed.
void showAppTimezonePicker(QWidget* anchor, std::optional<std::string> currentId,
                           std::vector<TimezonePickerLeading> leading,
                           std::function<void(std::optional<std::string>)> onDone);

}  // namespace vp
