#pragma once
// Data access for the playbook setups and their example images. Writes nothing to the sync
// outbox and touches no files: callers queue the rows and handle the images themselves.
// "Live" rows are those without deleted_at; every write stamps its rows with one "now".
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

// What updateSetup writes: an absent field leaves its column as it is; a present
// section may be none, which clears it.
struct SetupChanges {
  std::optional<std::string> identifier;
  std::optional<std::string> name;
  Value<std::optional<std::string>> description;
  Value<std::optional<std::string>> marketContext;
  Value<std::optional<std::string>> entryRules;
  Value<std::optional<std::string>> exitRules;
};

// The JSON columns updateSetupCustomFields writes; a present none stores NULL.
struct SetupCustomFields {
  Value<std::optional<std::string>> customSectionsJson;
  Value<std::optional<std::string>> sectionTitleOverridesJson;
  Value<std::optional<std::string>> customBlocksJson;
  Value<std::optional<std::string>> categoryTitleOverridesJson;
  Value<std::optional<std::string>> conditionsJson;
};

class SetupsDao {
 public:
  using SetupsListener = std::function<void(const std::vector<Setup>&)>;
  using ImagesListener = std::function<void(const std::vector<SetupImage>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  // Images handed to one upload round.
  static constexpr int64_t kUploadBatchSize = 10;

  explicit SetupsDao(AppDatabase& db) : _db(db) {}
  SetupsDao(const SetupsDao&) = delete;
  SetupsDao& operator=(const SetupsDao&) = delete;

  // ---- setups ----
  // A new setup placed after the user's live ones; the new id.
  std::string createSetup(const std::string& identifier, const std::string& name, const std::string& userId,
                          const std::optional<std::string>& description = std::nullopt);
  void updateSetup(const std::string& setupId, const SetupChanges& changes);
  void updateSetupCustomFields(const std::string& setupId, const SetupCustomFields& fields);
  // The setup and all its images.
  void softDeleteSetup(const std::string& setupId);
  std::optional<Setup> getSetup(const std::string& setupId);
  // Deleted or not.
  std::optional<Setup> getSetupRaw(const std::string& setupId);
  // The user's live setups in their sort order.
  std::vector<Setup> getSetupsForUser(const std::string& userId);
  // The same list at once and after every committed change of setups.
  std::unique_ptr<WatchQuery> watchSetupsForUser(const std::string& userId, SetupsListener onRows,
                                                 ErrorListener onError = {});
  int64_t countSetupsForUser(const std::string& userId);

  // ---- images ----
  std::vector<SetupImage> getImagesForSetup(const std::string& setupId);
  std::unique_ptr<WatchQuery> watchImagesForSetup(const std::string& setupId, ImagesListener onRows,
                                                  ErrorListener onError = {});
  std::optional<SetupImage> getImage(const std::string& imageId);
  // Deleted or not.
  std::optional<SetupImage> getImageRaw(const std::string& imageId);
  // A plain insert of the values given; an existing id reaches the caller as an error.
  void insertImage(const SetupImagesCompanion& image);
  void updateImageCaption(const std::string& imageId, const std::optional<std::string>& caption);
  // Stamps deleted_at only; updated_at stays.
  void softDeleteImage(const std::string& imageId);
  void markImageAsUploaded(const std::string& imageId);
  // updated_at stays.
  void updateImageAnnotations(const std::string& imageId, const std::optional<std::string>& annotationsJson,
                              bool visible);
  // The user's live images in stored order.
  std::vector<SetupImage> getAllImagesForUser(const std::string& userId);
  int64_t countImagesForUser(const std::string& userId);
  // Live images not uploaded yet that have a local file.
  int64_t countImagesNotUploaded(const std::string& userId);
  // At most kUploadBatchSize live images not uploaded yet, in stored order.
  std::vector<SetupImage> getNotUploadedImages(const std::string& userId);
  // Every such image of those setups.
  std::vector<SetupImage> getNotUploadedImagesForSetups(const std::string& userId,
                                                        const std::vector<std::string>& setupIds);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
