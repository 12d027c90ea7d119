// Rows of the research, setup and custom tables through the typed layer: what minimal
// inserts read back, what an insert must carry, and stored data that cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/database/connection.h"
#include "data/database/tables/all_tables.h"
#include "data/database/tables/custom_entries.h"
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"

namespace vp::db {
namespace {

// The template row is created up front because studies reference it through template_id. The
// builders below fill just the required columns, so whatever else is read back comes from a
// default or is NULL.
class ResearchSetupRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Connection::open(":memory:");
    createAllTables(*db);
    db->execute(
        "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
  }

  static ResearchStudiesCompanion study(const std::string& id) {
    ResearchStudiesCompanion c;
    c.id = id;
    c.userId = "u";
    c.name = "S";
    c.templateId = "tpl";
    c.createdAt = 10;
    c.updatedAt = 10;
    return c;
  }
  // The entry belongs to study "st", so a case that stores it first inserts that study.
  static ResearchEntriesCompanion entry(const std::string& id) {
    ResearchEntriesCompanion c;
    c.id = id;
    c.studyId = "st";
    c.userId = "u";
    // data is required and has no default, so even a minimal entry carries an empty object.
    c.data = Json::object();
    c.createdAt = 10;
    c.updatedAt = 10;
    return c;
  }
  static SetupsCompanion setup(const std::string& id) {
    SetupsCompanion c;
    c.id = id;
    c.userId = "u";
    c.identifier = "ORB";
    c.name = "Opening range";
    c.createdAt = 10;
    c.updatedAt = 10;
    return c;
  }
  // The image belongs to setup "se", which has to be stored before it.
  static SetupImagesCompanion image(const std::string& id) {
    SetupImagesCompanion c;
    c.id = id;
    c.setupId = "se";
    c.userId = "u";
    c.storagePath = "users/u/setups/se/a.png";
    c.fileName = "a.png";
    c.createdAt = 10;
    return c;
  }

  std::unique_ptr<Connection> db;
};

TEST_F(ResearchSetupRowsTest, MinimalRowsReadBackWithTheirDefaults) {
  // Parents go in before their children: the study before its entry, the setup before its image.
  researchStudiesTable().insert(*db, study("st"));
  ResearchGroupsCompanion g;
  g.id = "g";
  g.userId = "u";
  g.name = "G";
  g.createdAt = 10;
  g.updatedAt = 10;
  researchGroupsTable().insert(*db, g);
  researchEntriesTable().insert(*db, entry("e"));
  setupsTable().insert(*db, setup("se"));
  setupImagesTable().insert(*db, image("i"));

  // Each table holds a single row here, so selectOne needs no condition.
  const auto s = *researchStudiesTable().selectOne(*db);
  EXPECT_EQ(s.source, "charts");
  EXPECT_EQ(s.icon, "bar_chart");
  EXPECT_EQ(s.entryCount, 0);
  EXPECT_EQ(researchGroupsTable().selectOne(*db)->sortOrder, 0);
  const auto e = *researchEntriesTable().selectOne(*db);
  EXPECT_TRUE(e.annotationsVisible);
  EXPECT_EQ(e.entryDate, std::nullopt);
  EXPECT_EQ(e.tradeId, std::nullopt);
  // The sort order of an entry has no default and stays NULL, unlike that of groups, setups and
  // images, which starts at 0.
  EXPECT_EQ(e.sortOrder, std::nullopt);
  EXPECT_EQ(setupsTable().selectOne(*db)->sortOrder, 0);
  const auto i = *setupImagesTable().selectOne(*db);
  EXPECT_EQ(i.category, "general");
  EXPECT_EQ(i.sortOrder, 0);
  EXPECT_TRUE(i.annotationsVisible);
  EXPECT_EQ(i.updatedAt, std::nullopt);
}

TEST_F(ResearchSetupRowsTest, RowsLackingARequiredValueAreRefusedBeforeTheDatabase) {
  // The parents exist, so an incomplete child cannot be refused for a broken reference instead of
  // its missing value.
  researchStudiesTable().insert(*db, study("st"));
  setupsTable().insert(*db, setup("se"));
  // Each case takes a complete companion, makes one required member absent and tries to insert it.
  // The label is the field name that the error has to mention, and the lambdas run only in the
  // loop below.
  const struct {
    const char* missing;
    std::function<void()> insert;
  } cases[] = {
      {"studyId", [&] { auto c = entry("e1"); c.studyId.reset(); researchEntriesTable().insert(*db, c); }},
      {"data", [&] { auto c = entry("e2"); c.data.reset(); researchEntriesTable().insert(*db, c); }},
      {"templateId", [&] { auto c = study("s2"); c.templateId.reset(); researchStudiesTable().insert(*db, c); }},
      {"identifier", [&] { auto c = setup("se2"); c.identifier.reset(); setupsTable().insert(*db, c); }},
      {"storagePath", [&] { auto c = image("i1"); c.storagePath.reset(); setupImagesTable().insert(*db, c); }},
      {"fileName", [&] { auto c = image("i2"); c.fileName.reset(); setupImagesTable().insert(*db, c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // Only InvalidDataError is caught. An SqlError, which would mean the statement had reached the
    // database, escapes and fails the case.
    try {
      c.insert();
      ADD_FAILURE() << "inserted";
    } catch (const InvalidDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
    }
  }
  // Entries and images must be empty. Studies and setups are not counted, since they hold the
  // parent rows.
  EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM research_entries"), 0);
  EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM setup_images"), 0);
}

TEST_F(ResearchSetupRowsTest, SettingOnlyDeletedAtLeavesTheRestAsItWas) {
  researchStudiesTable().insert(*db, study("st"));
  // The optional members get values, so an update that wrote absent members as NULL would show up
  // in the comparison.
  auto full = entry("e");
  full.tradeId = std::optional<std::string>("t");
  full.ticker = std::optional<std::string>("ES");
  full.data = Json{{"q", "A"}};
  full.sortOrder = std::optional<int64_t>(3);
  researchEntriesTable().insert(*db, full);
  const auto before = *researchEntriesTable().selectOne(*db);
  ResearchEntriesCompanion del;
  del.deletedAt = std::optional<int64_t>(99);
  researchEntriesTable().update(*db, del, "id = ?", std::string("e"));
  auto after = *researchEntriesTable().selectOne(*db);
  EXPECT_EQ(after.deletedAt, 99);
  // With the one changed field cleared again, the whole row can be compared. This also shows that
  // updatedAt keeps its 10, as the update does not touch it by itself.
  after.deletedAt.reset();
  EXPECT_EQ(after, before);
}

TEST_F(ResearchSetupRowsTest, CustomEntryDataThatIsNotAMapCannotBeRead) {
  // The rows below name a table_id of 'none' that has no parent, so enforcement is switched off
  // for this connection.
  db->execute("PRAGMA foreign_keys = OFF");
  EXPECT_TRUE(customEntriesTable().select(*db).empty());
  // The first two are valid JSON but not objects, the third is not JSON at all; all three must
  // fail in the same way.
  for (const char* data : {"[]", "\"text\"", "not json"}) {
    SCOPED_TRACE(data);
    db->execute("DELETE FROM custom_entries");
    // Raw SQL goes around the typed insert. The column accepts the text as it is, and the error
    // arises only when the row is read.
    db->run("INSERT INTO custom_entries (id, table_id, user_id, data, created_at, updated_at) "
            "VALUES ('c', 'none', 'u', ?, 0, 0)",
            std::string(data));
    EXPECT_THROW(customEntriesTable().select(*db), InvalidDataError);
  }
}

}  // namespace
}  // namespace vp::db
