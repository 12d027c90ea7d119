#include "services/setup_service.h"

#include <QFutureWatcher>
#include <QUnhandledException>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/models/setup_layout.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/images/confined_image_path.h"
#include "services/images/image_compression_service.h"
#include "services/sync_service.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetupsTable = "setups";
constexpr const char* kSetupImagesTable = "setup_images";
constexpr const char* kTemplateColumnsTable = "template_columns";

class SyncSetupOutbox : public SetupOutbox {
 public:
  explicit SyncSetupOutbox(std::shared_ptr<SyncService> sync) : _sync(std::move(sync)) {}
  bool isEnabled() const override { return _sync->isEnabled(); }
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent) override {
    _sync->enqueueRecord(table, recordId, silent);
  }

 private:
  std::shared_ptr<SyncService> _sync;
};

class StorageSetupCloudFiles : public SetupCloudFiles {
 public:
  explicit StorageSetupCloudFiles(std::shared_ptr<CloudStorageService> storage) : _storage(std::move(storage)) {}
  void uploadFile(const fs::path& file, const std::string& storagePath, std::function<void(bool)> done) override {
    _storage->uploadFile(file, storagePath, std::move(done));
  }
  void deleteFile(const std::string& storagePath) override {
    // Held by the handler until the call ends, even if the service is replaced meanwhile.
    _storage->deleteFile(storagePath, [keep = _storage](bool) {});
  }

 private:
  std::shared_ptr<CloudStorageService> _storage;
};

std::string setupErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const QUnhandledException& e) {
    if (e.exception()) return setupErrorText(e.exception());
    return "unknown error";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Compression failures arrive wrapped; the caller gets the error inside.
std::exception_ptr setupUnwrapped(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const QUnhandledException& e) {
    return e.exception() ? e.exception() : error;
  } catch (...) {
    return error;
  }
}

}  // namespace

std::shared_ptr<SetupOutbox> setupOutboxOver(std::shared_ptr<SyncService> sync) {
  if (!sync) return nullptr;
  return std::make_shared<SyncSetupOutbox>(std::move(sync));
}

std::shared_ptr<SetupCloudFiles> setupCloudFilesOver(std::shared_ptr<CloudStorageService> storage) {
  if (!storage) return nullptr;
  return std::make_shared<StorageSetupCloudFiles>(std::move(storage));
}

struct SetupService::Shared {
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<SetupOutbox> outbox;
  std::shared_ptr<SetupCloudFiles> cloud;
  FolderSource imagesDir;

  bool syncEnabled() const { return outbox && outbox->isEnabled(); }
  void queue(const std::string& table, const std::string& id, bool silent = false) const {
    if (syncEnabled()) outbox->enqueueRecord(table, id, silent);
  }
};

SetupService::SetupService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<SetupOutbox> outbox,
                           std::shared_ptr<SetupCloudFiles> cloud, FolderSource imagesDir)
    : _shared(std::make_shared<Shared>()) {
  _shared->db = std::move(db);
  _shared->outbox = std::move(outbox);
  _shared->cloud = std::move(cloud);
  _shared->imagesDir = imagesDir ? std::move(imagesDir) : FolderSource([] { return AppPaths::imagesDir(); });
}

std::string SetupService::createSetup(const std::string& userId, const std::string& identifier,
                                      const std::string& name, const std::optional<std::string>& description) {
  debugLogLine("createSetup: Starting creation - identifier=" + identifier + ", name=" + name);
  debugLogLine("createSetup: userId=" + userId);
  db::SetupsDao& dao = _shared->db->setupsDao();
  debugLogLine("createSetup: Got DAO, calling createSetup...");
  const std::string id = dao.createSetup(identifier, name, userId, description);
  debugLogLine("createSetup: Created setup with id=" + id);
  if (_shared->syncEnabled()) {
    debugLogLine("createSetup: Enqueueing for sync...");
    _shared->outbox->enqueueRecord(kSetupsTable, id, false);
  }
  try {
    _propagateNewSetupToColumns(userId, identifier);
  } catch (...) {
    // No stack trace is at hand in C++; the error text says what failed.
    debugLogLine("createSetup: propagation failed (non-fatal): " + setupErrorText(std::current_exception()) +
                 "\n(no stack trace)");
  }
  debugLogLine("createSetup: Done!");
  return id;
}

void SetupService::_propagateNewSetupToColumns(const std::string& userId, const std::string& identifier) {
  db::AppDatabase& db = *_shared->db;
  std::set<std::string> handled;
  for (const db::Sheet& sheet : db.sheetsDao().getSheetsForUser(userId)) {
    if (!handled.insert(sheet.templateId).second) continue;
    const auto tpl = db.templateDao().getTemplate(sheet.templateId);
    if (!tpl || tpl->isSystem) continue;
    for (const db::TemplateColumn& column : db.templateDao().getColumnsForTemplate(sheet.templateId)) {
      if (column.semanticType != std::optional<std::string>("SETUP")) continue;
      Json options = column.dropdownOptions && column.dropdownOptions->is_array() ? *column.dropdownOptions
                                                                                  : Json::array();
      bool offered = false;
      for (const Json& option : options)
        if (option.is_string() && option.get_ref<const std::string&>() == identifier) offered = true;
      if (offered) continue;
      options.push_back(identifier);
      db::TemplateColumnsCompanion change;
      change.dropdownOptions = db::present(std::optional<Json>(std::move(options)));
      change.updatedAt = nowSeconds();
      db.templateDao().updateColumnFields(column.id, change);
      _shared->queue(kTemplateColumnsTable, column.id, true);
    }
  }
}

void SetupService::updateSetup(const std::string& setupId, const db::SetupChanges& changes) {
  _shared->db->setupsDao().updateSetup(setupId, changes);
  _shared->queue(kSetupsTable, setupId);
}

void SetupService::saveSetupEdits(const std::string& setupId, const db::SetupChanges& changes,
                                  const db::SetupCustomFields& layout) {
  _shared->db->transaction([&] {
    updateSetup(setupId, changes);
    _shared->db->setupsDao().updateSetupCustomFields(setupId, layout);
    _enqueueSetupSync(setupId);
  });
}

bool SetupService::updateSetupField(const std::string& setupId, const std::string& sectionKey,
                                    const std::string& text) {
  db::SetupChanges changes;
  const auto value = db::present(std::optional<std::string>(text));
  if (sectionKey == "description")
    changes.description = value;
  else if (sectionKey == "marketContext")
    changes.marketContext = value;
  else if (sectionKey == "entryRules")
    changes.entryRules = value;
  else if (sectionKey == "exitRules")
    changes.exitRules = value;
  else
    return false;
  updateSetup(setupId, changes);
  return true;
}

bool SetupService::updateCustomSection(const std::string& setupId, const std::string& sectionId,
                                       const db::Value<std::optional<std::string>>& body) {
  db::SetupsDao& dao = _shared->db->setupsDao();
  const auto setup = dao.getSetup(setupId);
  if (!setup) return false;
  std::vector<Json> sections = setupDecodeJsonList(setup->customSectionsJson);
  auto it = std::find_if(sections.begin(), sections.end(), [&](const Json& s) {
    const Json& id = jsonMember(s, "id");
    return id.is_string() && id.get_ref<const std::string&>() == sectionId;
  });
  if (it == sections.end()) return false;
  if (body) (*it)["body"] = *body ? Json(**body) : Json(nullptr);
  db::SetupCustomFields fields;
  fields.customSectionsJson = db::present(setupEncodeJsonList(sections));
  dao.updateSetupCustomFields(setupId, fields);
  _enqueueSetupSync(setupId);
  return true;
}

void SetupService::updateSetupConditions(const std::string& setupId, const SetupConditions& conditions) {
  db::SetupCustomFields fields;
  fields.conditionsJson = db::present(conditions.toJsonString());
  _shared->db->setupsDao().updateSetupCustomFields(setupId, fields);
  _enqueueSetupSync(setupId);
}

void SetupService::_enqueueSetupSync(const std::string& setupId) { _shared->queue(kSetupsTable, setupId); }

void SetupService::deleteSetup(const std::string& setupId) {
  _shared->db->setupsDao().softDeleteSetup(setupId);
  _shared->queue(kSetupsTable, setupId);
}

void SetupService::addSetupImage(const std::string& userId, const std::string& setupId,
                                 const std::string& sourcePath, const std::string& category, Done done) {
  std::shared_ptr<Shared> shared = _shared;
  std::string imageId;
  fs::path folder;
  try {
    // Setup ids come from other devices too: one must stay one plain folder name.
    if (!isPlainPathPart(setupId)) throw std::invalid_argument("Invalid setup id for an image folder: " + setupId);
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(sourcePath), ec)) throw std::runtime_error("Image file not found: " + sourcePath);
    const fs::path root = shared->imagesDir();
    imageId = newUlid();
    folder = root / "setups" / setupId;
    fs::create_directories(folder);
  } catch (...) {
    done(std::current_exception());
    return;
  }

  auto* watcher = new QFutureWatcher<CompressResult>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, shared, userId, setupId, category, imageId, done] {
                     watcher->deleteLater();
                     CompressResult written;
                     std::string fileName, storagePath;
                     try {
                       written = watcher->result();
                       fileName = imageId + written.extension;
                       storagePath = "users/" + userId + "/setups/" + setupId + "/" + fileName;
                       db::SetupImagesCompanion row;
                       row.id = imageId;
                       row.setupId = setupId;
                       row.userId = userId;
                       row.storagePath = storagePath;
                       row.localPath = db::present(std::optional<std::string>(written.path));
                       row.fileName = fileName;
                       row.fileSize = db::present(std::optional<int64_t>(written.size));
                       row.category = category;
                       row.caption = db::present(std::optional<std::string>());
                       row.sortOrder = int64_t{0};
                       row.createdAt = nowSeconds();
                       try {
                         shared->db->setupsDao().insertImage(row);
                       } catch (...) {
                         std::error_code ec;
                         fs::remove(written.path, ec);
                         throw;
                       }
                       shared->queue(kSetupImagesTable, imageId);
                     } catch (...) {
                       done(setupUnwrapped(std::current_exception()));
                       return;
                     }
                     if (!shared->cloud) {
                       done(nullptr);
                       return;
                     }
                     shared->cloud->uploadFile(written.path, storagePath, [shared, imageId, done](bool stored) {
                       if (!stored) {
                         done(nullptr);  // pending: image sync uploads it later
                         return;
                       }
                       try {
                         shared->db->setupsDao().markImageAsUploaded(imageId);
                         // The row may have been pushed while the file was on its way: the
                         // mark must reach the cloud too, or no other device fetches the file.
                         shared->queue(kSetupImagesTable, imageId);
                       } catch (...) {
                         done(std::current_exception());
                         return;
                       }
                       done(nullptr);
                     });
                   });
  watcher->setFuture(ImageCompressionService::compress(sourcePath, folder.string(), imageId));
}

void SetupService::deleteSetupImage(const std::string& imageId) {
  db::SetupsDao& dao = _shared->db->setupsDao();
  const auto image = dao.getImage(imageId);
  if (!image) return;
  dao.softDeleteImage(imageId);
  std::string removeError;
  if (image->localPath) {
    // The row may come from another device: only a file inside our images folder is ours
    // to delete.
    std::optional<fs::path> file;
    try {
      file = resolveConfinedImagePath(*image->localPath, _shared->imagesDir());
    } catch (...) {
      file.reset();  // no images folder: nothing of ours to remove
    }
    if (file) {
      std::error_code ec;
      fs::remove(*file, ec);
      if (ec) removeError = "Could not delete image file " + file->string() + ": " + ec.message();
    }
  }
  if (_shared->cloud) _shared->cloud->deleteFile(image->storagePath);
  // Queued even when the file could not be removed, so the deletion still reaches the cloud.
  _shared->queue(kSetupImagesTable, imageId);
  if (!removeError.empty()) throw std::runtime_error(removeError);
}

void SetupService::updateImageCaption(const std::string& imageId, const std::optional<std::string>& caption) {
  _shared->db->setupsDao().updateImageCaption(imageId, caption);
  _shared->queue(kSetupImagesTable, imageId);
}

}  // namespace vp
