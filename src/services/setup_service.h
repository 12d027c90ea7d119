#pragma once
// The write operations of playbook setups: rows through the setups DAO, then the changed
// rows queued for cloud sync (only while sync is enabled), the example images copied into
// the images folder and sent to cloud storage, and a new setup's identifier offered in the
// SETUP columns of the user's own templates. Failures of the store, the file system,
// compression or queueing reach the caller; only the column propagation of a new setup is
// caught and logged. Call on the thread that owns the event loop (the UI thread): only the
// image compression leaves it.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/database/daos/setups_dao.h"
#include "domain/models/setup_conditions.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class CloudStorageService;
class SyncService;

// What the setup operations ask of the sync outbox.
class SetupOutbox {
 public:
  virtual ~SetupOutbox() = default;
  // Whether a signed-in backend user exists (entries are queued only then).
  virtual bool isEnabled() const = 0;
  // One "upsert" entry, its namespace chosen by the push scope; `silent` does not wake the pusher.
  virtual void enqueueRecord(const std::string& table, const std::string& recordId, bool silent) = 0;
};
// Over the run's sync service; none for none.
std::shared_ptr<SetupOutbox> setupOutboxOver(std::shared_ptr<SyncService> sync);

// What the setup operations ask of cloud storage.
class SetupCloudFiles {
 public:
  virtual ~SetupCloudFiles() = default;
  virtual void uploadFile(const std::filesystem::path& file, const std::string& storagePath,
                          std::function<void(bool stored)> done) = 0;
  // Started and forgotten: its result is not reported.
  virtual void deleteFile(const std::string& storagePath) = 0;
};
// Over the cloud storage service; none for none (cloud storage off).
std::shared_ptr<SetupCloudFiles> setupCloudFilesOver(std::shared_ptr<CloudStorageService> storage);

class SetupService {
 public:
  using FolderSource = std::function<std::filesystem::path()>;
  using Done = std::function<void(std::exception_ptr error)>;

  // `outbox` none: nothing is queued. `cloud` none: images stay local. `imagesDir` gives the
  // images folder (AppPaths::imagesDir when empty).
  SetupService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<SetupOutbox> outbox,
               std::shared_ptr<SetupCloudFiles> cloud, FolderSource imagesDir = {});

  // A new setup after the user's live ones, queued, its identifier offered in the SETUP
  // columns of the user's templates; the new id.
  std::string createSetup(const std::string& userId, const std::string& identifier, const std::string& name,
                          const std::optional<std::string>& description = std::nullopt);
  void updateSetup(const std::string& setupId, const db::SetupChanges& changes);
  // The edit-mode save: updateSetup (queued), the four layout columns, then the setup queued
  // once more, all in one transaction, so a failure at any step leaves the row and the
  // outbox as they were.
  void saveSetupEdits(const std::string& setupId, const db::SetupChanges& changes,
                      const db::SetupCustomFields& layout);
  // "description", "marketContext", "entryRules" or "exitRules" set that section to `text`;
  // any other key writes nothing. True when something was written.
  bool updateSetupField(const std::string& setupId, const std::string& sectionKey, const std::string& text);
  // Sets the body of the stored custom section (present none stores null; absent leaves it)
  // and writes the whole list back. An unknown setup or section writes and queues nothing.
  // True when something was written.
  bool updateCustomSection(const std::string& setupId, const std::string& sectionId,
                           const db::Value<std::optional<std::string>>& body);
  void updateSetupConditions(const std::string& setupId, const SetupConditions& conditions);
  // Soft-deletes the setup and its images; queues the setup only. Files stay.
  void deleteSetup(const std::string& setupId);

  // Copies the picture (compressed on a worker) to <images>/setups/<setupId>/<imageId><ext>,
  // writes its row in `category`, queues it and, with cloud storage, uploads it under
  // "users/<userId>/setups/<setupId>/<file>"; a stored upload marks the row uploaded, a
  // failed one leaves it pending. `done` runs on this thread once all that is over, with
  // the error that stopped it, if any. A failed row write removes the copy again.
  void addSetupImage(const std::string& userId, const std::string& setupId, const std::string& sourcePath,
                     const std::string& category, Done done);
  // Soft-deletes the live image and queues it; removes its file only when the stored path
  // names a file inside the images folder, and starts the cloud deletion without waiting.
  void deleteSetupImage(const std::string& imageId);
  void updateImageCaption(const std::string& imageId, const std::optional<std::string>& caption);

  // Queues the setup when sync is enabled.
  void _enqueueSetupSync(const std::string& setupId);
  // Appends the identifier to the options of every live SETUP column of the templates of
  // the user's live sheets (each template once, system templates never); each changed
  // column is queued silently while a backend user is signed in.
  void _propagateNewSetupToColumns(const std::string& userId, const std::string& identifier);

 private:
  struct Shared;
  std::shared_ptr<Shared> _shared;
};

}  // namespace vp
