#pragma once
// A table row that lights up under the pointer: its content on a rounded background while
// hovered, transparent otherwise.
#include <QWidget>

namespace vp {

class HoverableTableRow : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `content`, an already padded row.
  explicit HoverableTableRow(QWidget* content, QWidget* parent = nullptr);
  bool hovered() const { return _hovered; }
  QWidget* content() const { return _content; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* _content;
  bool _hovered = false;
};

}  // namespace vp
