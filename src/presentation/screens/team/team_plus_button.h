#pragma once
// A plus and a word in green on a faint green, outlined: the team screens' add buttons.
#include <QString>
#include <QWidget>

#include <functional>

namespace vp {

class TeamPlusButton : public QWidget {
 public:
  // `padX`/`padY`: the space around the glyph and the word. The tap hands over the button,
  // so a menu can open below it.
  TeamPlusButton(const QString& text, int padX, int padY, std::function<void(QWidget*)> onTap, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString _text;
  int _padX, _padY;
  std::function<void(QWidget*)> _onTap;
};

}  // namespace vp
