// Rows of the declared tables through the typed layer: what minimal inserts read back,
// names that differ from their SQL column, and the reads that must refuse bad cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/database/connection.h"
#include "data/database/tables/all_tables.h"
#include "data/database/tables/broker_connections.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/sync_queue.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"

namespace vp::db {
namespace {

// Gives each test a fresh in-memory database with the tables created and one template, tpl of user
// u, in it. Foreign keys are enforced, so a row that names a parent needs that parent first, or
// the test has to switch the checks off, as the statistics test does.
class TableRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Connection::open(":memory:");
    createAllTables(*db);
    TableTemplatesCompanion t;
    t.id = "tpl";
    t.userId = "u";
    t.name = "T";
    t.createdAt = 100;
    t.updatedAt = 100;
    tableTemplatesTable().insert(*db, t);
  }

  // Builds a column of tpl without inserting it, so a test can change the companion first; a
  // semantic of nullopt gives an untyped column.
  TemplateColumnsCompanion column(const std::string& id, std::optional<std::string> semantic) {
    TemplateColumnsCompanion c;
    c.id = id;
    c.templateId = "tpl";
    c.displayName = id;
    c.semanticType = semantic;
    c.dataType = "text";
    c.sortOrder = 0;
    c.createdAt = 1;
    c.updatedAt = 1;
    return c;
  }

  std::unique_ptr<Connection> db;
};

TEST_F(TableRowsTest, MinimalTradeTakesItsDefaultsAndShowsMillisecondsInJson) {
  TradesCompanion c;
  c.id = "t1";
  c.userId = "u";
  c.data = Json{{"col", "AAPL"}};
  // Stamps are held in seconds and leave through toJson in milliseconds: 1704067200 is the start
  // of 2024 in UTC and comes out as 1704067200000.
  c.createdAt = 1704067200;
  c.updatedAt = 1704067200;
  tradesTable().insert(*db, c);

  const auto trade = tradesTable().selectOne(*db, "WHERE id = ?", "t1");
  ASSERT_TRUE(trade);
  EXPECT_EQ(trade->context, "live");
  EXPECT_EQ(trade->source, "manual");
  EXPECT_FALSE(trade->isEdited);
  EXPECT_EQ(trade->verificationVersion, 1);
  EXPECT_FALSE(trade->sheetId);

  const Json json = tradesTable().toJson(*trade);
  EXPECT_EQ(json["createdAt"], 1704067200000LL);
  EXPECT_EQ(json["data"], (Json{{"col", "AAPL"}}));
  EXPECT_TRUE(json["deletedAt"].is_null());
  // The count and the two end keys pin the shape and order of the JSON; sorted keys would put
  // createdAt before id. A column added to trades changes the count.
  EXPECT_EQ(json.size(), 25u);
  EXPECT_EQ(json.begin().key(), "id");
  EXPECT_EQ((--json.end()).key(), "entryTimezone");
}

// The error type tells who refused: InvalidDataError comes from the typed layer, while a refusal
// by SQLite raises SqlError, as in the sheet test. The message has to name the C++ field left
// unset.
TEST_F(TableRowsTest, TradeWithoutCreatedAtIsRefusedBeforeTheDatabase) {
  TradesCompanion c;
  c.id = "t1";
  c.userId = "u";
  c.data = Json::object();
  c.updatedAt = 1;
  try {
    tradesTable().insert(*db, c);
    FAIL() << "inserted";
  } catch (const InvalidDataError& e) {
    EXPECT_NE(std::string(e.what()).find("createdAt"), std::string::npos) << e.what();
  }
}

TEST_F(TableRowsTest, TradeCellsThatAreNotAnObjectCannotBeRead) {
  for (const char* cells : {"[]", "not json"}) {
    SCOPED_TRACE(cells);
    // Both rounds use the same id, so the row of the previous round has to go first. Plain SQL
    // then stores the text without passing through the typed layer.
    db->execute("DELETE FROM trades");
    db->run(
        "INSERT INTO trades (id, user_id, data, created_at, updated_at) VALUES ('t', 'u', ?, 0, 0)",
        std::string(cells));
    EXPECT_THROW(tradesTable().select(*db), InvalidDataError);
  }
}

// A trade read and written back stores the very text it was read from (its cells held in
// the compact form), whatever the keys and values; a text only the general reader takes
// reads alike.
TEST_F(TableRowsTest, TradeCellsReadBackAndWriteTheSameText) {
  // Values a reader or writer could get wrong: an empty key, escapes and multi-byte characters,
  // nested and empty containers, the largest unsigned and smallest signed 64-bit integers, and
  // 3.0, which is a float and not the integer 3.
  const Json odd = Json::parse(R"({"01HZXW3K9Q8V7T6S5R4P3N2M1A":"-1000.25","":"empty","k\"\\\n":"Zürich € 😀",
      "n":{"b":[1,-2,3.5e-7,{"z":null}],"a":{}},"u":18446744073709551615,"i":-9223372036854775808,
      "f":0.1,"w":3.0,"t":true,"x":null,"_auto":{"01HZXW3K9Q8V7T6S5R4P3N2M1A":true}})");
  // After the compact form come an indented one, one that repeats the key a, and one with a
  // surrogate pair and an integer too large for 64 bits. The result of parseJson decides what is
  // right, so the text written back is compared with toCompactJson(general) and not with the
  // stored text.
  const std::string stored[] = {toCompactJson(odd), odd.dump(2), R"({"a":1,"b":2,"a":"last"})",
                                R"({"esc":"\ud83d\ude00","big":123456789012345678901234})"};
  for (const std::string& text : stored) {
    SCOPED_TRACE(text);
    db->execute("DELETE FROM trades");
    db->run("INSERT INTO trades (id, user_id, data, created_at, updated_at) VALUES ('t', 'u', ?, 0, 0)", text);
    auto trade = tradesTable().selectOne(*db);
    ASSERT_TRUE(trade);
    const Json general = *parseJson(text);
    EXPECT_TRUE(trade->data == general);
    trade->updatedAt = 5;
    db->execute("DELETE FROM trades");
    tradesTable().insert(*db, tradesTable().toCompanion(*trade));
    EXPECT_EQ(db->queryText("SELECT data FROM trades"), toCompactJson(general));
    EXPECT_EQ(tradesTable().selectOne(*db)->data, trade->data);
  }
}

// The texts most trades lack and the cells as first imported keep absent (NULL), empty
// and present apart through a write and a read, by the statement and by a copied row (as
// the sheet's cache reads), and a trade read and written back stores the same values. A
// trade read without any of its rare fields holds no block for them, and equals one
// written with an empty block.
TEST_F(TableRowsTest, RarelyPresentTradeColumnsKeepAbsentEmptyAndPresentApart) {
  struct Case {
    const char* name;
    CompactText text;
    OptionalJson original;
    const char* stored;  // typeof() of external_id, fingerprint, original_data
  };
  // An empty string and the empty object are both stored as text, while an absent value gives
  // null, so typeof() tells empty from absent.
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt, "null null null"},
      {"empty", "", Json::object(), "text text text"},
      {"present", "4711000012345678AB", Json{{"c_ticker", "NQ"}}, "text text text"},
  };
  // typeof() returns a word even for NULL. Joining the columns themselves would give NULL as soon
  // as one of them was NULL.
  const std::string typesSql =
      "SELECT typeof(external_id) || ' ' || typeof(fingerprint) || ' ' || typeof(original_data) FROM trades";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trade t;
    t.id = "t";
    t.userId = "u";
    t.data = Json{{"c_ticker", "ES"}};
    t.createdAt = 1;
    t.updatedAt = 1;
    t.externalId = c.text;
    t.fingerprint = c.text;
    // This runs in the absent case as well, so t then has a block with nothing in it while the
    // trade read back holds none; the comparisons below have to call the two equal.
    t.rare.toWrite().originalData = c.original;
    db->execute("DELETE FROM trades");
    tradesTable().insert(*db, tradesTable().toCompanion(t));
    EXPECT_EQ(db->queryText(typesSql), c.stored);
    // Guards both dereferences: in the cases above, text and original are absent together or
    // present together.
    if (c.text) {
      EXPECT_EQ(db->queryText("SELECT external_id FROM trades"), std::string(*c.text));
      EXPECT_EQ(db->queryText("SELECT fingerprint FROM trades"), std::string(*c.text));
      EXPECT_EQ(db->queryText("SELECT original_data FROM trades"), toCompactJson(*c.original));
    }

    const auto read = tradesTable().selectOne(*db);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->externalId, c.text);
    EXPECT_EQ(read->fingerprint, c.text);
    EXPECT_EQ(read->rare->originalData, c.original);
    EXPECT_EQ(read->rare.held(), c.original.has_value());
    EXPECT_TRUE(*read == t);
    // The second way to read: the cells are copied from the statement once step() has found the
    // row, and readRow works on the copy. Both ways have to give the same trade.
    Statement st = db->prepare(tradesTable().selectSql());
    ASSERT_TRUE(st.step());
    CopiedRow row;
    row.copyFrom(st, 0, tradesTable().cellKinds());
    const Trade copied = tradesTable().readRow(row);
    EXPECT_EQ(copied.rare.held(), c.original.has_value());
    EXPECT_TRUE(copied == t);

    db->execute("DELETE FROM trades");
    tradesTable().insert(*db, tradesTable().toCompanion(*read));
    EXPECT_EQ(db->queryText(typesSql), c.stored);
    EXPECT_TRUE(*tradesTable().selectOne(*db) == t);
  }
}

TEST_F(TableRowsTest, SheetNeedsAnExistingTemplateAndDefaultsItsDisplayColumns) {
  SheetsCompanion s;
  s.id = "s1";
  s.userId = "u";
  s.templateId = "missing";
  s.name = "My Trades";
  s.createdAt = 1;
  s.updatedAt = 1;
  // No template has this id, so the foreign key refuses the row and the table stays empty. The
  // same companion goes in once templateId names tpl.
  EXPECT_THROW(sheetsTable().insert(*db, s), SqlError);
  EXPECT_EQ(sheetsTable().count(*db), 0);

  s.templateId = "tpl";
  sheetsTable().insert(*db, s);
  const auto sheet = sheetsTable().selectOne(*db);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->type, "journal");
  EXPECT_EQ(sheet->icon, "book");
  EXPECT_EQ(sheet->entryCount, 0);
  EXPECT_FALSE(sheet->usePlannedRisk);
}

// SQL's UNIQUE treats NULLs as different from one another, so a template may hold several untyped
// columns. A typed column occupies its pair even after a soft delete: ticker2 is refused although
// the first TICKER column has deletedAt set.
TEST_F(TableRowsTest, TemplateKeepsOneColumnPerSemanticTypeEvenWhenDeleted) {
  templateColumnsTable().insert(*db, column("free1", std::nullopt));
  templateColumnsTable().insert(*db, column("free2", std::nullopt));
  auto ticker = column("ticker", std::string("TICKER"));
  ticker.deletedAt = std::optional<int64_t>(5);
  templateColumnsTable().insert(*db, ticker);
  EXPECT_THROW(templateColumnsTable().insert(*db, column("ticker2", std::string("TICKER"))),
               SqlError);

  const auto free1 = templateColumnsTable().selectOne(*db, "WHERE id = ?", "free1");
  ASSERT_TRUE(free1);
  EXPECT_TRUE(free1->isVisible);
  EXPECT_FALSE(free1->isRequired);
  EXPECT_EQ(free1->width, 120);
  EXPECT_FALSE(free1->dropdownOptions);  // NULL, not "[]"
}

TEST_F(TableRowsTest, TemplateColumnOptionMapsMustBeObjects) {
  auto c = column("dir", std::string("DIRECTION"));
  c.dropdownOptions = std::optional<Json>(Json::array());
  templateColumnsTable().insert(*db, c);
  EXPECT_EQ(db->queryText("SELECT dropdown_options FROM template_columns"), "[]");

  // The colors must be an object. Plain SQL puts an array there, and the whole select fails on
  // reading it.
  db->execute("UPDATE template_columns SET dropdown_option_colors = '[\"#93C47D\"]'");
  EXPECT_THROW(templateColumnsTable().select(*db), InvalidDataError);
}

TEST_F(TableRowsTest, StatsFlagsOutsideZeroAndOneAreRefused) {
  // The statistics row names a trade that does not exist, which a foreign key would refuse.
  db->execute("PRAGMA foreign_keys = OFF");
  TradeStatsDataCompanion c;
  c.tradeId = "t";
  c.userId = "u";
  c.oneToOne = std::optional<bool>(true);
  tradeStatsDataTable().insert(*db, c);
  const auto row = tradeStatsDataTable().selectOne(*db);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->usePlannedRisk);
  EXPECT_EQ(row->oneToOne, true);
  // This statement does not pass through the typed layer, so it is the table itself that refuses
  // the 2.
  EXPECT_THROW(db->execute("UPDATE trade_stats_data SET followed_plan = 2"), SqlError);
}

TEST_F(TableRowsTest, RenamedFieldsKeepTheirSqlColumns) {
  MentorRelationshipsCompanion m;
  m.id = "r1";
  m.mentorId = "mentor";
  m.menteeId = "mentee";
  m.inviteCode = "";
  m.createdAt = 1;
  m.updatedAt = 1;
  mentorRelationshipsTable().insert(*db, m);
  // Plain SQL shows the column the value went to: the field is menteeId, the column student_id,
  // and the JSON key below follows the field.
  EXPECT_EQ(db->queryText("SELECT student_id FROM mentor_relationships"), "mentee");
  const auto rel = mentorRelationshipsTable().selectOne(*db);
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->status, "active");
  EXPECT_FALSE(rel->shareTrades);
  EXPECT_TRUE(rel->realTimeSync);
  EXPECT_EQ(rel->dataRetentionMode, "persistent");
  EXPECT_EQ(mentorRelationshipsTable().toJson(*rel)["menteeId"], "mentee");

  SyncQueueCompanion q;
  q.id = "q1";
  q.targetTable = "trades";
  q.recordId = "t1";
  q.operation = "upsert";
  q.payload = "{}";
  q.createdAt = 1;
  syncQueueTable().insert(*db, q);
  const auto entry = syncQueueTable().selectOne(*db);
  ASSERT_TRUE(entry);
  // namespace is a C++ keyword, hence the underscore in the field; the JSON key goes without it.
  EXPECT_EQ(entry->namespace_, "general");
  EXPECT_EQ(entry->userId, "");
  EXPECT_EQ(syncQueueTable().toJson(*entry)["namespace"], "general");
}

TEST_F(TableRowsTest, WebhookSigningKeyNeverShowsInTextForms) {
  // A run of 64 equal letters does not occur in the other values set here, so finding it in a text
  // form would mean that the key was printed. The typed row still returns it whole.
  const std::string key(64, 'a');
  BrokerConnectionsCompanion c;
  c.id = "b1";
  c.userId = "u";
  c.brokerType = "mt5";
  c.displayName = "MT5";
  c.credentialRef = "b1";
  c.webhookSigningKey = std::optional<std::string>(key);
  c.createdAt = 1;
  c.updatedAt = 1;
  brokerConnectionsTable().insert(*db, c);
  const auto row = brokerConnectionsTable().selectOne(*db);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->webhookSigningKey, key);
  EXPECT_EQ(row->status, "disconnected");
  EXPECT_FALSE(row->isDeleted);
  EXPECT_EQ(brokerConnectionsTable().toText(*row).find(key), std::string::npos);
  EXPECT_EQ(brokerConnectionsTable().toJson(*row).dump().find(key), std::string::npos);
}

TEST_F(TableRowsTest, PropSettingsDefaultsAndAnEmptyInstrumentList) {
  PropSettingsCompanion p;
  p.id = "p1";
  p.userId = "u";
  p.templateId = "tpl";
  // An empty list is not the same as no list: it has to come back as a present, empty array.
  p.instruments = std::optional<Json>(Json::array());
  p.createdAt = 1;
  p.updatedAt = 1;
  propSettingsTable().insert(*db, p);
  const auto row = propSettingsTable().selectOne(*db);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->profitTarget, 9000.0);
  EXPECT_EQ(row->maxDrawdown, 4400.0);
  EXPECT_EQ(row->dailyLossLimit, 2800.0);
  EXPECT_EQ(row->safetyMargin, 0.3);
  EXPECT_EQ(row->riskPerTrade, 300.0);
  ASSERT_TRUE(row->instruments);
  EXPECT_TRUE(row->instruments->is_array());
  EXPECT_TRUE(row->instruments->empty());
  EXPECT_FALSE(row->deletedAt);
}

TEST(TradeSourceTest, StoredValuesRoundTripAndAnythingElseIsManual) {
  struct Case {
    const char* text;
    TradeSource expected;
  };
  // Matching is exact and case matters: csv_import gives csvImport, while CSV_IMPORT and the empty
  // string fall back to manual.
  const Case cases[] = {
      {"manual", TradeSource::manual},     {"csv_import", TradeSource::csvImport},
      {"api_sync", TradeSource::apiSync},  {"user_organized", TradeSource::userOrganized},
      {"CSV_IMPORT", TradeSource::manual}, {"", TradeSource::manual}};
  for (const Case& c : cases) {
    EXPECT_EQ(tradeSourceFromString(c.text), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(tradeSourceLabel(TradeSource::apiSync), "Auto-Sync");
  EXPECT_EQ(tradeSourceValue(TradeSource::userOrganized), "user_organized");
}

}  // namespace
}  // namespace vp::db
