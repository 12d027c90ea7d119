/*
 * Loads a picture over HTTP, decodes it on a worker thread and paints it clipped to rounded
 * corners. The constructor first looks in a cache shared by all instances; on a miss _start begins
 * the download, its reply handler queues the decoding, and a watcher brings the image back. Every
 * load ends in _finish, which settles the widget and emits loadFinished. Cache and widget are
 * touched only on the UI thread, so they need no lock.
 */
#include "presentation/widgets/remote_logo.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QSvgRenderer>
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

bool isSvgAddress(const QString& address) { return address.toLower().endsWith(QStringLiteral(".svg")); }

// Scales the source into a transparent square and centres it: 200 x 100 at size 40 becomes 40 x
// 20, drawn at (0, 10).
QImage fitted(const QImage& source, int size) {
  if (source.isNull()) return {};
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&out);
  p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  return out;
}

// Runs on a worker: vector art for an SVG address, else any raster scaled to fit; a null
// image when the bytes are not a picture.
QImage renderLogoBytes(const QByteArray& bytes, bool isSvg, int size) {
  if (bytes.isEmpty()) return {};
  if (!isSvg) return fitted(QImage::fromData(bytes), size);
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) return {};
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  renderer.render(&p, QRectF(0, 0, size, size));
  return out;
}

// Read when a load starts, so a change affects later loads and not those already running.
RemoteLogoLimits gLimits;

QHash<QString, QImage>& remoteLogoCache() {
  static QHash<QString, QImage> pictures;
  return pictures;
}

QNetworkAccessManager& network() {
  // Lives as long as the application; made on the UI thread at the first use.
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return m;
  }();
  return *manager;
}

}  // namespace

void RemoteLogo::setLimits(RemoteLogoLimits limits) { gLimits = limits; }
RemoteLogoLimits RemoteLogo::limits() { return gLimits; }
void RemoteLogo::clearCache() { remoteLogoCache().clear(); }

RemoteLogo::RemoteLogo(const QString& address, int size, double cornerRadius, QWidget* parent)
    : QWidget(parent), _address(address), _size(size), _radius(cornerRadius) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The size is part of the key because cached pictures are already rendered to it. A hit settles
  // the widget inside the constructor and emits no signal, so owners should check settled() before
  // waiting for one.
  auto it = remoteLogoCache().constFind(address + QLatin1Char('@') + QString::number(size));
  if (it != remoteLogoCache().constEnd()) {
    _picture = *it;
    _settled = true;
    return;
  }
  _start();
}

void RemoteLogo::_start() {
  const QUrl url(_address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // Queued so that the signal comes after the constructor has returned and the owner has had a
    // chance to connect.
    QMetaObject::invokeMethod(this, [this] { _finish({}); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(gLimits.timeoutMs);
  QNetworkReply* reply = network().get(request);
  const qint64 cap = gLimits.maxBytes;
  // The reply belongs to the shared manager and can outlive this widget. The guarded pointer turns
  // null then, while the download still goes on to fill the cache.
  QPointer<RemoteLogo> self(this);
  // A picture larger than the cap is not worth reading to its end.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
    // The total is -1 when the server gives no length, so the received count is tested too.
    // Aborting leads to the finished handler with an error set.
    if (received > cap || total > cap) reply->abort();
  });
  const bool svg = isSvgAddress(_address);
  const int size = _size;
  const QString key = _address + QLatin1Char('@') + QString::number(size);
  connect(reply, &QNetworkReply::finished, reply, [reply, self, svg, size, key, cap] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
      if (self) self->_finish({});
      return;
    }
    QByteArray bytes = reply->readAll();
    // The cap is tested again on the bytes actually read, before any decoding.
    if (bytes.size() > cap) {
      if (self) self->_finish({});
      return;
    }
    auto* watcher = new QFutureWatcher<QImage>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self, key] {
      const QImage picture = watcher->result();
      watcher->deleteLater();
      // Failures are not stored, so the next widget with this address tries again.
      if (!picture.isNull()) remoteLogoCache().insert(key, picture);
      if (self) self->_finish(picture);
    });
    // Bytes, kind and size are captured by value, so the worker never touches the widget. The
    // watcher is connected before it gets the future, so the end of the job cannot be missed.
    watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [bytes, svg, size] { return renderLogoBytes(bytes, svg, size); }));
  });
}

void RemoteLogo::_finish(QImage picture) {
  _picture = std::move(picture);
  _settled = true;
  update();
  emit loadFinished(!_picture.isNull());
}

void RemoteLogo::paintEvent(QPaintEvent*) {
  if (_picture.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), _radius, _radius);
  p.setClipPath(clip);
  p.drawImage(rect(), _picture);
}

}  // namespace vp
