#include "presentation/screens/connections/broker_header_chip.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vp {

namespace {

QImage fitted(const QImage& source, int size) {
  if (source.isNull()) return {};
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&out);
  p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  return out;
}

QImage fromSvg(QSvgRenderer& renderer, int size) {
  if (!renderer.isValid()) return {};
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  renderer.render(&p, QRectF(0, 0, size, size));
  return out;
}

}  // namespace

bool isSvgAddress(const QString& pathOrUrl) { return pathOrUrl.toLower().endsWith(QStringLiteral(".svg")); }

QImage renderLogoAsset(const QString& path, int size) {
  if (path.isEmpty()) return {};
  if (isSvgAddress(path)) {
    QSvgRenderer renderer(path);
    return fromSvg(renderer, size);
  }
  return fitted(QImage(path), size);
}

QImage renderLogoBytes(const QByteArray& bytes, bool isSvg, int size) {
  if (bytes.isEmpty()) return {};
  if (isSvg) {
    QSvgRenderer renderer(bytes);
    return fromSvg(renderer, size);
  }
  return fitted(QImage::fromData(bytes), size);
}

BrokerHeaderChip::BrokerHeaderChip(const QString& logoAsset, int size, QColor fill, double cornerRadius,
                                   QWidget* parent)
    : QWidget(parent), _picture(renderLogoAsset(logoAsset, size)), _fill(fill), _radius(cornerRadius) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrokerHeaderChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), _radius, _radius);
  p.setClipPath(clip);
  if (_fill.alpha() > 0) p.fillRect(rect(), _fill);
  if (!_picture.isNull()) p.drawImage(rect(), _picture);
}

}  // namespace vp
