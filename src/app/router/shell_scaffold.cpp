/*
 * Frames the shell from a sidebar and a stack of branch navigators, and keeps both in step with
 * the router. A sidebar selection only asks the router for a branch; the router's change signal
 * then reaches _onRouterChanged, which updates the stack, the strip and the sidebar index. _layout
 * places both parts by hand from _width, the value the animation drives. The first paint queues
 * the start-up tasks.
 */
#include "app/router/shell_scaffold.h"

#include <QEasingCurve>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "domain/utils/log.h"
#include "presentation/screens/connections/connections_screen.h"
#include "presentation/theme/app_colors.h"

namespace vp::app {
namespace {

// No exception may leave a Qt event handler: each task is fenced here.
void runFenced(const char* name, const std::function<void()>& task) {
  // Calling an empty std::function throws, so an unset task would otherwise be logged as failed.
  if (!task) return;
  try {
    task();
  } catch (const std::exception& e) {
    debugLog("Shell", std::string(name) + " failed: " + e.what());
  } catch (...) {
    debugLog("Shell", std::string(name) + " failed");
  }
}

}  // namespace

// The router must not be null: its path and index are read during construction.
ShellScaffold::ShellScaffold(AppRouter* router, ScreenFactory screens, SidebarSeam sidebar,
                             ShellStartupTasks tasks, QWidget* parent)
    : QWidget(parent),
      _router(router),
      _screens(std::move(screens)),
      _sidebarSeam(std::move(sidebar)),
      _tasks(std::move(tasks)) {
  setObjectName(QStringLiteral("ShellScaffold"));
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _branches = new QStackedWidget(_content);
  column->addWidget(_branches, 1);
  _strip = new RithmicShellStrip(_router->currentBranchPath(), _content);
  column->addWidget(_strip, 0);

  auto onSelect = [this](int index) {
    if (_router) _router->goBranch(index);
  };
  if (_sidebarSeam.create) _sidebar = _sidebarSeam.create(_router->currentBranchIndex(), onSelect, this);
  // A plain widget stands in when there is no factory or it returns null, as _layout uses _sidebar
  // unchecked.
  if (!_sidebar) _sidebar = new QWidget(this);
  _sidebar->setParent(this);
  _sidebar->raise();  // above the content

  connect(_router, &AppRouter::changed, this, [this] { _onRouterChanged(true); });
  _onRouterChanged(false);
}

// Rounds to the nearest pixel: 147.6 gives 148, where a bare cast gives 147.
int ShellScaffold::sidebarWidth() const { return static_cast<int>(_width + 0.5); }

BranchNavigator* ShellScaffold::branchNavigator(int index) const {
  return index >= 0 && index < kBranchCount ? _navigators[index] : nullptr;
}

void ShellScaffold::setSidebarCollapsed(bool collapsed, bool animate) {
  _collapsed = collapsed;
  const double target = collapsed ? kSidebarCollapsedWidth : kSidebarExpandedWidth;
  // The next animation starts from the width reached so far: a collapse stopped at 150 px expands
  // again from 150.
  if (_widthAnimation) _widthAnimation->stop();
  if (!animate) {
    _width = target;
    _layout();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kSidebarAnimationMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(_width);
  animation->setEndValue(target);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _width = v.toDouble();
    _layout();
  });
  _widthAnimation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShellScaffold::_onRouterChanged(bool animate) {
  if (!_router || !_router->inShell()) return;
  const int index = _router->currentBranchIndex();
  if (index < 0 || index >= kBranchCount) return;
  auto*& navigator = _navigators[index];
  const bool firstVisit = navigator == nullptr;
  if (firstVisit) {
    navigator = new BranchNavigator(_screens, _branches);
    _branches->addWidget(navigator);
  }
  // Read before the switch below. The first widget added to an empty stack becomes current by
  // itself, so firstVisit is tested as well.
  const bool sameBranch = _branches->currentWidget() == navigator;
  navigator->sync(_router->branchStack(index), animate && sameBranch && !firstVisit);
  _branches->setCurrentWidget(navigator);
  _strip->setBranchPath(_router->currentBranchPath());
  if (_sidebarSeam.setCurrentIndex) _sidebarSeam.setCurrentIndex(_sidebar, index);
}

void ShellScaffold::_layout() {
  const int w = sidebarWidth();
  _sidebar->setGeometry(0, 0, w, height());
  // At width 1000 and sidebar 220 the content gets 780; a window narrower than the sidebar gives
  // 0, not a negative width.
  _content->setGeometry(w, 0, std::max(0, width() - w), height());
}

void ShellScaffold::resizeEvent(QResizeEvent*) { _layout(); }

void ShellScaffold::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colors::windowBackground);
  if (_painted) return;
  _painted = true;
  emit firstFramePainted();
  // Runs from the event loop once painting has returned, and not at all if the shell is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { _runFirstFrameTasks(); });
}

void ShellScaffold::_runFirstFrameTasks() {
  // Started side by side: neither waits for the other.
  _triggerStartupSync();
  _maybeShowFillsOnboarding();
}

void ShellScaffold::_triggerStartupSync() {
  if (_startupSyncStarted) return;
  _startupSyncStarted = true;
  runFenced("Startup sync", _tasks.triggerStartupSync);
}

void ShellScaffold::_maybeShowFillsOnboarding() {
  if (_fillsDialogChecked) return;
  // Set before the call, so a task that throws still counts as run and is not retried.
  _fillsDialogChecked = true;
  runFenced("Fills onboarding", _tasks.maybeShowFillsOnboarding);
}

}  // namespace vp::app
