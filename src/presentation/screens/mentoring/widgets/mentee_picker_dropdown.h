#pragma once
// The small green pill of the mentee detail screen's tab bar that names the sheet, setup or
// study on view and opens the searchable sheet menu over the mentee's items. It holds no
// data: the screen hands it the items, the selected id and what to do with a pick.
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vp {

class MenteePickerPill;
class PreferencesStore;
class SearchableSheetMenu;

struct MenteePickerItem {
  QString id;
  QString name;
  std::optional<QString> countText;  // shown after the name in the menu
  std::optional<int64_t> createdAt;  // epoch ms, for the menu's sorts
  std::optional<int64_t> updatedAt;
  std::optional<QString> badge;  // the source label the menu searches and filters by
  bool operator==(const MenteePickerItem&) const = default;
};

// The selected item's name, else the first item's, else "None"; past 12 characters (as
// the user sees them, so an emoji or an accented letter is one) cut to 11 and "…".
QString menteePickerLabel(const std::vector<MenteePickerItem>& items, const std::optional<QString>& selectedId);

struct MenteePickerStyle {
  int maxLabelWidth = 260;
  QColor background{0x4D, 0x9C, 0x76, 0x26};
  QColor hoverBackground{0x4D, 0x9C, 0x76, 0x33};
  QColor textColor{0xF5, 0xF5, 0xF7};
};

class MenteePickerDropdown : public QWidget {
  Q_OBJECT
 public:
  // `preferences` keeps the menu's sort; may be null.
  MenteePickerDropdown(std::vector<MenteePickerItem> items, std::optional<QString> selectedId,
                       std::function<void(const QString& id)> onSelected,
                       std::shared_ptr<PreferencesStore> preferences, MenteePickerStyle style = {},
                       QWidget* parent = nullptr);

  void setItems(std::vector<MenteePickerItem> items, std::optional<QString> selectedId);
  const std::vector<MenteePickerItem>& items() const { return _items; }
  const std::optional<QString>& selectedId() const { return _selectedId; }
  QString label() const;
  bool hovered() const;
  // The pill's fill now (it fades over 150 ms between the two colours).
  QColor currentBackground() const;
  void open();
  SearchableSheetMenu* menu() const { return _menu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _apply();
  std::vector<MenteePickerItem> _items;
  std::optional<QString> _selectedId;
  std::function<void(const QString&)> _onSelected;
  MenteePickerPill* _pill;
  SearchableSheetMenu* _menu;
};

}  // namespace vp
