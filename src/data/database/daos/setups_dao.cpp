/*
 * Stores setups and their images, and hands out the images still to be uploaded. Writes fill a
 * companion with just the columns to change, so a column left unassigned keeps its value. Deleting
 * only stamps deleted_at: the ordinary reads skip such rows, while the Raw reads still return
 * them. Writes by id do not look at deleted_at, so they reach deleted rows too.
 */
#include "data/database/daos/setups_dao.h"

#include "data/database/app_database.h"
#include "data/database/helpers/select_in_ids.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "data/database/daos/dao_sql.h"

namespace vp::db {

std::string SetupsDao::createSetup(const std::string& identifier, const std::string& name,
                                   const std::string& userId, const std::optional<std::string>& description) {
  const int64_t now = nowSeconds();
  // The id carries the same moment as created_at, turned from seconds into milliseconds:
  // 1700000000 becomes 1700000000000.
  const std::string id = newUlidAt(now * 1000);
  Connection& db = _db.connection();
  // Reading the highest position and inserting after it share one transaction, so no other write
  // can take that position in between.
  db.transaction([&] {
    const auto highest =
        db.queryInt("SELECT MAX(sort_order) FROM setups WHERE user_id = ? AND deleted_at IS NULL", userId);
    SetupsCompanion c;
    c.id = id;
    c.userId = userId;
    c.identifier = identifier;
    c.name = name;
    c.description = description;
    // An empty optional is assigned on purpose: it stores NULL, which differs from leaving the
    // column out of the insert.
    c.marketContext = std::optional<std::string>();
    c.entryRules = std::optional<std::string>();
    c.exitRules = std::optional<std::string>();
    c.color = std::optional<std::string>();
    // MAX over no rows is NULL, so a user's first live setup gets 0. With live positions 0, 1 and
    // 4 the new one gets 5; once the setup at 4 is deleted, the next gets 2, because deleted rows
    // do not count.
    c.sortOrder = highest ? *highest + 1 : 0;
    c.customSectionsJson = std::optional<std::string>();
    c.sectionTitleOverridesJson = std::optional<std::string>();
    c.customBlocksJson = std::optional<std::string>();
    c.categoryTitleOverridesJson = std::optional<std::string>();
    c.conditionsJson = std::optional<std::string>();
    c.createdAt = now;
    c.updatedAt = now;
    setupsTable().insert(db, c);
  });
  return id;
}

void SetupsDao::updateSetup(const std::string& setupId, const SetupChanges& changes) {
  SetupsCompanion c;
  c.identifier = changes.identifier;
  c.name = changes.name;
  c.description = changes.description;
  c.marketContext = changes.marketContext;
  c.entryRules = changes.entryRules;
  c.exitRules = changes.exitRules;
  // Stamped on every call, even when no other field is given.
  c.updatedAt = nowSeconds();
  setupsTable().update(_db.connection(), c, "id = ?", setupId);
}

// Writes just the JSON columns and updated_at, so it never touches the name, description or rules
// that updateSetup handles.
void SetupsDao::updateSetupCustomFields(const std::string& setupId, const SetupCustomFields& fields) {
  SetupsCompanion c;
  c.customSectionsJson = fields.customSectionsJson;
  c.sectionTitleOverridesJson = fields.sectionTitleOverridesJson;
  c.customBlocksJson = fields.customBlocksJson;
  c.categoryTitleOverridesJson = fields.categoryTitleOverridesJson;
  c.conditionsJson = fields.conditionsJson;
  c.updatedAt = nowSeconds();
  setupsTable().update(_db.connection(), c, "id = ?", setupId);
}

void SetupsDao::softDeleteSetup(const std::string& setupId) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  // One transaction and one "now": a setup is never left deleted with its images still live, and
  // both carry the same stamp.
  db.transaction([&] {
    SetupsCompanion setup;
    setup.deletedAt = std::optional<int64_t>(now);
    setup.updatedAt = now;
    setupsTable().update(db, setup, "id = ?", setupId);
    SetupImagesCompanion images;
    images.deletedAt = std::optional<int64_t>(now);
    images.updatedAt = std::optional<int64_t>(now);
    // Matches by setup alone, so images deleted earlier take the new stamp as well.
    setupImagesTable().update(db, images, "setup_id = ?", setupId);
  });
}

std::optional<Setup> SetupsDao::getSetup(const std::string& setupId) {
  return setupsTable().selectOne(_db.connection(), "WHERE id = ? AND deleted_at IS NULL", setupId);
}

std::optional<Setup> SetupsDao::getSetupRaw(const std::string& setupId) {
  return setupsTable().selectOne(_db.connection(), "WHERE id = ?", setupId);
}

std::vector<Setup> SetupsDao::getSetupsForUser(const std::string& userId) {
  // Positions need not be unique; created_at and then id settle ties, which keeps the order the
  // same from one read to the next.
  return setupsTable().select(_db.connection(),
                              "WHERE user_id = ? AND deleted_at IS NULL ORDER BY sort_order, created_at, id", userId);
}

std::unique_ptr<WatchQuery> SetupsDao::watchSetupsForUser(const std::string& userId, SetupsListener onRows,
                                                          ErrorListener onError) {
  // The lambda runs again on later changes, so it copies userId instead of referring to the
  // parameter; it also uses this DAO, which must outlive the watch.
  return _db.watchRows<std::vector<Setup>>(
      {"setups"}, [this, userId] { return getSetupsForUser(userId); }, std::move(onRows), std::move(onError));
}

int64_t SetupsDao::countSetupsForUser(const std::string& userId) {
  return setupsTable().count(_db.connection(), kLiveOfUser, userId);
}

std::vector<SetupImage> SetupsDao::getImagesForSetup(const std::string& setupId) {
  return setupImagesTable().select(_db.connection(),
                                   "WHERE setup_id = ? AND deleted_at IS NULL ORDER BY sort_order, rowid", setupId);
}

std::unique_ptr<WatchQuery> SetupsDao::watchImagesForSetup(const std::string& setupId, ImagesListener onRows,
                                                           ErrorListener onError) {
  // Watches setup_images alone. Deleting the setup still reaches this listener, because
  // softDeleteSetup stamps the image rows too, and the list then comes back empty.
  return _db.watchRows<std::vector<SetupImage>>(
      {"setup_images"}, [this, setupId] { return getImagesForSetup(setupId); }, std::move(onRows),
      std::move(onError));
}

std::optional<SetupImage> SetupsDao::getImage(const std::string& imageId) {
  return setupImagesTable().selectOne(_db.connection(), "WHERE id = ? AND deleted_at IS NULL", imageId);
}

std::optional<SetupImage> SetupsDao::getImageRaw(const std::string& imageId) {
  return setupImagesTable().selectOne(_db.connection(), "WHERE id = ?", imageId);
}

// Nothing is filled in here: the caller supplies the id, the owner, the position and the
// timestamps.
void SetupsDao::insertImage(const SetupImagesCompanion& image) { setupImagesTable().insert(_db.connection(), image); }

void SetupsDao::updateImageCaption(const std::string& imageId, const std::optional<std::string>& caption) {
  SetupImagesCompanion c;
  // A null caption is assigned like any other value, so it clears the stored one.
  c.caption = caption;
  c.updatedAt = std::optional<int64_t>(nowSeconds());
  setupImagesTable().update(_db.connection(), c, "id = ?", imageId);
}

void SetupsDao::softDeleteImage(const std::string& imageId) {
  SetupImagesCompanion c;
  // Only deleted_at changes; updated_at keeps its value, unlike when the whole setup is deleted.
  c.deletedAt = std::optional<int64_t>(nowSeconds());
  setupImagesTable().update(_db.connection(), c, "id = ?", imageId);
}

void SetupsDao::markImageAsUploaded(const std::string& imageId) {
  SetupImagesCompanion c;
  // A non-null uploaded_at is what takes the image out of countImagesNotUploaded and
  // getNotUploadedImages.
  c.uploadedAt = std::optional<int64_t>(nowSeconds());
  setupImagesTable().update(_db.connection(), c, "id = ?", imageId);
}

void SetupsDao::updateImageAnnotations(const std::string& imageId, const std::optional<std::string>& annotationsJson,
                                       bool visible) {
  SetupImagesCompanion c;
  // Both columns are written on each call, so a caller changing only the visibility must pass the
  // current annotations again. updated_at stays as it is.
  c.annotationsJson = annotationsJson;
  c.annotationsVisible = visible;
  setupImagesTable().update(_db.connection(), c, "id = ?", imageId);
}

std::vector<SetupImage> SetupsDao::getAllImagesForUser(const std::string& userId) {
  return setupImagesTable().select(_db.connection(), "WHERE user_id = ? AND deleted_at IS NULL ORDER BY rowid", userId);
}

int64_t SetupsDao::countImagesForUser(const std::string& userId) {
  // count takes a bare condition, whereas select and selectOne take a clause that starts with
  // WHERE.
  return setupImagesTable().count(_db.connection(), kLiveOfUser, userId);
}

int64_t SetupsDao::countImagesNotUploaded(const std::string& userId) {
  // Rows without a local_path are left out of this number.
  return setupImagesTable().count(_db.connection(), "user_id = ? AND deleted_at IS NULL AND uploaded_at IS NULL AND local_path IS NOT NULL", userId);
}

std::vector<SetupImage> SetupsDao::getNotUploadedImages(const std::string& userId) {
  // Lowest rowid first, at most kUploadBatchSize rows. Nothing is marked by reading, so an image
  // comes back on the next call until markImageAsUploaded or a delete removes it; a caller works
  // through a longer backlog by marking each batch before asking again.
  return setupImagesTable().select(_db.connection(), "WHERE user_id = ? AND deleted_at IS NULL AND uploaded_at IS NULL ORDER BY rowid LIMIT ?", userId,
                                   kUploadBatchSize);
}

std::vector<SetupImage> SetupsDao::getNotUploadedImagesForSetups(const std::string& userId,
                                                                 const std::vector<std::string>& setupIds) {
  // The user condition is combined with a match of setup_id against the given ids. Unlike
  // getNotUploadedImages, no batch size is passed.
  return selectWhereIdIn(_db.connection(), setupImagesTable(), kPendingOfUser, userId, "setup_id", setupIds);
}

}  // namespace vp::db
