#include "presentation/screens/setups/setup_thumbnails.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "services/images/confined_image_path.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"

namespace vp {
namespace {

// Decoded pictures by resolved file and modification time; shared by the workers.
struct SetupThumbnailStore {
  QMutex mutex;
  std::map<std::pair<std::string, int64_t>, QImage> decoded;
  static constexpr size_t kMaxEntries = 600;
};

SetupThumbnailStore& setupThumbnailStore() {
  static SetupThumbnailStore store;
  return store;
}

// What the UI thread last received per stored path: a rebuilt card paints it at once.
QHash<QString, SetupThumbnail>& setupThumbnailLastSeen() {
  static QHash<QString, SetupThumbnail> seen;
  return seen;
}

constexpr qreal kSetupThumbnailCorner = 6;

// The square with its corners cut round, transparent outside: the same antialiased clip
// the card drew with, applied once on the worker instead of on every paint.
QImage roundSetupThumbnail(const QImage& square) {
  if (square.isNull()) return {};
  QImage out(square.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, square.width(), square.height()), kSetupThumbnailCorner, kSetupThumbnailCorner);
  p.setClipPath(clip);
  p.drawImage(QRectF(0, 0, square.width(), square.height()), square);
  p.end();
  return out;
}

SetupThumbnail resolveSetupThumbnail(const std::string& stored) {
  SetupThumbnail out;
  out.missing = true;
  if (stored.empty()) return out;
  const auto file = resolveConfinedImagePath(stored);
  if (!file) return out;
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(*file, ec);
  if (ec) return out;
  const std::pair<std::string, int64_t> key{file->string(), int64_t(stamp.time_since_epoch().count())};
  auto& store = setupThumbnailStore();
  {
    QMutexLocker lock(&store.mutex);
    if (auto it = store.decoded.find(key); it != store.decoded.end()) {
      out.image = it->second;
      out.missing = out.image.isNull();
      return out;
    }
  }
  QImage image = roundSetupThumbnail(decodeSetupThumbnail(QString::fromStdString(file->string())));
  {
    QMutexLocker lock(&store.mutex);
    if (store.decoded.size() >= SetupThumbnailStore::kMaxEntries) store.decoded.clear();
    store.decoded[key] = image;
  }
  out.image = std::move(image);
  out.missing = out.image.isNull();
  return out;
}

}  // namespace

QImage decodeSetupThumbnail(const QString& file, int size) {
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (!full.isValid() || full.isEmpty()) return {};
  // Scale so the shorter side fills the square, then keep its middle.
  const double scale = std::max(double(size) / full.width(), double(size) / full.height());
  const QSize scaled(std::max(size, int(full.width() * scale + 0.5)), std::max(size, int(full.height() * scale + 0.5)));
  reader.setScaledSize(scaled);
  reader.setScaledClipRect(QRect((scaled.width() - size) / 2, (scaled.height() - size) / 2, size, size));
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.size() != QSize(size, size)) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<SetupThumbnail> peekSetupThumbnail(const std::string& storedLocalPath) {
  const auto& seen = setupThumbnailLastSeen();
  auto it = seen.constFind(QString::fromStdString(storedLocalPath));
  if (it == seen.constEnd()) return std::nullopt;
  return *it;
}

void loadSetupThumbnail(const std::string& storedLocalPath, QObject* receiver,
                        std::function<void(const SetupThumbnail&)> done) {
  QPointer<QObject> target(receiver);
  workerPool().start([storedLocalPath, target, done = std::move(done)] {
    SetupThumbnail result = resolveSetupThumbnail(storedLocalPath);
    // Delivered through the application object, which outlives every card; the card's
    // pointer is looked at only there, on its own thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, storedLocalPath, result, done] {
          setupThumbnailLastSeen().insert(QString::fromStdString(storedLocalPath), result);
          if (target) done(result);
        },
        Qt::QueuedConnection);
  });
}

void clearSetupThumbnailCache() {
  auto& store = setupThumbnailStore();
  QMutexLocker lock(&store.mutex);
  store.decoded.clear();
  setupThumbnailLastSeen().clear();
}

}  // namespace vp
