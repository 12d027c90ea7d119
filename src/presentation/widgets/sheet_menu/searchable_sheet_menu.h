#pragma once
// A trigger that opens a popup list of named entries with a search field, a sort and
// source panel, optional action rows, and a check mark on the current entry. At most one
// popup is open in the whole program: opening another closes the first (its `onSelected`
// gets none). The stored sort lives under "sheet_menu_sort"; the source filter is never
// stored.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/widgets/sheet_menu/sheet_menu_model.h"

class QLineEdit;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class OverlayLayer;
class PreferencesStore;

class SheetMenuPopup;

// Left edge of the sort and source panel for a popup at `popup` (window coordinates): 4
// right of the popup, else 4 left of it, else as far right as the window allows.
int sheetMenuPanelLeft(const QRect& popup, int panelWidth, int windowWidth);

class SearchableSheetMenu : public QWidget {
  Q_OBJECT
 public:
  // `child` is drawn in place as the trigger; `preferences` may be null (sort not kept).
  SearchableSheetMenu(QWidget* child, std::vector<SheetMenuItem> items, std::optional<QString> selectedId,
                      std::function<void(std::optional<QString>)> onSelected,
                      std::shared_ptr<PreferencesStore> preferences, QWidget* parent = nullptr);
  void setItems(std::vector<SheetMenuItem> items) { _items = std::move(items); }
  void setSelectedId(std::optional<QString> id) { _selectedId = std::move(id); }
  void setActions(std::vector<SheetMenuAction> actions) { _actions = std::move(actions); }
  void setTooltipText(const QString& tooltip) { setToolTip(tooltip); }

  void open();
  // Closes the open popup, if any, without a pick.
  static void dismissActive();
  // The popup open now, if any.
  static SheetMenuPopup* activePopup();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::vector<SheetMenuItem> _items;
  std::optional<QString> _selectedId;
  std::vector<SheetMenuAction> _actions;
  std::function<void(std::optional<QString>)> _onSelected;
  std::shared_ptr<PreferencesStore> _preferences;
};

// The popup body in the window's overlay.
class SheetMenuPopup : public QWidget {
  Q_OBJECT
 public:
  SheetMenuPopup(OverlayLayer* layer, const std::vector<SheetMenuItem>& items, std::optional<QString> selectedId,
                 const std::vector<SheetMenuAction>& actions, std::shared_ptr<PreferencesStore> preferences,
                 std::function<void(std::optional<QString> result, int actionIndex)> onClosed);
  ~SheetMenuPopup() override;

  // Closes with a pick (an id), with none, or for an action.
  void closeWith(std::optional<QString> id, int actionIndex = -1);
  bool isClosed() const { return _closed; }

  SheetMenuSort sort() const { return _sort; }
  std::optional<QString> sourceFilter() const { return _filter; }
  QLineEdit* searchField() const { return _search; }
  QWidget* sortButton() const { return _sortButton; }
  // Ids of the rows shown, top to bottom.
  std::vector<QString> shownIds() const;
  bool showsNoMatches() const;
  bool scrollBarAlwaysShown() const;
  QScrollArea* list() const { return _scroll; }
  // The sort and source panel, while open.
  QWidget* panel() const { return _panel; }
  void openPanel();
  void pickSort(SheetMenuSort sort);
  void pickFilter(std::optional<QString> source);
  void clickAction(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  // Escape anywhere in the menu's layer closes the sort panel, else the menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildList();
  void closePanel();
  QPointer<OverlayLayer> _layer;
  std::vector<SheetMenuItem> _items;
  std::optional<QString> _selectedId;
  std::vector<SheetMenuAction> _actions;
  std::shared_ptr<PreferencesStore> _preferences;
  std::function<void(std::optional<QString>, int)> _onClosed;
  SheetMenuSort _sort = SheetMenuSort::updatedDesc;
  std::optional<QString> _filter;
  QLineEdit* _search;
  QWidget* _sortButton;
  QScrollArea* _scroll;
  QWidget* _rows;
  QVBoxLayout* _rowsLayout;
  QLabel* _noMatches;
  std::vector<QString> _shownIds;
  QPointer<QWidget> _panelLayer;
  QPointer<QWidget> _panel;
  bool _closed = false;
};

}  // namespace vp
