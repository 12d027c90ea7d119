#pragma once
// A dialog's root that also answers Escape: the dialog closes as if dismissed. Dialogs whose
// barrier must not close them use it too, since Escape is the keyboard's way to say no.
#include <functional>

#include "presentation/widgets/dialog_parts.h"

class QKeyEvent;

namespace vp {

class KeyDismissSurface : public dialog_parts::DialogSurface {
 public:
  explicit KeyDismissSurface(std::function<void()> onEscape, QWidget* parent = nullptr);
  void setOnEscape(std::function<void()> onEscape) { _onEscape = std::move(onEscape); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> _onEscape;
};

// A word-wrapped label of `px` pixels in `color` with the given line height (1.4 = 140 %);
// "\n" in `text` breaks the line.
class QLabel* wrappedTextLabel(const QString& text, int px, const QColor& color, double lineHeight,
                               QWidget* parent = nullptr);

}  // namespace vp
