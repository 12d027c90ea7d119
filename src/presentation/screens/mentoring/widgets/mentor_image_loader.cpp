/*
 * Turns a storage path into a decoded picture in three asynchronous steps: ask the storage service
 * for a presigned URL, fetch the bytes, then decode them on the worker pool. The token taken in
 * load() travels through each step and is compared with the loader's current one, so a newer
 * load() or a cancel() makes the running chain end silently. Outcomes that are still current meet
 * in _finish(), which hands the host either a picture or an error kind.
 */
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include "domain/utils/log.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/platform/worker_pool.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"

namespace vp {

QString mentorImageErrorText(MentorImageError error) {
  switch (error) {
    case MentorImageError::none:
      return {};
    case MentorImageError::noPath:
      return QStringLiteral("No image path");
    case MentorImageError::notSignedIn:
      return QStringLiteral("Not signed in");
    case MentorImageError::notAvailable:
      return QStringLiteral("Image not available");
    case MentorImageError::storageService:
      return QStringLiteral("Storage service error");
    case MentorImageError::connection:
      return QStringLiteral("Connection error");
    case MentorImageError::undecodable:
      return QStringLiteral("Failed to load image");
  }
  return {};
}

// The size is read from the header first, so a large picture can be scaled while it is read. A
// format that can't report its size up front yields a null image, just like bytes that are no
// picture.
QImage decodeMentorImage(const QByteArray& bytes, QSize maxPixels) {
  QByteArray data = bytes;  // shared, not copied
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid()) return {};
  // This bit is also set in the 270 degree and mirrored quarter turns, so it covers each case
  // where width and height swap.
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  if (turned) size.transpose();
  if (!maxPixels.isEmpty() && (size.width() > maxPixels.width() || size.height() > maxPixels.height())) {
    // Example: a 4000x3000 file with a quarter turn counts as 3000x4000; within 300x300 that gives
    // 225x300, read as 300x225 and then turned. A very thin picture, say 10000x10 within 100x100,
    // would round to height 0, hence the minimum of 1.
    QSize readSize = size.scaled(maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The reader scales in the file's own orientation, before the turn.
    if (turned) readSize.transpose();
    reader.setScaledSize(readSize);
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

MentorImageLoader::MentorImageLoader(state::ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container) {}

MentorImageLoader::~MentorImageLoader() = default;

void MentorImageLoader::cancel() {
  ++_token;
  _loading = false;
  _done = nullptr;
}

// The handler is moved out and the state reset before the call, so the handler may start another
// load() without its new callback being wiped afterwards.
void MentorImageLoader::_finish(std::uint64_t token, MentorImage result) {
  if (token != _token || !_done) return;
  _loading = false;
  Done done = std::move(_done);
  _done = nullptr;
  done(result);
}

// A load still running is superseded: its handler is replaced here and never called.
std::uint64_t MentorImageLoader::load(const std::string& storagePath, Done done, QSize maxPixels) {
  const std::uint64_t token = ++_token;
  _loading = true;
  _done = std::move(done);
  QPointer<MentorImageLoader> self(this);
  // Answers that need no network still come on a later turn, so hosts never see their
  // handler run inside load().
  auto failLater = [self, token](MentorImageError error) {
    QTimer::singleShot(0, self.data(), [self, token, error] {
      if (self) self->_finish(token, MentorImage{error, {}, {}});
    });
  };
  if (storagePath.empty()) {
    failLater(MentorImageError::noPath);
    return token;
  }
  const std::shared_ptr<CloudStorageService> service = _container.read(state::imageViewerCloudProvider);
  if (!service) {
    failLater(MentorImageError::notSignedIn);
    return token;
  }
  service->getPresignedUrl(storagePath, [self, token, service, storagePath, maxPixels](
                                            const std::optional<std::string>& url,
                                            const std::optional<backend::FunctionError>& error) {
    if (!self || self->_token != token) return;
    if (error) {
      debugLog("CloudImage", "FunctionException for " + storagePath + ": status=" + std::to_string(error->status) +
                                 " details=" + error->body);
      self->_finish(token, MentorImage{MentorImageError::storageService, {}, {}});
      return;
    }
    if (!url || url->empty()) {
      self->_finish(token, MentorImage{MentorImageError::notAvailable, {}, {}});
      return;
    }
    service->fetchBytes(*url, kMentorImageMaxBytes, [self, token, storagePath, maxPixels](FetchedBytes fetched) {
      if (!self || self->_token != token) return;
      if (fetched.error) {
        debugLog("CloudImage", "Download failed for " + storagePath + ": " + *fetched.error);
        self->_finish(token, MentorImage{MentorImageError::connection, {}, {}});
        return;
      }
      // An empty body with status 200 also counts as not available, so it never reaches the
      // decoder.
      if (fetched.tooLarge || fetched.status != 200 || fetched.body.isEmpty()) {
        debugLog("CloudImage", "Download refused for " + storagePath + ": " +
                                   (fetched.tooLarge ? std::string("too large") : "HTTP " + std::to_string(fetched.status)));
        self->_finish(token, MentorImage{MentorImageError::notAvailable, {}, {}});
        return;
      }
      // The worker only carries `self` along and never dereferences it, since the loader may be
      // destroyed on its own thread meanwhile. A decode already started runs to its end even after
      // cancel(); _finish() drops its result.
      workerPool().start([self, token, bytes = std::move(fetched.body), maxPixels] {
        MentorImage result;
        result.image = decodeMentorImage(bytes, maxPixels);
        if (result.image.isNull()) {
          result.error = MentorImageError::undecodable;
        } else {
          result.bytes = bytes;
        }
        // Posted to the application object, which outlives individual loaders, so `self` is tested
        // and used on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, result = std::move(result)]() mutable {
              if (self) self->_finish(token, std::move(result));
            },
            Qt::QueuedConnection);
      });
    });
  });
  return token;
}

}  // namespace vp
