#pragma once
// A broker's logo in a rounded square: vector art for an ".svg" asset (any case), any
// other image scaled to fit. An asset that cannot be loaded leaves the square empty.
#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace vp {

class BrokerHeaderChip : public QWidget {
  Q_OBJECT
 public:
  BrokerHeaderChip(const QString& logo, int size, const QColor& background = QColor(0xFF, 0xFF, 0xFF),
                   double cornerRadius = 6, QWidget* parent = nullptr);
  ~BrokerHeaderChip() override;

  bool drawsVector() const { return _svg != nullptr; }
  bool hasImage() const { return _svg != nullptr || !_bitmap.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _background;
  double _radius;
  std::unique_ptr<QSvgRenderer> _svg;
  QPixmap _bitmap;
};

}  // namespace vp
