#pragma once
// The one-time news of 1.5.0: per-execution fills of synced trades, and split and merge.
// The dialog holds nothing; whether it was seen lives in the shell's preference.
#include <QWidget>

#include <functional>
#include <memory>

#include "presentation/widgets/blurred_dialog.h"

namespace vp {

class PreferencesStore;

inline constexpr const char* kFillsOnboardingSeenKey = "onboarding.fills_1_5_seen";

class FillsOnboardingDialog {
 public:
  // The dialog's content; both "Got it" and the close button end it without a value.
  static QWidget* build(const DialogClose& close);
};

// Once per installation, after the shell's first frame: unless the preference is already
// true, opens the dialog over a barrier that does not close it, and sets the preference once
// the dialog is closed (a failed write is ignored). True when the dialog was opened.
// `onClosed` runs after the preference was set.
bool showFillsOnboardingOnce(QWidget* context, std::shared_ptr<PreferencesStore> prefs,
                             std::function<void()> onClosed = {});

}  // namespace vp
