#pragma once
// The shell's frame: the sidebar on the left, the current branch on the right with the
// Rithmic strip under it, over the window background. Sidebar and content move together
// over 200 ms when the sidebar collapses (75 px) or expands (220 px). After its first
// painted frame it starts its two start-up tasks, once per shell instance.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/router/app_router.h"
#include "app/router/branch_navigator.h"
#include "presentation/widgets/sidebar/sidebar_nav.h"

class QStackedWidget;

namespace vp {
class RithmicShellStrip;
}

namespace vp::app {

// The sidebar's widths and timing belong to the navigation widget.
using vp::kSidebarAnimationMs;
using vp::kSidebarCollapsedWidth;
using vp::kSidebarExpandedWidth;

// How the shell hosts its sidebar: made once with the current branch index and the
// selection callback; told of later index changes.
struct SidebarSeam {
  std::function<QWidget*(int currentIndex, std::function<void(int)> onSelect, QWidget* parent)> create;
  std::function<void(QWidget* sidebar, int currentIndex)> setCurrentIndex;
};

struct ShellStartupTasks {
  std::function<void()> triggerStartupSync;
  std::function<void()> maybeShowFillsOnboarding;
};

class ShellScaffold : public QWidget {
  Q_OBJECT
 public:
  ShellScaffold(AppRouter* router, ScreenFactory screens, SidebarSeam sidebar, ShellStartupTasks tasks,
                QWidget* parent = nullptr);

  void setSidebarCollapsed(bool collapsed, bool animate = true);
  bool sidebarCollapsed() const { return _collapsed; }
  int sidebarWidth() const;
  QWidget* sidebar() const { return _sidebar; }
  QWidget* content() const { return _content; }
  BranchNavigator* branchNavigator(int index) const;
  std::optional<std::string> currentBranchPath() const { return _router->currentBranchPath(); }
  bool firstFrameTasksRan() const { return _startupSyncStarted && _fillsDialogChecked; }

 signals:
  void firstFramePainted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _onRouterChanged(bool animate);
  void _layout();
  void _runFirstFrameTasks();
  void _triggerStartupSync();
  void _maybeShowFillsOnboarding();

  QPointer<AppRouter> _router;
  ScreenFactory _screens;
  SidebarSeam _sidebarSeam;
  ShellStartupTasks _tasks;
  QWidget* _sidebar = nullptr;
  QWidget* _content = nullptr;
  QStackedWidget* _branches = nullptr;
  RithmicShellStrip* _strip = nullptr;
  std::array<BranchNavigator*, kBranchCount> _navigators{};
  bool _collapsed = false;
  double _width = kSidebarExpandedWidth;
  QPointer<QVariantAnimation> _widthAnimation;
  bool _painted = false;
  bool _startupSyncStarted = false;
  bool _fillsDialogChecked = false;
};

}  // namespace vp::app
