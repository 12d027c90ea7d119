#include "sync_test_support.h"

// The later edit of a synced row wins at the server, whichever push arrives last: an older
// edit is refused with a "stale" error, and a device clock that runs ahead cannot make an
// edit look later than the server saw it arrive.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

std::string isoIn(int64_t secondsFromNow) {
  return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(Qt::ISODateWithMs).toStdString();
}

class SyncConflict : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    owner = cloud().makeUser();
  }
  CloudSession owner;
};

TEST_F(SyncConflict, AnOlderEditIsRefusedAndALaterOrEqualOneWins) {
  struct Case {
    const char* table;
    const char* key;
    const char* column;  // a text column whose value the test changes
  };
  const Case cases[] = {{"trades", "01JTRD00000000000000000001", "source_label"},
                        {"sheets", "01JSHT00000000000000000001", "name"},
                        {"setups", "01JSET00000000000000000001", "name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string table = c.table;
    const std::string where = " FROM public." + table + " WHERE " + keyOf(table) + " = '" + c.key + "'";
    push(owner, table, rowOf(table, owner, c.key, {{"updated_at", "2025-02-01T08:00:00.000Z"}, {c.column, "first"}}));

    const HttpReply older =
        upsert(owner, table, rowOf(table, owner, c.key, {{"updated_at", "2025-02-01T07:00:00.000Z"}, {c.column, "older"}}));
    EXPECT_EQ(older.status, 400) << older.body.toStdString();
    EXPECT_EQ(errorCode(older), "P0001");
    EXPECT_NE(older.body.toStdString().find("stale"), std::string::npos) << older.body.toStdString();
    EXPECT_EQ(cloud().sql(std::string("SELECT ") + c.column + where).at(0), "first");

    // The same second: the incoming write is the later one.
    push(owner, table, rowOf(table, owner, c.key, {{"updated_at", "2025-02-01T08:00:00.000Z"}, {c.column, "same"}}));
    EXPECT_EQ(cloud().sql(std::string("SELECT ") + c.column + where).at(0), "same");
    push(owner, table, rowOf(table, owner, c.key, {{"updated_at", "2025-02-01T09:00:00.000Z"}, {c.column, "later"}}));
    EXPECT_EQ(cloud().sql(std::string("SELECT ") + c.column + where).at(0), "later");
  }
}

TEST_F(SyncConflict, AClockAheadCannotOutrunALaterEdit) {
  const std::string key = "01JTRD00000000000000000001";
  // A device ten minutes ahead stamps its edit in the future.
  push(owner, "trades", rowOf("trades", owner, key, {{"updated_at", isoIn(600)}, {"user_edited_at", isoIn(600)},
                                                     {"source_label", "clock ahead"}}));
  // Another device edits after it, by the real clock: the server saw the first arrive
  // before this one, and that decides.
  push(owner, "trades", rowOf("trades", owner, key, {{"updated_at", isoIn(2)}, {"user_edited_at", isoIn(2)},
                                                     {"source_label", "later"}}));
  EXPECT_EQ(cloud().sql("SELECT source_label FROM public.trades WHERE id = '" + key + "'").at(0), "later");
  // An edit made before either is still refused.
  const HttpReply older = upsert(owner, "trades", rowOf("trades", owner, key, {{"updated_at", isoIn(-3600)},
                                                                               {"user_edited_at", isoIn(-3600)},
                                                                               {"source_label", "older"}}));
  EXPECT_EQ(older.status, 400) << older.body.toStdString();
}

}  // namespace
}  // namespace vp::test::sync
