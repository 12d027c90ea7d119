#pragma once
#include <QWidget>

namespace vp {

// An 18 x 18 column glyph with a green plus badge that sticks out 2 px right and below.
class AddColumnIcon : public QWidget {
  Q_OBJECT
 public:
  explicit AddColumnIcon(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vp
