#include "presentation/screens/setups/widgets/setup_image_pictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "services/images/confined_image_path.h"
#include "services/platform/worker_pool.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::setups {

namespace {

struct SetupPictureEntry {
  std::string key;
  QImage image;
  SetupPictureFit fit;
};

struct SetupPictureWaiter {
  QPointer<QObject> context;
  SetupPictureDone done;
};

// Tiles are small (about 77 kB each); viewer pictures are large, so few are kept.
constexpr size_t kSetupCoverEntries = 400;
constexpr size_t kSetupContainEntries = 3;

std::mutex setupPictureMutex;
std::list<SetupPictureEntry> setupPictureCache;  // most recent first
std::map<std::string, std::vector<SetupPictureWaiter>> setupPictureInFlight;
std::atomic<int> setupPictureDecodes{0};

std::optional<QImage> setupPictureCached(const std::string& key) {
  for (auto it = setupPictureCache.begin(); it != setupPictureCache.end(); ++it) {
    if (it->key != key) continue;
    setupPictureCache.splice(setupPictureCache.begin(), setupPictureCache, it);
    return setupPictureCache.front().image;
  }
  return std::nullopt;
}

void setupPictureStore(std::string key, QImage image, SetupPictureFit fit) {
  setupPictureCache.push_front({std::move(key), std::move(image), fit});
  size_t kept = 0;
  const size_t limit = fit == SetupPictureFit::cover ? kSetupCoverEntries : kSetupContainEntries;
  for (auto it = setupPictureCache.begin(); it != setupPictureCache.end();) {
    if (it->fit == fit && ++kept > limit)
      it = setupPictureCache.erase(it);
    else
      ++it;
  }
}

QImage setupPictureDecode(const QString& file, QSize target, SetupPictureFit fit) {
  QImageReader reader(file);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid()) return {};
  if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
  if (fit == SetupPictureFit::cover) {
    const QSize scaled = size.scaled(target, Qt::KeepAspectRatioByExpanding);
    // Rotated files are scaled after the turn: the reader's scaled size is in file space.
    QSize readSize = scaled;
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) readSize.transpose();
    reader.setScaledSize(readSize);
    QImage img = reader.read();
    if (img.isNull()) return {};
    if (img.size() != scaled) img = img.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect cut(QPoint((img.width() - target.width()) / 2, (img.height() - target.height()) / 2), target);
    return img.copy(cut).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  if (size.width() > target.width() || size.height() > target.height()) {
    QSize readSize = size.scaled(target, Qt::KeepAspectRatio);
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) readSize.transpose();
    reader.setScaledSize(readSize);
  }
  QImage img = reader.read();
  if (img.isNull()) return {};
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QString setupImageFile(const std::optional<std::string>& localPath) {
  if (!localPath || localPath->empty()) return {};
  const auto file = resolveConfinedImagePath(*localPath);
  if (!file) return {};
  return QString::fromStdString(file->string());
}

bool setupPictureFetching(state::ProviderContainer& container, const db::SetupImage& image) {
  // The disk is asked only for images that may be on their way.
  return state::setupImageOnItsWay(container.read(state::tradeImageFetchesProvider), image,
                                   container.read(state::cloudStorageProvider) != nullptr) &&
         setupImageFile(image.localPath).isEmpty();
}

int64_t setupPicturesLanded(state::ProviderContainer& container) {
  return container.read(state::tradeImageFetchesProvider).landed;
}

void requestSetupPicture(const std::optional<std::string>& localPath, QSize pixelSize, SetupPictureFit fit,
                         QObject* context, SetupPictureDone done) {
  if (!localPath || localPath->empty() || pixelSize.isEmpty()) {
    done(QImage());
    return;
  }
  // The path checks and the file's time are file-system calls: with the decode, on the
  // worker, so a panel of many images never waits for the disk. Requests of the same
  // stored path at the same size share one job.
  const std::string request = *localPath + "|" + std::to_string(pixelSize.width()) + "x" +
                              std::to_string(pixelSize.height()) + (fit == SetupPictureFit::cover ? "|cover" : "|contain");
  {
    std::lock_guard lock(setupPictureMutex);
    auto& waiters = setupPictureInFlight[request];
    waiters.push_back({QPointer<QObject>(context), std::move(done)});
    if (waiters.size() > 1) return;
  }
  workerPool().start([request, stored = *localPath, pixelSize, fit] {
    QImage image;
    const QString file = setupImageFile(stored);
    std::error_code ec;
    const auto mtime =
        file.isEmpty() ? std::filesystem::file_time_type{}
                       : std::filesystem::last_write_time(std::filesystem::path(file.toStdString()), ec);
    if (!file.isEmpty() && !ec) {
      const std::string key = file.toStdString() + "|" + std::to_string(mtime.time_since_epoch().count()) + "|" +
                              std::to_string(pixelSize.width()) + "x" + std::to_string(pixelSize.height()) +
                              (fit == SetupPictureFit::cover ? "|cover" : "|contain");
      std::optional<QImage> hit;
      {
        std::lock_guard lock(setupPictureMutex);
        hit = setupPictureCached(key);
      }
      if (hit) {
        image = *hit;
      } else {
        ++setupPictureDecodes;
        image = setupPictureDecode(file, pixelSize, fit);
        // A file that does not decode is not cached: it may still be being written.
        if (!image.isNull()) {
          std::lock_guard lock(setupPictureMutex);
          setupPictureStore(key, image, fit);
        }
      }
    }
    std::vector<SetupPictureWaiter> waiters;
    {
      std::lock_guard lock(setupPictureMutex);
      auto it = setupPictureInFlight.find(request);
      if (it != setupPictureInFlight.end()) {
        waiters = std::move(it->second);
        setupPictureInFlight.erase(it);
      }
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [image, waiters = std::move(waiters)] {
          for (const auto& w : waiters)
            if (w.context) w.done(image);
        },
        Qt::QueuedConnection);
  });
}

std::optional<QByteArray> readSetupImageBytes(const std::optional<std::string>& localPath) {
  const QString file = setupImageFile(localPath);
  if (file.isEmpty()) return std::nullopt;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

void clearSetupPictureCache() {
  std::lock_guard lock(setupPictureMutex);
  setupPictureCache.clear();
}

int setupPictureDecodeCount() { return setupPictureDecodes.load(); }

}  // namespace vp::setups
