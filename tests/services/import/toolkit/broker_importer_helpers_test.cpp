/*
 * Checks the helpers that seed an empty template with broker columns, add a single missing column
 * and read numbers in European notation. The database tests look at the live template_columns rows
 * and at the outbox together, so a column written without its outbox entry fails. Deleted rows
 * stay in the table, and a helper that needs their semantic type revives them, which shows in the
 * outbox as an update instead of a create.
 */
#include "services/import/toolkit/broker_importer_helpers.h"

#include <cmath>

#include "../inserter/import_db_fixture.h"
#include "data/database/tables/template_columns.h"
#include "domain/broker/broker_list.h"

namespace vp::import_tests {
namespace {

class ImporterToolkitTest : public ImportDbTest {
 protected:
  // Sorted by sort_order, so an index into the result is the column's place in the template; the
  // tests rely on that when they check cols[i].
  std::vector<db::TemplateColumn> liveColumns() {
    return db::templateColumnsTable().select(
        conn(), "WHERE template_id = 'tpl' AND deleted_at IS NULL ORDER BY sort_order");
  }
};

TEST_F(ImporterToolkitTest, SeedFromBrokerDefsGivesTheSeventeenColumns) {
  seedFromBrokerDefs(*db, "tpl", "u1");
  const auto cols = liveColumns();
  const char* expected[17][3] = {
      {"Entry Date, Time", "ENTRY_DATETIME", "datetime"}, {"Ticker", "TICKER", "autocomplete"},
      {"Direction", "DIRECTION", "dropdown"},             {"Entry Price", "ENTRY_PRICE", "number"},
      {"First Entry Price", "FIRST_ENTRY_PRICE", "number"},
      {"Exit Date, Time", "EXIT_DATETIME", "datetime"},   {"Exit Price", "EXIT_PRICE", "number"},
      {"Holding Time", "HOLDING_TIME", "text"},           {"Quantity", "QUANTITY", "number"},
      {"PnL Gross", "PNL_GROSS", "number"},               {"PnL Net", "PNL_NET", "number"},
      {"Risk $", "RISK_DOLLARS", "number"},
      {"Planned Risk $", "PLANNED_RISK_DOLLARS", "number"},
      {"R Net", "NET_RISK_RESULT", "number"},             {"Commissions", "COMMISSIONS", "number"},
      {"Swap", "SWAP", "number"},                         {"Spread", "SPREAD", "number"},
  };
  // Fatal because the loop below indexes cols up to 16 whatever its real size.
  ASSERT_EQ(cols.size(), 17u);
  for (size_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(expected[i][0]);
    EXPECT_EQ(cols[i].displayName, expected[i][0]);
    EXPECT_EQ(cols[i].semanticType, expected[i][1]);
    EXPECT_EQ(cols[i].dataType, expected[i][2]);
    EXPECT_EQ(cols[i].sortOrder, static_cast<int64_t>(i));
    EXPECT_EQ(cols[i].width, 100);
    EXPECT_TRUE(cols[i].isVisible);
    EXPECT_FALSE(cols[i].isRequired);
    EXPECT_FALSE(cols[i].isBrokerLocked);
    EXPECT_EQ(cols[i].createdAt, kNow);
    if (i == 2) {
      EXPECT_EQ(cols[i].dropdownOptions, Json::array({"Long", "Short"}));
    } else {
      EXPECT_EQ(cols[i].dropdownOptions, std::nullopt);
    }
  }
  // The definitions lock every column but the two risk ones; seeding does not carry it.
  const auto& defs = oandaBrokerColumnDefs();
  ASSERT_EQ(defs.size(), 17u);
  // Indexes 11 and 12 are Risk $ and Planned Risk $. All seeded columns came out unlocked above,
  // so this shows that the flag exists in the definitions and is dropped on the way.
  for (size_t i = 0; i < 17; ++i) {
    EXPECT_EQ(defs[i].isBrokerLocked, i != 11 && i != 12) << defs[i].displayName;
  }

  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 17u);
  // Entries follow the column order one to one. The payload is an empty object, so an entry names
  // its row by table and id and does not carry the column's values.
  for (size_t i = 0; i < 17; ++i) {
    EXPECT_EQ(entries[i].targetTable, "template_columns");
    EXPECT_EQ(entries[i].recordId, cols[i].id);
    EXPECT_EQ(entries[i].operation, "create");
    EXPECT_EQ(entries[i].payload, "{}");
    EXPECT_EQ(entries[i].userId, "u1");
  }
}

TEST_F(ImporterToolkitTest, SeedingIsAllOrNothingAndRevivesDeletedColumns) {
  // A template the caller wrongly thinks empty: the live TICKER column clashes half-way.
  addColumn("old_ticker", "TICKER", 0);
  // ENTRY_DATETIME comes before TICKER in the definitions, so one column precedes the clash.
  // Finding just the old column and an empty outbox afterwards shows that the whole write was
  // rolled back.
  EXPECT_THROW(seedFromBrokerDefs(*db, "tpl", "u1"), std::exception);
  EXPECT_EQ(liveColumns().size(), 1u);
  EXPECT_TRUE(outbox().empty());

  // Once its columns are deleted the template is seeded, the old column coming back.
  conn().execute("UPDATE template_columns SET deleted_at = 5");
  seedFromBrokerDefs(*db, "tpl", "u1");
  const auto cols = liveColumns();
  ASSERT_EQ(cols.size(), 17u);
  // The revived row keeps its id but takes its name, type and update time from the seeding.
  EXPECT_EQ(cols[1].id, "old_ticker");
  EXPECT_EQ(cols[1].displayName, "Ticker");
  EXPECT_EQ(cols[1].dataType, "autocomplete");
  EXPECT_EQ(cols[1].updatedAt, kNow);
  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 17u);
  EXPECT_EQ(entries[1].recordId, "old_ticker");
  EXPECT_EQ(entries[1].operation, "update");
  EXPECT_EQ(entries[0].operation, "create");
}

TEST_F(ImporterToolkitTest, SeedEmptyTemplateLooksForLiveColumnsInItsTransaction) {
  // A live column of another type: nothing is written, whatever the caller thought.
  addColumn("setup", "SETUP", 0);
  // SETUP is not among the seeded types, so no clash on a type would stop the write; the refusal
  // has to come from the check for live columns.
  EXPECT_FALSE(seedEmptyTemplate(*db, brokerDefColumnSpecs(), "tpl", "u1"));
  EXPECT_EQ(liveColumns().size(), 1u);
  EXPECT_TRUE(outbox().empty());

  // Deleted columns do not count.
  conn().execute("UPDATE template_columns SET deleted_at = 5");
  EXPECT_TRUE(seedEmptyTemplate(*db, brokerDefColumnSpecs(), "tpl", "u1"));
  EXPECT_EQ(liveColumns().size(), 17u);
  EXPECT_EQ(outbox().size(), 17u);
  // The second call sees the seventeen columns of the first and returns false, so repeating it
  // adds nothing.
  EXPECT_FALSE(seedEmptyTemplate(*db, brokerDefColumnSpecs(), "tpl", "u1"));
  EXPECT_EQ(liveColumns().size(), 17u);
}

// The semantic type decides whether a column exists, not its display name. A new column goes after
// the last live one, or to 0 in an empty template, and is a number of width 100 unless told
// otherwise.
TEST_F(ImporterToolkitTest, EnsureColumn) {
  ensureColumn(*db, "Fees", "COMMISSIONS", "tpl", "u1");
  auto cols = liveColumns();
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].sortOrder, 0);
  EXPECT_EQ(cols[0].dataType, "number");
  EXPECT_EQ(cols[0].width, 100);

  // The type is there under another name: nothing added.
  ensureColumn(*db, "Commissions", "COMMISSIONS", "tpl", "u1");
  EXPECT_EQ(liveColumns().size(), 1u);

  // Fills places 1 to 7 behind the Fees column at 0, so the next column must land at 8.
  for (int i = 1; i <= 7; ++i) addColumn("c" + std::to_string(i), "T" + std::to_string(i), i);
  ensureColumn(*db, "Side", "DIRECTION", "tpl", "u1", "dropdown",
               std::vector<std::string>{"Long", "Short"}, 140);
  cols = liveColumns();
  ASSERT_EQ(cols.size(), 9u);
  EXPECT_EQ(cols[8].semanticType, "DIRECTION");
  EXPECT_EQ(cols[8].sortOrder, 8);
  EXPECT_EQ(cols[8].dataType, "dropdown");
  EXPECT_EQ(cols[8].width, 140);
  EXPECT_EQ(cols[8].dropdownOptions, Json::array({"Long", "Short"}));

  // A deleted column of the type does not count; it comes back at the end.
  addColumn("gone", "SWAP", 3, /*deleted=*/true);
  // The row was deleted at place 3 but returns at 9, behind the column at 8; its old place is not
  // restored.
  ensureColumn(*db, "Swap", "SWAP", "tpl", "u1");
  cols = liveColumns();
  ASSERT_EQ(cols.size(), 10u);
  EXPECT_EQ(cols[9].id, "gone");
  EXPECT_EQ(cols[9].sortOrder, 9);
  const auto entries = outbox();
  // Four ensureColumn calls leave three entries: the one that found COMMISSIONS already there
  // wrote none, nor did the rows put in by addColumn.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].operation, "create");
  EXPECT_EQ(entries[1].operation, "create");
  EXPECT_EQ(entries[2].recordId, "gone");
  EXPECT_EQ(entries[2].operation, "update");
}

TEST(ParseNumericEuropeanTest, Table) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // With both separators present the later one is the decimal mark, so 1.234,56 and 1,234.56 are
  // the same number. A lone comma before exactly three digits groups thousands (1,234 is 1234),
  // otherwise it is decimal (12,5 is 12.5). Repeated dots, unknown suffixes and values too large
  // for a double are refused. The literals are split after \xA0 because a following E or digit
  // would be read as part of the hex escape.
  const Case cases[] = {
      {"1.234,56 EUR", 1234.56}, {"1.234,56\xC2\xA0" "EUR", 1234.56}, {"-12,50", -12.5},
      {"1,234", 1234},           {"12,345,678", 12345678},        {"12,5", 12.5},
      {"0,12345", 0.12345},      {"1,234.56", 1234.56},           {"1.5", 1.5},
      {"1 234,5", 1234.5},       {"1\xC2\xA0" "234,5", 1234.5},   {" 42 ", 42},
      {"", std::nullopt},        {"   ", std::nullopt},            {"abc", std::nullopt},
      {"1.234.567", std::nullopt}, {"12 EURO", std::nullopt},     {"1e999", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = parseNumericEuropean(c.text);
    if (!c.expected) {
      EXPECT_EQ(v, std::nullopt) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(v) << '"' << c.text << '"';
      EXPECT_DOUBLE_EQ(*v, *c.expected) << '"' << c.text << '"';
    }
  }
}

}  // namespace
}  // namespace vp::import_tests
