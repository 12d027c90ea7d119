#include "data/database/daos/mentoring_dao.h"

#include <gtest/gtest.h>

#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using MentoringDaoTest = SheetDaoTest;

TEST_F(MentoringDaoTest, LocalCommentsAreWrittenWithTheConnectionsChecksLeftOn) {
  addTemplate("tpl");
  addSheet("s1", "tpl");
  addTrade("t1", "s1", Json::object());
  setNow(1700);
  const TradeComment written = db->mentoringDao().insertLocalComment("t1", "u1", "Nice entry");
  EXPECT_EQ(written.id.size(), 26u);
  EXPECT_EQ(written.createdAt, 1700);
  EXPECT_EQ(written.updatedAt, 1700);
  EXPECT_EQ(db->mentoringDao().getCommentsForTrade("t1"), std::vector<TradeComment>{written});
  EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1);
  // A trade this journal does not hold is refused, and nothing is written.
  EXPECT_THROW(db->mentoringDao().insertLocalComment("remote-trade", "u1", "again"), std::exception);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trade_comments"), 1);

  // Edit and delete change the author's own live comment only.
  setNow(1800);
  EXPECT_FALSE(db->mentoringDao().editLocalComment(written.id, "u2", "not yours"));
  EXPECT_TRUE(db->mentoringDao().editLocalComment(written.id, "u1", "Nicer entry"));
  auto all = db->mentoringDao().getAllCommentsForTrade("t1");
  EXPECT_EQ(all[0].content, "Nicer entry");
  EXPECT_EQ(all[0].updatedAt, 1800);
  EXPECT_TRUE(db->mentoringDao().deleteLocalComment(written.id, "u1"));
  EXPECT_FALSE(db->mentoringDao().deleteLocalComment(written.id, "u1"));
  EXPECT_TRUE(db->mentoringDao().getCommentsForTrade("t1").empty());
  EXPECT_EQ(db->mentoringDao().getAllCommentsForTrade("t1")[0].deletedAt, 1800);
}

}  // namespace
}  // namespace vp::db::sheet_tests
