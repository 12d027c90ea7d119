#pragma once
// The shell's left navigation column.
//
// For the shell: construct with `SidebarNav(state::ProviderContainer&, QWidget* parent)`;
// call `setCurrentIndex(int)` with the current branch; set `onSelect` (a public
// std::function<void(int)>) to receive the branch index of every clicked entry, also the
// selected one. The widget watches sidebarLayoutProvider, authStateProvider,
// isTeamProvider and hasUnreadTradeCommentsProvider and rebuilds itself on a change; it
// does not set its own width: the shell animates 220 (expanded) <-> 75 (collapsed) over
// 200 ms (kSidebarAnimationMs) with an ease-out-cubic curve.
//
// Keyboard: the entries take focus in order with Tab (a green ring shows it), Up and Down
// move between them, Enter or Space opens one as a click does.
#include <QWidget>
#include <functional>
#include <vector>

#include "state/container/provider_container.h"

class QVBoxLayout;

namespace vp {

inline constexpr int kSidebarExpandedWidth = 220;
inline constexpr int kSidebarCollapsedWidth = 75;
inline constexpr int kSidebarAnimationMs = 200;

enum class SidebarIcon {
  dashboard, candlestick, calendarCubes, insights, equalizer, factCheck, science, propCalcTiles, link, people,
  settings, groups, workspaces,
};

struct SidebarNavItem {
  SidebarIcon icon;
  QString label;
};

struct SidebarEntry {
  int branchIndex;
  SidebarNavItem item;
};

// The entries top to bottom, without the live-session button.
std::vector<SidebarEntry> sidebarEntries(bool isTeam);

class SidebarTooltip;

class SidebarNav : public QWidget {
  Q_OBJECT
 public:
  SidebarNav(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~SidebarNav() override;

  std::function<void(int)> onSelect;

  void setCurrentIndex(int index);
  int currentIndex() const { return _currentIndex; }
  bool collapsed() const { return _collapsed; }
  // Labels of the entries shown, top to bottom (the live-session button as its text).
  QStringList entryLabels() const;
  // The entry widget of a branch, or null.
  QWidget* entryFor(int branchIndex) const;
  SidebarTooltip* tooltipFor(int branchIndex) const;
  QWidget* toggleButton() const { return _toggle; }
  QWidget* liveSessionButton() const { return _live; }
  // Whether the Trades entry shows its unread badge (dot or bell).
  bool tradesBadgeShown() const { return _badgeShown; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  // Up (-1) or Down (+1) from the entry of `fromBranch`; stops at the first and last entry.
  void moveFocus(int fromBranch, int step);
  QWidget* buildHeader();
  QWidget* buildNavItem(const SidebarEntry& entry, bool withBadge);
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  int _currentIndex = 0;
  bool _collapsed = false;
  bool _badgeShown = false;
  QVBoxLayout* _column;
  QWidget* _content = nullptr;
  QWidget* _toggle = nullptr;
  QWidget* _live = nullptr;
  std::vector<std::pair<int, SidebarTooltip*>> _entries;
  QStringList _labels;
};

void paintSidebarIcon(class QPainter& painter, SidebarIcon icon, const QRectF& box, const QColor& color);

}  // namespace vp
