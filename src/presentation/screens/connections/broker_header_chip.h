#pragma once
// A broker's logo in a small rounded square: the asset drawn as a vector when its path
// ends in ".svg" (any case), else as a raster scaled to fit; nothing when it fails to load.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace vp {

// The asset rendered into a transparent `size` x `size` image; a null image when it cannot
// be read.
QImage renderLogoAsset(const QString& path, int size);
// The same from bytes already in memory (`isSvg` picks the reader).
QImage renderLogoBytes(const QByteArray& bytes, bool isSvg, int size);
// Whether an address or path names an SVG picture.
bool isSvgAddress(const QString& pathOrUrl);

class BrokerHeaderChip : public QWidget {
 public:
  BrokerHeaderChip(const QString& logoAsset, int size, QColor fill, double cornerRadius, QWidget* parent = nullptr);
  bool hasPicture() const { return !_picture.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage _picture;
  QColor _fill;
  double _radius;
};

}  // namespace vp
