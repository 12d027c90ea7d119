/*
 * Checks how user-defined columns are saved, watched, soft-deleted and decoded. A watcher records
 * the ids of each list it receives, so its first and last lists show the state before and after
 * the writes, while raw reads show what the list hides.
 */
#include <gtest/gtest.h>

#include "data/database/daos/user_custom_columns_dao.h"
#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using UserCustomColumnsDaoTest = SheetDaoTest;

// Two saves with the same user and name give two ids, since a save never updates an existing
// column.
TEST_F(UserCustomColumnsDaoTest, SavesAlwaysInsertAndTheNewestIsListedFirst) {
  auto& dao = db->userCustomColumnsDao();
  std::vector<std::vector<std::string>> seen;
  auto watch = dao.watchColumnsForUser("u1", [&](const std::vector<UserCustomColumn>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    seen.push_back(ids);
  });
  setNow(10);
  const std::string first = dao.saveColumn("u1", "Grade", "dropdown", std::nullopt,
                                           std::string("[\"A\",\"B\"]"));
  setNow(11);
  const std::string second = dao.saveColumn("u1", "Grade", "dropdown");
  dao.saveColumn("u2", "Other", "text");
  EXPECT_NE(first, second);
  // The watcher is called with the empty list before anything is saved.
  EXPECT_EQ(seen.front(), std::vector<std::string>{});
  EXPECT_EQ(seen.back(), (std::vector<std::string>{second, first}));

  auto row = *dao.getColumnRaw(second);
  EXPECT_FALSE(row.semanticType || row.dropdownOptions || row.dropdownOptionColors || row.defaultValue);
  EXPECT_EQ(customColumnOptions(*dao.getColumnRaw(first)), (std::vector<std::string>{"A", "B"}));

  setNow(20);
  dao.softDeleteColumn(first);
  EXPECT_EQ(seen.back(), std::vector<std::string>{second});
  // A raw read still finds the deleted row; both stamps carry the deletion time, 20.
  auto gone = *dao.getColumnRaw(first);
  EXPECT_EQ(gone.deletedAt, 20);
  EXPECT_EQ(gone.updatedAt, 20);
  dao.softDeleteColumn("missing");
  EXPECT_FALSE(dao.getColumnRaw("missing"));
  // The table itself never writes an outbox entry.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Broken JSON and JSON of the wrong shape, an object for options or an array for colors, give an
// empty result instead of an error. A non-text color is kept as its text: 3 becomes "3".
TEST_F(UserCustomColumnsDaoTest, UndecodableJsonCountsAsNone) {
  UserCustomColumn row;
  row.dropdownOptions = "[\"Win\",\"Loss\"]";
  row.dropdownOptionColors = "{not json";
  EXPECT_EQ(customColumnOptions(row), (std::vector<std::string>{"Win", "Loss"}));
  EXPECT_TRUE(customColumnColors(row).empty());
  row.dropdownOptionColors = "{\"Win\":\"#93C47D\",\"Loss\":3}";
  EXPECT_EQ(customColumnColors(row),
            (std::map<std::string, std::string>{{"Win", "#93C47D"}, {"Loss", "3"}}));
  row.dropdownOptions = "{\"a\":1}";
  row.dropdownOptionColors = "[]";
  EXPECT_TRUE(customColumnOptions(row).empty());
  EXPECT_TRUE(customColumnColors(row).empty());
}

}  // namespace
}  // namespace vp::db::sheet_tests
