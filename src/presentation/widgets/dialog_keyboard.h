#pragma once
// The keyboard of a dialog in the window's overlay: it starts on the dialog's first field,
// Tab and Shift+Tab go round the dialog's own controls and never reach the page behind,
// Escape cancels, Return takes the dialog's one primary action, and when the dialog goes
// the keyboard goes back to where it was before it opened.
#include <functional>

class QWidget;

namespace vp {

// `layer` is the dialog's barrier (the dialog goes when it hides), `content` the dialog.
// `dismiss` closes it as the barrier would; null when the dialog may not be dismissed, in
// which case Escape only presses its "Cancel" or "Close" button when it has one.
void keepKeyboardInDialog(QWidget* layer, QWidget* content, std::function<void()> dismiss);

// Whether a dialog holds the keyboard of `window`: the page's own shortcuts then wait.
bool dialogHoldsKeyboard(const QWidget* window);

// The widgets Tab visits inside `root`, in the focus chain's order.
QList<QWidget*> tabStopsIn(const QWidget* root);

}  // namespace vp
