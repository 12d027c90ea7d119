#pragma once
// Screenshots of trades on this machine: picking a picture file, storing its compressed copy
// in the trade's folder under the images folder with its row, queueing the row, and, when
// cloud storage is on and the storage mode sends the trade's namespace, uploading the file
// at once. A failed upload leaves the row pending for image sync.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data/database/tables/trade_images.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class CloudStorageService;
class OpenFileDialog;
struct CompressResult;

class ImageService {
 public:
  using FolderSource = std::function<std::filesystem::path()>;
  using Namespaces = std::set<std::string>;
  using AddDone = std::function<void(std::optional<db::TradeImage> row, std::exception_ptr error)>;

  // `picker` may be null: then nothing can be picked. `imagesDir` gives the images
  // folder (AppPaths::imagesDir when empty). `cloud` null: cloud storage is off.
  // `uploadNamespaces`: the push namespaces of the storage mode; a screenshot is uploaded
  // only when its trade's namespace is one of them.
  ImageService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<OpenFileDialog> picker,
               FolderSource imagesDir = {}, std::shared_ptr<CloudStorageService> cloud = nullptr,
               Namespaces uploadNamespaces = {"general", "broker", "mentor"});

  // The picked picture file, or none when cancelled or there is no picker.
  std::optional<std::string> pickImage();

  // Compresses the file on the worker pool into the trade's folder as a new ULID with the
  // stored extension, then writes the trade_images row and its "create" outbox entry in
  // one transaction, uploads the file when it may leave the machine, and hands over the
  // row as stored then (with uploaded_at after a successful upload). Call on the thread of
  // the backend client; `done` runs there. A file that cannot be read or written, or a
  // failed write, ends in `error`; a failed write removes the copy again.
  void addImageToTrade(const std::string& sourcePath, const std::string& tradeId, const std::string& userId,
                       AddDone done);
  // The same on the calling thread, for callers that cannot wait: the row is returned
  // before the upload, which runs on the application's thread. Throws where the other
  // reports an error.
  db::TradeImage addImageToTrade(const std::string& sourcePath, const std::string& tradeId,
                                 const std::string& userId);

  // Soft-deletes the live row and queues its "delete" outbox entry with the row's user id,
  // removes the local file when it resolves inside the images folder (a path from
  // elsewhere is left alone) and starts the deletion of the stored object without waiting
  // for it. Nothing happens for an unknown or already deleted id.
  void deleteImage(const std::string& imageId);

 private:
  struct Prepared {
    std::string id;
    std::filesystem::path folder;
  };
  Prepared _prepare(const std::string& sourcePath, const std::string& tradeId);
  db::TradeImage _store(const Prepared& prepared, const CompressResult& written, const std::string& tradeId,
                        const std::string& userId);
  bool _mayUpload(const std::string& imageId);
  // Uploads the row's file; after success marks the row and queues its "upsert" entry.
  static void _upload(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<CloudStorageService> cloud,
                      const std::filesystem::path& imagesRoot, db::TradeImage row,
                      std::function<void(bool uploaded)> then);

  std::shared_ptr<db::AppDatabase> _db;
  std::shared_ptr<OpenFileDialog> _picker;
  FolderSource _imagesDir;
  std::shared_ptr<CloudStorageService> _cloud;
  Namespaces _uploadNamespaces;
};

}  // namespace vp
