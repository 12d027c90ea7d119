#pragma once
// The toolbar's two filter controls: the funnel that opens the filter panel, and the
// sliders button at the toolbar's right end with its menu of four categories (Currency,
// Trade Context, Source, Asset Class) and, for a broker-bound sheet, the manual sync.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QScrollArea;
class QVBoxLayout;

namespace vp {

class ToolbarIconButton;

struct FilterOptionData {
  bool checked = false;
  QString label;
  std::function<void()> toggle;
};

struct FilterCategoryData {
  std::string key;  // "currency", "ctx", "source", "asset"
  QString label;
  bool disabled = false;
  bool active = false;  // the selection is not empty
  QString summary;
  std::vector<FilterOptionData> options;
  bool showSyncFooter = false;
};

// The four categories from the state as it is now; without counts the options carry none.
std::vector<FilterCategoryData> buildFilterCategories(state::ProviderContainer& container, bool withCounts = true);
// Categories that are enabled and have a selection.
int activeFilterCategoryCount(const std::vector<FilterCategoryData>& categories);
// Column filters with a non-empty text (the last-N limit is not one).
int activeColumnFilterCount(state::ProviderContainer& container);

// Calls `onChange` after any state the categories are built from changes (the counts
// left out when `withCounts` is false).
class FilterCategoriesWatch {
 public:
  FilterCategoriesWatch(state::ProviderContainer& container, std::function<void()> onChange, bool withCounts = true);

 private:
  std::vector<state::Subscription> _subs;
  state::Subscription _sheetSub;
};

// The menu's left edge and height for an anchor (global rect) in a window of that size.
struct FilterMenuGeometry {
  int left = 0;
  int top = 0;
  int maxHeight = 0;
  bool operator==(const FilterMenuGeometry&) const = default;
};
FilterMenuGeometry filterMenuGeometry(const QRect& anchorInWindow, QSize window);

// The count on the sliders button.
class FilterCountBadge : public QWidget {
  Q_OBJECT
 public:
  explicit FilterCountBadge(QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return _count; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _count = 0;
};

// Opens and closes the filter panel; shows how many column filters act.
class FilterIconButton : public KitControl {
  Q_OBJECT
 public:
  explicit FilterIconButton(state::ProviderContainer& container, QWidget* parent = nullptr);
  bool highlighted() const;
  bool filled() const;
  int activeCount() const { return _count; }
  QColor iconColor() const;
  bool showsDot() const { return _count > 0; }

 protected:
  void tapped() override;
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subs;
  int _count = 0;
  bool _open = false;
};

class FilterMenuLayer;

// The sliders button and the menu it opens in the window overlay.
class FilterPopupButton : public QWidget {
  Q_OBJECT
 public:
  // `syncContext` shows the "Sync error: " snack bar (the toolbar); null uses this button.
  FilterPopupButton(state::ProviderContainer& container, QWidget* syncContext = nullptr, QWidget* parent = nullptr);
  ~FilterPopupButton() override;

  bool isMenuOpen() const { return _menu != nullptr; }
  FilterMenuLayer* menu() const { return _menu; }
  ToolbarIconButton* button() const { return _button; }
  FilterCountBadge* badge() const { return _badge; }
  void toggle();
  void openMenu();
  void closeMenu();

 private:
  void _refresh();
  state::ProviderContainer& _container;
  QPointer<QWidget> _syncContext;
  ToolbarIconButton* _button = nullptr;
  FilterCountBadge* _badge = nullptr;
  QPointer<FilterMenuLayer> _menu;
  std::unique_ptr<FilterCategoriesWatch> _watch;
};

class FilterCategoryRow;
class FilterOptionRow;
class SourceDropdownFooter;

// The whole-window layer with the menu panel; a click outside or Escape closes it.
class FilterMenuLayer : public OverlayLayer {
  Q_OBJECT
 public:
  FilterMenuLayer(QWidget* context, state::ProviderContainer& container, QRect anchorGlobal,
                  std::function<void()> close, QPointer<QWidget> syncContext);
  ~FilterMenuLayer() override;

  QWidget* panel() const { return _panel; }
  const std::set<std::string>& expanded() const { return _expanded; }
  void toggleExpanded(const std::string& key);
  FilterCategoryRow* categoryRow(const std::string& key) const;
  std::vector<FilterOptionRow*> optionRows(const std::string& key) const;
  SourceDropdownFooter* syncFooter() const;
  // Rebuilds the panel now (it otherwise follows the state after the current event).
  void rebuild();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _scheduleRebuild();
  void _place();

  state::ProviderContainer& _container;
  QRect _anchor;
  std::function<void()> _close;
  QPointer<QWidget> _syncContext;
  std::set<std::string> _expanded;
  QWidget* _panel = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  std::unique_ptr<FilterCategoriesWatch> _watch;
  bool _rebuildQueued = false;
};

class FilterCategoryRow : public KitControl {
  Q_OBJECT
 public:
  FilterCategoryRow(const FilterCategoryData& category, bool expanded, std::function<void()> onTap,
                    QWidget* parent = nullptr);
  bool rowDisabled() const { return _disabled; }
  QString summaryText() const;
  QColor summaryColor() const;
  QColor labelColor() const;
  bool expanded() const { return _expanded; }

 protected:
  bool acceptsPointer() const override { return !_disabled; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label, _summary;
  bool _active, _disabled, _expanded;
  std::function<void()> _onTap;
};

class FilterOptionRow : public KitControl {
  Q_OBJECT
 public:
  FilterOptionRow(FilterOptionData option, QWidget* parent = nullptr);
  bool checked() const { return _option.checked; }
  const QString& text() const { return _option.label; }

 protected:
  void tapped() override {
    if (_option.toggle) _option.toggle();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  FilterOptionData _option;
};

// "Sync Now" under the Source options of a broker-bound sheet.
class SourceDropdownFooter : public QWidget {
  Q_OBJECT
 public:
  SourceDropdownFooter(state::ProviderContainer& container, std::function<void()> closeMenu,
                       QPointer<QWidget> syncContext, QWidget* parent = nullptr);
  KitControl* syncButton() const { return _button; }
  bool syncEnabled() const;
  QString buttonText() const;
  QString tooltipText() const;
  bool showsHourglass() const;
  QColor buttonColor() const;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::function<void()> _closeMenu;
  QPointer<QWidget> _syncContext;
  KitControl* _button = nullptr;
  std::string _connectionId;
  std::vector<state::Subscription> _subs;
  state::Subscription _cooldownSub;
};

// Shows the progress dialog, runs the connection's sync and, when it fails while
// `context` is still there, shows "Sync error: " with the error's text.
void runBrokerSync(QWidget* context, state::ProviderContainer& container, const std::string& connectionId);

}  // namespace vp
