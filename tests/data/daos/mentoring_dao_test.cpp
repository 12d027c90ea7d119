#include "data/database/daos/mentoring_dao.h"

#include <gtest/gtest.h>

#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using MentoringDaoTest = SheetDaoTest;

TEST_F(MentoringDaoTest, LocalCommentIsWrittenForAnUnknownTradeAndForeignKeysComeBack) {
  setNow(1700);
  const TradeComment written = db->mentoringDao().insertLocalComment("remote-trade", "u1", "Nice entry");
  EXPECT_EQ(written.id.size(), 26u);
  EXPECT_EQ(written.createdAt, 1700);
  EXPECT_EQ(written.updatedAt, 1700);
  EXPECT_EQ(db->mentoringDao().getCommentsForTrade("remote-trade"), std::vector<TradeComment>{written});
  EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1);

  // A failed insert (duplicate id through a trigger) reaches the caller, keys on again.
  conn().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON trade_comments BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(db->mentoringDao().insertLocalComment("remote-trade", "u1", "again"), std::exception);
  EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(db->mentoringDao().getCommentsForTrade("remote-trade").size(), 1u);
}

}  // namespace
}  // namespace vp::db::sheet_tests
