#include "services/images/image_service.h"

#include <stdexcept>
#include <system_error>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "services/app_paths.h"
#include "services/images/confined_image_path.h"
#include "services/platform/open_file_dialog.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace fs = std::filesystem;

ImageService::ImageService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<OpenFileDialog> picker,
                           FolderSource imagesDir)
    : _db(std::move(db)), _picker(std::move(picker)), _imagesDir(std::move(imagesDir)) {
  if (!_imagesDir) _imagesDir = [] { return AppPaths::imagesDir(); };
}

std::optional<std::string> ImageService::pickImage() {
  if (!_picker) return std::nullopt;
  return _picker->chooseOpenPath({"Select screenshot", "Images", {"png", "jpg", "jpeg", "webp", "gif", "bmp"}});
}

db::TradeImage ImageService::addImageToTrade(const std::string& sourcePath, const std::string& tradeId,
                                             const std::string& userId) {
  // The trade id names a folder: it must stay one plain path part.
  if (tradeId.empty() || tradeId.find_first_of("/\\") != std::string::npos || tradeId == "." || tradeId == "..")
    throw std::invalid_argument("Invalid trade id for an image folder: " + tradeId);
  const fs::path source(sourcePath);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) throw std::runtime_error("Image file not found: " + sourcePath);

  const std::string id = newUlid();
  const std::string fileName = id + toLowerUtf8(source.extension().string());
  const fs::path folder = _imagesDir() / tradeId;
  fs::create_directories(folder);
  const fs::path target = folder / fileName;
  fs::copy_file(source, target, fs::copy_options::none);
  const auto size = static_cast<int64_t>(fs::file_size(target));

  db::TradeImagesCompanion row;
  row.id = id;
  row.tradeId = tradeId;
  row.userId = userId;
  row.storagePath = "users/" + userId + "/trades/" + tradeId + "/" + fileName;
  row.localPath = std::optional<std::string>(target.string());
  row.fileName = fileName;
  row.fileSize = std::optional<int64_t>(size);
  row.createdAt = nowSeconds();
  try {
    _db->transaction([&] {
      _db->tradeImagesDao().insertImage(row);
      const std::string ns = PushScopeHelper(*_db).namespaceFor("trade_images", id);
      _db->syncQueueDao().enqueue(db::makeOutboxEntry("trade_images", id, "create", userId, nowSeconds(), ns));
    });
  } catch (...) {
    fs::remove(target, ec);
    throw;
  }
  auto stored = _db->tradeImagesDao().getImageByIdRaw(id);
  if (!stored) throw std::runtime_error("Stored image row not found: " + id);
  return *stored;
}

void ImageService::deleteImage(const std::string& imageId) {
  auto row = _db->tradeImagesDao().getImageByIdRaw(imageId);
  if (!row) return;
  _db->transaction([&] {
    _db->tradeImagesDao().softDeleteImage(imageId);
    const std::string ns = PushScopeHelper(*_db).namespaceFor("trade_images", imageId);
    _db->syncQueueDao().enqueue(
        db::makeOutboxEntry("trade_images", imageId, "delete", row->userId, nowSeconds(), ns));
  });
  if (!row->localPath) return;
  fs::path root;
  try {
    root = _imagesDir();
  } catch (...) {
    return;  // no images folder: nothing of ours to remove
  }
  if (auto file = resolveConfinedImagePath(*row->localPath, root)) {
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

}  // namespace vp
