#include "services/images/image_service.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThread>
#include <QUnhandledException>

#include <stdexcept>
#include <system_error>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/images/confined_image_path.h"
#include "services/images/image_compression_service.h"
#include "services/platform/open_file_dialog.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

// Network work belongs to the application's thread; callers may be on a worker.
void onAppThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no event loop: nothing could carry the transfer
  if (QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace

ImageService::ImageService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<OpenFileDialog> picker,
                           FolderSource imagesDir, std::shared_ptr<CloudStorageService> cloud,
                           Namespaces uploadNamespaces)
    : _db(std::move(db)),
      _picker(std::move(picker)),
      _imagesDir(std::move(imagesDir)),
      _cloud(std::move(cloud)),
      _uploadNamespaces(std::move(uploadNamespaces)) {
  if (!_imagesDir) _imagesDir = [] { return AppPaths::imagesDir(); };
}

std::optional<std::string> ImageService::pickImage() {
  if (!_picker) return std::nullopt;
  return _picker->chooseOpenPath({"Select screenshot", "Images", {"png", "jpg", "jpeg", "webp", "gif", "bmp"}});
}

ImageService::Prepared ImageService::_prepare(const std::string& sourcePath, const std::string& tradeId) {
  // The trade id names a folder: it must stay one plain path part.
  if (!isPlainPathPart(tradeId)) throw std::invalid_argument("Invalid trade id for an image folder: " + tradeId);
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(sourcePath), ec)) throw std::runtime_error("Image file not found: " + sourcePath);
  const fs::path folder = _imagesDir() / tradeId;
  fs::create_directories(folder);
  return {newUlid(), folder};
}

db::TradeImage ImageService::_store(const Prepared& prepared, const CompressResult& written, const std::string& tradeId,
                                    const std::string& userId) {
  const std::string& id = prepared.id;
  const std::string fileName = id + written.extension;
  const int64_t now = nowSeconds();
  db::TradeImagesCompanion row;
  row.id = id;
  row.tradeId = tradeId;
  row.userId = userId;
  row.storagePath = "users/" + userId + "/trades/" + tradeId + "/" + fileName;
  row.localPath = std::optional<std::string>(written.path);
  row.fileName = fileName;
  row.fileSize = std::optional<int64_t>(written.size);
  row.createdAt = now;
  try {
    _db->transaction([&] {
      _db->tradeImagesDao().insertImage(row);
      const std::string ns = PushScopeHelper(*_db).namespaceFor("trade_images", id);
      _db->syncQueueDao().enqueue(db::makeOutboxEntry("trade_images", id, "create", userId, now, ns));
    });
  } catch (...) {
    std::error_code ec;
    fs::remove(written.path, ec);
    throw;
  }
  auto stored = _db->tradeImagesDao().getImageById(id);
  if (!stored) throw std::runtime_error("Stored image row not found: " + id);
  return *stored;
}

bool ImageService::_mayUpload(const std::string& imageId) {
  return _cloud && _uploadNamespaces.count(PushScopeHelper(*_db).namespaceFor("trade_images", imageId)) > 0;
}

void ImageService::_upload(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<CloudStorageService> cloud,
                           const fs::path& imagesRoot, db::TradeImage row, std::function<void(bool)> then) {
  const auto file = row.localPath ? resolveConfinedImagePath(*row.localPath, imagesRoot) : std::nullopt;
  if (!file) {
    then(false);
    return;
  }
  cloud->uploadFile(*file, row.storagePath, [db, row, then](bool ok) {
    if (ok) {
      try {
        db->transaction([&] {
          db->tradeImagesDao().markAsUploaded(row.id);
          const std::string ns = PushScopeHelper(*db).namespaceFor("trade_images", row.id);
          db->syncQueueDao().enqueue(db::makeOutboxEntry("trade_images", row.id, "upsert", row.userId, nowSeconds(), ns));
        });
      } catch (...) {
        ok = false;  // the row stays pending; image sync marks it later
      }
    }
    then(ok);
  });
}

void ImageService::addImageToTrade(const std::string& sourcePath, const std::string& tradeId,
                                   const std::string& userId, AddDone done) {
  Prepared prepared;
  try {
    prepared = _prepare(sourcePath, tradeId);
  } catch (...) {
    done(std::nullopt, std::current_exception());
    return;
  }
  auto* watcher = new QFutureWatcher<CompressResult>();
  // The service may go while the worker runs: the handler keeps what it needs.
  auto self = std::make_shared<ImageService>(*this);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self, prepared, tradeId, userId, done] {
    watcher->deleteLater();
    std::optional<db::TradeImage> row;
    try {
      row = self->_store(prepared, watcher->result(), tradeId, userId);
    } catch (const QUnhandledException& e) {
      done(std::nullopt, e.exception() ? e.exception() : std::current_exception());
      return;
    } catch (...) {
      done(std::nullopt, std::current_exception());
      return;
    }
    if (!self->_mayUpload(row->id)) {
      done(row, nullptr);
      return;
    }
    _upload(self->_db, self->_cloud, prepared.folder.parent_path(), *row, [self, row, done](bool uploaded) {
      std::optional<db::TradeImage> now = row;
      if (uploaded) {
        try {
          now = self->_db->tradeImagesDao().getImageById(row->id);
        } catch (...) {
          // The written row stands; only the read-back failed.
        }
      }
      done(now ? now : row, nullptr);
    });
  });
  watcher->setFuture(ImageCompressionService::compress(sourcePath, prepared.folder.string(), prepared.id));
}

db::TradeImage ImageService::addImageToTrade(const std::string& sourcePath, const std::string& tradeId,
                                             const std::string& userId) {
  const Prepared prepared = _prepare(sourcePath, tradeId);
  const CompressResult written = ImageCompressionService::compressNow(sourcePath, prepared.folder.string(), prepared.id);
  db::TradeImage row = _store(prepared, written, tradeId, userId);
  if (_mayUpload(row.id)) {
    onAppThread([db = _db, cloud = _cloud, root = prepared.folder.parent_path(), row] {
      _upload(db, cloud, root, row, [](bool) {});
    });
  }
  return row;
}

void ImageService::deleteImage(const std::string& imageId) {
  auto row = _db->tradeImagesDao().getImageById(imageId);
  if (!row) return;
  _db->transaction([&] {
    _db->tradeImagesDao().softDeleteImage(imageId);
    const std::string ns = PushScopeHelper(*_db).namespaceFor("trade_images", imageId);
    _db->syncQueueDao().enqueue(
        db::makeOutboxEntry("trade_images", imageId, "delete", row->userId, nowSeconds(), ns));
  });
  if (row->localPath) {
    try {
      if (auto file = resolveConfinedImagePath(*row->localPath, _imagesDir())) {
        std::error_code ec;
        fs::remove(*file, ec);
      }
    } catch (...) {
      // No images folder: nothing of ours to remove.
    }
  }
  if (_cloud) {
    onAppThread([cloud = _cloud, key = row->storagePath] { cloud->deleteFile(key, [](bool) {}); });
  }
}

}  // namespace vp
