// Setups and their images: placement, what each write stamps, and the reads of the upload
// and sync rounds.
#include "data/database/daos/setups_dao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

// Adds an image builder and an id extractor to the shared sheet fixture. Times come from the
// fixture's settable clock, so a test moves it between writes to tell which write left which
// stamp.
class SetupsDaoTest : public SheetDaoTest {
 protected:
  SetupsDao& dao() { return db->setupsDao(); }

  std::string addImage(const std::string& id, const std::string& setupId, const std::optional<std::string>& localPath,
                       int64_t sortOrder = 0, const std::string& user = "u1") {
    // Category, annotation visibility and updatedAt are left unset, so tests can check the insert
    // defaults and see whether a later write stamped updatedAt.
    SetupImagesCompanion c;
    c.id = id;
    c.setupId = setupId;
    c.userId = user;
    c.storagePath = "users/" + user + "/setups/" + setupId + "/" + id + ".png";
    c.localPath = localPath;
    c.fileName = id + ".png";
    c.sortOrder = sortOrder;
    c.createdAt = clockSeconds.load();
    dao().insertImage(c);
    return id;
  }
  static std::vector<std::string> idsOf(const std::vector<SetupImage>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
  }
};

TEST_F(SetupsDaoTest, NewSetupsGoAfterTheLiveOnesWithEmptySections) {
  const int64_t t0 = clockSeconds.load();
  const std::string a = dao().createSetup("ORB", "Opening range", "u1", std::string("First hour"));
  const std::string b = dao().createSetup("VWAP", "VWAP bounce", "u1");
  dao().createSetup("GAP", "Gap fill", "u2");
  // The first setup took position 0. The one for u2 is created in between and does not shift the
  // positions of u1.
  EXPECT_EQ(dao().getSetup(b)->sortOrder, 1);
  dao().softDeleteSetup(b);
  setNow(t0 + 5);
  const std::string c = dao().createSetup("PB", "Pullback", "u1");
  const db::Setup setup = *dao().getSetup(c);
  // With VWAP deleted only ORB is live, so the new setup gets 1 again, not 2.
  EXPECT_EQ(setup.sortOrder, 1);
  // Ids are ULIDs, which are 26 characters long.
  EXPECT_EQ(setup.id.size(), 26u);
  EXPECT_EQ(setup.identifier, "PB");
  EXPECT_EQ(setup.createdAt, t0 + 5);
  EXPECT_EQ(setup.updatedAt, t0 + 5);
  EXPECT_EQ(setup.description, std::nullopt);
  EXPECT_EQ(setup.conditionsJson, std::nullopt);
  EXPECT_EQ(setup.color, std::nullopt);
  EXPECT_EQ(dao().getSetup(a)->description, "First hour");
  EXPECT_EQ(dao().getSetup(b), std::nullopt);
  // The plain getter hides a deleted setup while the raw one still returns it. The stamp is t0
  // because the clock moved to t0 + 5 only after the delete.
  EXPECT_EQ(dao().getSetupRaw(b)->deletedAt, t0);
  EXPECT_EQ(dao().countSetupsForUser("u1"), 2);
  std::vector<std::string> order;
  for (const auto& s : dao().getSetupsForUser("u1")) order.push_back(s.id);
  EXPECT_EQ(order, (std::vector<std::string>{a, c}));
}

TEST_F(SetupsDaoTest, UpdatesWriteWhatIsGivenAndAGivenNoneClears) {
  const std::string id = dao().createSetup("ORB", "Opening range", "u1", std::string("First hour"));
  // The change fields are nested optionals: an unset outer one leaves the column alone, a set
  // outer one holding nothing writes NULL.
  SetupCustomFields fields;
  fields.customSectionsJson = std::optional<std::string>("[]");
  fields.conditionsJson = std::optional<std::string>(R"({"mustHave":[]})");
  dao().updateSetupCustomFields(id, fields);

  // Moving the clock is what makes the updatedAt check meaningful; at the old time an unstamped
  // row would look the same.
  setNow(clockSeconds.load() + 10);
  SetupChanges changes;
  changes.name = "ORB 5m";
  changes.entryRules = std::optional<std::string>("Break of range");
  changes.description = std::optional<std::string>();  // given as none: cleared
  dao().updateSetup(id, changes);
  db::Setup s = *dao().getSetup(id);
  EXPECT_EQ(s.identifier, "ORB");
  EXPECT_EQ(s.name, "ORB 5m");
  EXPECT_EQ(s.description, std::nullopt);
  EXPECT_EQ(s.entryRules, "Break of range");
  EXPECT_EQ(s.updatedAt, clockSeconds.load());

  setNow(clockSeconds.load() + 10);
  SetupCustomFields clear;
  clear.conditionsJson = std::optional<std::string>();
  clear.customBlocksJson = std::optional<std::string>("[{}]");
  dao().updateSetupCustomFields(id, clear);
  s = *dao().getSetup(id);
  EXPECT_EQ(s.conditionsJson, std::nullopt);
  EXPECT_EQ(s.customBlocksJson, "[{}]");
  // The second call left this field unset, so the value from the first call has to survive, as do
  // the entry rules written by updateSetup.
  EXPECT_EQ(s.customSectionsJson, "[]");
  EXPECT_EQ(s.entryRules, "Break of range");
  EXPECT_EQ(s.updatedAt, clockSeconds.load());
}

TEST_F(SetupsDaoTest, DeletingASetupTakesItsImagesAlongAtTheSameNow) {
  const std::string a = dao().createSetup("ORB", "Opening range", "u1");
  const std::string b = dao().createSetup("VWAP", "VWAP bounce", "u1");
  addImage("i1", a, "/p/1");
  addImage("i2", a, "/p/2");
  addImage("i3", b, "/p/3");
  // Deleted 30 seconds before its setup, so i2 already carries an older deletedAt when the setup
  // goes.
  dao().softDeleteImage("i2");
  setNow(clockSeconds.load() + 30);
  dao().softDeleteSetup(a);
  // Both images end with the setup's time: the cascade also restamps i2 instead of skipping rows
  // that were deleted earlier.
  for (const char* id : {"i1", "i2"}) {
    const auto image = *dao().getImageRaw(id);
    EXPECT_EQ(image.deletedAt, clockSeconds.load()) << id;
    EXPECT_EQ(image.updatedAt, clockSeconds.load()) << id;
  }
  EXPECT_EQ(dao().getSetupRaw(a)->deletedAt, clockSeconds.load());
  EXPECT_EQ(dao().getSetupRaw(a)->updatedAt, clockSeconds.load());
  EXPECT_EQ(dao().getImageRaw("i3")->deletedAt, std::nullopt);
  // Still unset, as the insert left it, which shows that the cascade did not touch the image of
  // the other setup.
  EXPECT_EQ(dao().getImageRaw("i3")->updatedAt, std::nullopt);
}

TEST_F(SetupsDaoTest, ImageWritesStampOnlyWhatTheyShould) {
  const std::string s = dao().createSetup("ORB", "Opening range", "u1");
  // Sort orders 2 and 1 reverse the insertion order, so the watch must list i2 before i1.
  addImage("i1", s, "/p/1", 2);
  addImage("i2", s, "/p/2", 1);
  std::vector<std::vector<std::string>> seen;
  auto watch = dao().watchImagesForSetup(s, [&](const std::vector<SetupImage>& rows) { seen.push_back(idsOf(rows)); });
  const SetupImage fresh = *dao().getImage("i1");
  EXPECT_EQ(fresh.category, "general");
  EXPECT_TRUE(fresh.annotationsVisible);
  EXPECT_EQ(fresh.updatedAt, std::nullopt);
  // A second insert under an existing id is refused; it does not replace the row.
  EXPECT_THROW(addImage("i1", s, "/p/again"), std::exception);

  // Each group of writes gets its own second, so a stamp names the write that set it: t0 + 1 the
  // caption, t0 + 2 annotations and upload, t0 + 3 the delete.
  const int64_t t0 = clockSeconds.load();
  setNow(t0 + 1);
  dao().updateImageCaption("i1", std::string("Clean break"));
  setNow(t0 + 2);
  dao().updateImageAnnotations("i1", std::string(R"({"shapes":[1]})"), false);
  dao().markImageAsUploaded("i1");
  setNow(t0 + 3);
  dao().softDeleteImage("i2");
  const SetupImage i1 = *dao().getImage("i1");
  EXPECT_EQ(i1.caption, "Clean break");
  // Still the caption's time: saving annotations and marking the upload at t0 + 2 leave updatedAt
  // alone.
  EXPECT_EQ(i1.updatedAt, t0 + 1);
  EXPECT_EQ(i1.annotationsJson, R"({"shapes":[1]})");
  EXPECT_FALSE(i1.annotationsVisible);
  EXPECT_EQ(i1.uploadedAt, t0 + 2);
  EXPECT_EQ(dao().getImage("i2"), std::nullopt);
  EXPECT_EQ(dao().getImageRaw("i2")->deletedAt, t0 + 3);
  // Unlike the cascade from a setup, deleting a single image sets deletedAt only.
  EXPECT_EQ(dao().getImageRaw("i2")->updatedAt, std::nullopt);
  ASSERT_FALSE(seen.empty());
  // The first entry is the list handed over on subscribing, the last the one after i2 was deleted.
  EXPECT_EQ(seen.front(), (std::vector<std::string>{"i2", "i1"}));
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"i1"}));
}

TEST_F(SetupsDaoTest, UploadRoundsReadLiveImagesNotUploadedInStoredOrder) {
  const std::string a = dao().createSetup("ORB", "Opening range", "u1");
  const std::string b = dao().createSetup("VWAP", "VWAP bounce", "u1");
  std::vector<std::string> ids;
  // Even indexes go to setup a and odd ones to b. Sort orders fall from 20 to 7, and only index 4
  // lacks a local path.
  for (int i = 0; i < 14; ++i) {
    // Sort orders run backwards, so stored order and setup order differ.
    ids.push_back(addImage("img" + std::to_string(10 + i), i % 2 ? b : a,
                           i == 4 ? std::nullopt : std::optional<std::string>("/p"), 20 - i));
  }
  addImage("other", a, "/p", 0, "u2");
  dao().markImageAsUploaded(ids[0]);
  dao().softDeleteImage(ids[1]);
  // With 0 uploaded and 1 deleted, 2 to 13 qualify, but the read stops after ten, at 11. Index 4
  // is included although it has no local file.
  EXPECT_EQ(idsOf(dao().getNotUploadedImages("u1")), std::vector<std::string>(ids.begin() + 2, ids.begin() + 12));
  // The odd indexes without the deleted 1, in the order they were inserted; sorting by sortOrder
  // would start with 13.
  EXPECT_EQ(idsOf(dao().getNotUploadedImagesForSetups("u1", {b})),
            (std::vector<std::string>{ids[3], ids[5], ids[7], ids[9], ids[11], ids[13]}));
  // An empty setup list selects nothing; it does not mean all setups.
  EXPECT_TRUE(dao().getNotUploadedImagesForSetups("u1", {}).empty());
  EXPECT_EQ(dao().countImagesNotUploaded("u1"), 11);  // ids[4] has no local file
  // Fourteen images less the deleted one. The uploaded image still counts, the one owned by u2
  // does not.
  EXPECT_EQ(dao().countImagesForUser("u1"), 13);
  EXPECT_EQ(dao().getAllImagesForUser("u1").size(), 13u);
  // Index 13 has sort order 20 - 13 = 7, the lowest in setup b, so this read follows sortOrder and
  // not insertion.
  EXPECT_EQ(idsOf(dao().getImagesForSetup(b)).front(), ids[13]);
}

}  // namespace
}  // namespace vp::db::sheet_tests
