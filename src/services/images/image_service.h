#pragma once
// Screenshots of trades on this machine: picking a picture file and storing a copy of it
// with its row. Compression and the upload to cloud storage are not done yet; the queued
// "create" entry lets the sync engine send the row once it exists.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/database/tables/trade_images.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class OpenFileDialog;

class ImageService {
 public:
  using FolderSource = std::function<std::filesystem::path()>;

  // `picker` may be null: then nothing can be picked. `imagesDir` gives the images
  // folder (AppPaths::imagesDir when empty).
  ImageService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<OpenFileDialog> picker,
               FolderSource imagesDir = {});

  // The picked picture file, or none when cancelled or there is no picker.
  std::optional<std::string> pickImage();

  // Copies the file into the trade's folder under the images folder as a new ULID with
  // the file's extension, then writes the trade_images row and its "create" outbox entry
  // in one transaction. Returns the row. Throws when the file cannot be read or copied,
  // or the write fails; a failed write removes the copy again.
  db::TradeImage addImageToTrade(const std::string& sourcePath, const std::string& tradeId,
                                 const std::string& userId);

  // Soft-deletes the row and queues its "delete" outbox entry with the row's user id, then
  // removes the local file when it resolves inside the images folder (a path from elsewhere
  // is left alone). Nothing happens for an unknown id. The cloud copy is not touched yet.
  void deleteImage(const std::string& imageId);

 private:
  std::shared_ptr<db::AppDatabase> _db;
  std::shared_ptr<OpenFileDialog> _picker;
  FolderSource _imagesDir;
};

}  // namespace vp
