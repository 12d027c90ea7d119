#include "data/database/daos/broker_connections_dao.h"

#include "daos_fixture.h"
#include "domain/utils/time_utils.h"

namespace vp::db {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class BrokerConnectionsDaoTest : public testing::DaoFixture {
 protected:
  void TearDown() override {
    setClockForTesting({});
    DaoFixture::TearDown();
  }
  BrokerConnectionsDao& dao() { return db->brokerConnectionsDao(); }
  BrokerConnectionsCompanion connection(const std::string& id, int64_t createdAt,
                                        const std::string& user = "u1") {
    BrokerConnectionsCompanion c;
    c.id = id;
    c.userId = user;
    c.brokerType = std::string("mt5");
    c.displayName = std::string("MT5 " + id);
    c.credentialRef = id;
    c.createdAt = createdAt;
    c.updatedAt = createdAt;
    return c;
  }
};

TEST_F(BrokerConnectionsDaoTest, DefaultsAndRequiredColumns) {
  dao().insertConnection(connection("a", 100));
  auto row = dao().getConnection("a");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "disconnected");
  EXPECT_FALSE(row->isDeleted);
  auto json = brokerConnectionsTable().toJson(*row);
  EXPECT_TRUE(json["lastSyncAt"].is_null());
  EXPECT_EQ(json["createdAt"], 100000);

  auto missing = connection("b", 100);
  missing.credentialRef.reset();
  try {
    dao().insertConnection(missing);
    FAIL() << "insert without credential_ref was accepted";
  } catch (const InvalidDataError& e) {
    EXPECT_NE(std::string(e.what()).find("credentialRef"), std::string::npos) << e.what();
  }
  EXPECT_THROW(dao().insertConnection(connection("a", 1)), SqlError);
  EXPECT_THROW(conn().run("UPDATE broker_connections SET is_deleted = 2 WHERE id = 'a'"), SqlError);
}

TEST_F(BrokerConnectionsDaoTest, ListsUpdatesAndSoftDelete) {
  dao().insertConnection(connection("old", 100));
  dao().insertConnection(connection("new", 200));
  dao().insertConnection(connection("gone", 300));
  dao().insertConnection(connection("theirs", 400, "u2"));
  dao().deleteConnection("gone");
  std::vector<std::string> ids;
  for (const auto& c : dao().getConnectionsForUser("u1")) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(dao().getConnectionsByType("u1", "mt5").size(), 2u);
  EXPECT_TRUE(dao().getConnectionsByType("u1", "MT5").empty());

  setClockForTesting([] { return int64_t{5'000'000}; });
  EXPECT_FALSE(dao().getConnection("gone"));
  dao().updateImportSettings("gone", R"({"mode":"all"})");  // still reaches the deleted row
  auto gone = brokerConnectionsTable().selectOne(conn(), "WHERE id = 'gone'");
  EXPECT_EQ(gone->importSettings, R"({"mode":"all"})");
  EXPECT_EQ(gone->updatedAt, 5000);
  EXPECT_EQ(gone->createdAt, 300);

  dao().updateAccountIds("old", {"123"});
  EXPECT_EQ(dao().getConnection("old")->accountIds, "123");
  dao().updateAccountIds("old", {"1", "2"});
  EXPECT_EQ(dao().getConnection("old")->accountIds, "1,2");
  EXPECT_EQ(BrokerConnectionsDao::firstAccountId(std::string(" 1 ,2")), "1");
  dao().updateAccountIds("old", {});
  EXPECT_EQ(dao().getConnection("old")->accountIds, "");
  EXPECT_EQ(BrokerConnectionsDao::firstAccountId(std::string("")), std::nullopt);

  dao().updateStatus("old");
  EXPECT_EQ(dao().getConnection("old")->status, "connected");
  dao().updateStatus("unknown");  // no error, nothing changed
  dao().hardDeleteConnection("old");
  EXPECT_FALSE(brokerConnectionsTable().selectOne(conn(), "WHERE id = 'old'"));
}

TEST_F(BrokerConnectionsDaoTest, WebhookKeyIsStoredButNeverShown) {
  dao().insertConnection(connection("a", 100));
  dao().updateWebhookSigningKey("a", kKey);
  auto row = dao().getConnection("a");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->webhookSigningKey, kKey);  // the column keeps it for the cloud row

  std::string text = brokerConnectionsTable().toText(*row);
  std::string json = toCompactJson(brokerConnectionsTable().toJson(*row));
  auto companionText = brokerConnectionsTable().toText(brokerConnectionsTable().toCompanion(*row));
  for (const std::string& shown : {text, json, companionText}) {
    EXPECT_EQ(shown.find(kKey), std::string::npos) << shown;
    EXPECT_EQ(shown.find("0123456789abcdef"), std::string::npos) << shown;
  }
  EXPECT_NE(text.find("webhookSigningKey: ************************************************************cdef"),
            std::string::npos)
      << text;

  dao().updateWebhookSigningKey("a", std::nullopt);
  EXPECT_EQ(dao().getConnection("a")->webhookSigningKey, std::nullopt);
}

TEST_F(BrokerConnectionsDaoTest, WatchEmitsAtOnceAndAfterWrites) {
  std::vector<size_t> sizes;
  auto watch = dao().watchConnections("u1", [&](const auto& rows) { sizes.push_back(rows.size()); });
  dao().insertConnection(connection("a", 100));
  dao().deleteConnection("a");
  watch->stop();
  dao().insertConnection(connection("b", 100));
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1, 0}));
}

}  // namespace
}  // namespace vp::db
