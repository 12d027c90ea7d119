#pragma once
// A plus and a word in green on a faint green, outlined: the team screens' add buttons,
// reached by Tab and heard as a button named by its word, like the kit's own.
#include <QString>

#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

class TeamPlusButton : public KitControl {
 public:
  // `padX`/`padY`: the space around the glyph and the word. The tap hands over the button,
  // so a menu can open below it.
  TeamPlusButton(const QString& text, int padX, int padY, std::function<void(QWidget*)> onTap, QWidget* parent);
  QSize sizeHint() const override;
  QString accessibleLabel() const override { return _text; }

 protected:
  void tapped() override;
  double focusRingRadius() const override { return 8; }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  int _padX, _padY;
  std::function<void(QWidget*)> _onTap;
};

}  // namespace vp
