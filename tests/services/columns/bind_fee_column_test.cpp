/*
 * Runs bindFeeColumn against a fixture database and checks which columns qualify for a fee type,
 * how the bound column's semantic type changes, and which trade cells and outbox entries follow.
 * The one seeded trade has gross 100 and cost 4, so once cost counts as a fee the expected fee is
 * 4 and the expected net is 96. Tests talk to the code only through the database, and the queue is
 * emptied before the call under test so that outbox() shows just what that call added.
 */
#include "services/columns/bind_fee_column.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/template_dao.h"

namespace vp::auto_compute_tests {
namespace {

class BindFeeColumnTest : public AutoComputeDbTest {
 protected:
  void SetUp() override {
    AutoComputeDbTest::SetUp();
    addColumns({{"gross", "PNL_GROSS"}, {"net", "PNL_NET"}, {"fee", "TOTAL_FEE"}, {"cost", "ENTRY_PRICE"}});
    // Fee candidates must be number columns, so the data type is set here explicitly.
    conn().run("UPDATE template_columns SET data_type = 'number' WHERE id = 'cost'");
    addTrade("t1", Json{{"gross", "100"}, {"cost", "4"}});
    conn().execute("DELETE FROM sync_queue");
  }
  std::optional<std::string> typeOf(const std::string& id) {
    return db->templateDao().getColumnRaw(id).value().semanticType;
  }
  // The result is 1 with sheet s1, which holds the single trade, and 0 when no sheet is given.
  int bind(const std::string& type, std::optional<std::string> sheet = "s1") {
    return bindFeeColumn(*db, "cost", "tpl", type, kUser, sheet, {}, 0);
  }
};

TEST_F(BindFeeColumnTest, CandidatesAreLiveNumberColumnsWithoutAFeeType) {
  std::vector<db::TemplateColumn> cols(5);
  // Read together with dataTypes: c0 has no type, c1 has a type that is not a fee, c2 already has
  // a fee type and c3 is text.
  const char* types[] = {"", "ENTRY_PRICE", "SWAP", "", ""};
  const char* dataTypes[] = {"number", "number", "number", "text", "number"};
  for (int i = 0; i < 5; ++i) {
    cols[i].id = "c" + std::to_string(i);
    if (*types[i]) cols[i].semanticType = types[i];
    cols[i].dataType = dataTypes[i];
  }
  // c4 would qualify just as c0 does, so only the deletion time can keep it out.
  cols[4].deletedAt = 5;
  std::vector<std::string> ids;
  for (const auto& c : feeBindingCandidates(cols)) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c0", "c1"}));
}

TEST_F(BindFeeColumnTest, BindingMovesTheColumnToTheFeeTypeAndRecomputesWhatItFeeds) {
  struct Case {
    const char* type;
    const char* net;
    const char* fee;
  };
  // COMMISSION feeds net P&L directly, which it only does without a TOTAL_FEE column:
  // that case runs last, with the column gone.
  const Case cases[] = {{"COMMISSIONS", "96.0", "4.0"}, {"SWAP", "96.0", "4.0"}, {"COMMISSION", "96.0", nullptr}};
  for (const auto& c : cases) {
    if (!c.fee) conn().run("UPDATE template_columns SET deleted_at = 5 WHERE id = 'fee'");
    // The previous pass left cost with a fee type and t1 with computed cells. Both are put back,
    // otherwise an old 96.0 could pass for a new result.
    conn().run("UPDATE template_columns SET semantic_type = 'ENTRY_PRICE' WHERE id = 'cost'");
    conn().run("UPDATE trades SET data = '{\"gross\":\"100\",\"cost\":\"4\"}'");
    conn().execute("DELETE FROM sync_queue");
    EXPECT_EQ(bind(c.type), 1) << c.type;
    EXPECT_EQ(typeOf("cost"), c.type);
    EXPECT_EQ(cells("t1")["net"], c.net) << c.type;
    if (c.fee)
      EXPECT_EQ(cells("t1")["fee"], c.fee) << c.type;
    else
      EXPECT_FALSE(cells("t1").contains("fee")) << c.type;
    auto entries = outbox();
    ASSERT_GE(entries.size(), 1u);
    // The column's own change is queued ahead of the trades it recomputes.
    EXPECT_EQ(entries[0].targetTable, "template_columns");
    EXPECT_EQ(entries[0].recordId, "cost");
    EXPECT_EQ(entries[0].operation, "update");
    EXPECT_EQ(entries[0].namespace_, "general");
    // Recomputed trades may add entries of their own, so only those for the column are counted.
    int columnEntries = 0;
    for (const auto& e : entries) columnEntries += e.targetTable == "template_columns";
    EXPECT_EQ(columnEntries, 1) << c.type;
  }
}

TEST_F(BindFeeColumnTest, ADeletedHolderOfTheTypeLosesItAndNoSheetRecomputesNothing) {
  // A deleted column can still hold a semantic type, and binding has to take it away before cost
  // carries it.
  addColumn("old", "COMMISSIONS", 9, /*deleted=*/true);
  EXPECT_EQ(bind("COMMISSIONS", std::nullopt), 0);
  EXPECT_EQ(typeOf("old"), std::nullopt);
  // The deleted row is stamped with the current time even though its change is not queued.
  EXPECT_EQ(db->templateDao().getColumnRaw("old")->updatedAt, kNow);
  EXPECT_EQ(typeOf("cost"), "COMMISSIONS");
  EXPECT_FALSE(cells("t1").contains("net"));
  EXPECT_EQ(outbox().size(), 1u);  // none for the deleted column
}

}  // namespace
}  // namespace vp::auto_compute_tests
