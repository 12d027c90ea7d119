#pragma once
// Lays its items out left to right, wrapping to a new line when the width runs out.
#include <QLayout>
#include <QList>

namespace vp {

class FlowLayout : public QLayout {
 public:
  FlowLayout(int horizontalGap, int verticalGap, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  // Off: the owner sets its own height from heightForWidth() (keeps it out of the
  // minimum sizes of the layouts above).
  void setReportsHeightForWidth(bool on) { _reportsHfw = on; invalidate(); }
  bool hasHeightForWidth() const override { return _reportsHfw; }
  int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int _arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> _items;
  int _hGap, _vGap;
  bool _reportsHfw = true;
};

}  // namespace vp
