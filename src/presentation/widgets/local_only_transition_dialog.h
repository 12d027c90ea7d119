#pragma once
// The warning before storage leaves Cloud for Local: what stops syncing, and an offer to
// remove the user's personal trades from the cloud as well. What the answer does belongs to
// the mode change.
#include <QWidget>

#include <functional>

namespace vp {

enum class LeaveCloudChoice { cancel, confirm };

struct LeaveCloudResult {
  LeaveCloudChoice choice = LeaveCloudChoice::cancel;
  bool removePersonalCloudData = false;
  bool operator==(const LeaveCloudResult&) const = default;
};

class LeaveCloudWarningDialog {
 public:
  // Over a blurred barrier that closes it; a dismissed dialog (barrier, Escape) answers
  // (cancel, false).
  static void show(QWidget* context, std::function<void(LeaveCloudResult)> onResult);
};

}  // namespace vp
