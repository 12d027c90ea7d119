/*
 * Turns every navigation into one path: go resolves the redirects, matches the route, rebuilds
 * that branch's page stack and emits changed. Selecting a branch, popping and refreshing only pick
 * a location and hand it to go. Other branches keep their stacks, and a page outside the shell
 * touches no stack.
 */
#include "app/router/app_router.h"

namespace vp::app {

AppRouter::AppRouter(RouterSnapshot snapshot, const std::string& initialLocation)
    : _snapshot(snapshot) {
  go(initialLocation);
}

std::optional<std::string> AppRouter::currentBranchPath() const {
  if (_branchIndex < 0 || _branchIndex >= kBranchCount) return std::nullopt;
  return std::string(kBranches[_branchIndex].path);
}

const std::vector<std::string>& AppRouter::branchStack(int index) const {
  static const std::vector<std::string> kNone;
  if (index < 0 || index >= kBranchCount) return kNone;
  return _stacks[index];
}

void AppRouter::go(const std::string& location) {
  // Resolved into a copy first: pop, goBranch and refresh may pass a reference into the stack or
  // to _location, which are overwritten below.
  const std::string target = resolveLocation(location, _snapshot);
  const RouteMatch match = matchRoute(parseLocation(target).path);
  if (match.kind == RouteKind::branch) {
    auto& stack = _stacks[match.branchIndex];
    const std::string root = kBranches[match.branchIndex].path;
    stack.clear();
    if (match.subRoute.empty()) {
      stack.push_back(target);
    } else {
      stack.push_back(root);
      stack.push_back(target);
    }
    _branchIndex = match.branchIndex;
  }
  _location = target;
  emit changed();
}

void AppRouter::goBranch(int index) {
  if (index < 0 || index >= kBranchCount) return;
  // Outside the shell no branch counts as current, so selecting the last one reopens it where it
  // was left.
  const bool same = inShell() && index == _branchIndex;
  const auto& stack = _stacks[index];
  if (same || stack.empty()) {
    go(kBranches[index].path);
  } else {
    go(stack.back());
  }
}

bool AppRouter::pop() {
  if (!inShell()) return false;
  auto& stack = _stacks[_branchIndex];
  if (stack.size() < 2) return false;
  go(stack[stack.size() - 2]);
  return true;
}

void AppRouter::refresh() { go(_location); }

}  // namespace vp::app
