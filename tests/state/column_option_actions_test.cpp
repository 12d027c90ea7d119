/*
 * Checks that option saves and fee bindings asked for on a system template's column are written to
 * the sheet's own copy of that template, while the system column stays as it was. The fixture
 * seeds the system template and one trade whose values are keyed by system column ids. A
 * successful action moves the sheet to a copy, and the tests then find the copy's columns and the
 * trade's re-keyed values through the current template. If a copy exists but lacks the column, the
 * actions must give up without queueing a column change.
 */
#include "state/providers/column_option_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "state/providers/trades_table_columns.h"
#include "trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

// The current sheet s1 sits on a system template; every write must land on the copy.
class ColumnOptionActionsTest : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    addTemplate("sys", /*isSystem=*/true, "Base");
    addColumn("sys_mood", "EMOTION", "dropdown", 0, "sys");
    addColumn("sys_cost", "", "number", 1, "sys");
    addColumn("sys_gross", "PNL_GROSS", "number", 2, "sys");
    addColumn("sys_net", "PNL_NET", "number", 3, "sys");
    conn().run("UPDATE template_columns SET dropdown_options = '[\"FOMO\"]' WHERE id = 'sys_mood'");
    conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
    addTrade("t1", Json{{"sys_mood", "FOMO"}, {"sys_cost", "4"}, {"sys_gross", "100"}}, 1);
  }
  db::TemplateColumn sysColumn(const std::string& id) { return db->templateDao().getColumnRaw(id).value(); }
  // Gives the id of the template that is current at the moment of the call, so call it after the
  // action that moves the sheet to its copy.
  std::string copyId() { return (*c().read(state::currentTemplateProvider).value)->id; }
  std::optional<std::string> copyColumnOf(const std::string& id) {
    return db->templateDao().findMappedColumnId(id, copyId());
  }
};

TEST_F(ColumnOptionActionsTest, AnOptionsSaveLandsOnTheCopyAndRenamesTheMovedTrades) {
  auto target = state::dropdownSaveTarget(c(), sysColumn("sys_mood"));
  ASSERT_TRUE(target);
  EXPECT_NE(target->templateId, "sys");
  EXPECT_EQ(target->templateId, copyId());
  EXPECT_EQ(target->columnId, copyColumnOf("sys_mood"));
  EXPECT_TRUE(target->hasCurrentSheet);
  EXPECT_EQ(target->userId, kUser);

  // The pair is new name first, old name second: t1 held FOMO and reads Chased afterwards.
  EXPECT_EQ(writeDropdownOptions(*db, *target, planDropdownSave({{"Chased", "FOMO"}}, {}, false, false)), 1);
  auto trade = db->tradesDao().getTradeById("t1").value();
  EXPECT_EQ(trade.data[target->columnId], "Chased");
  EXPECT_EQ(sysColumn("sys_mood").dropdownOptions, Json{"FOMO"});  // the system template is untouched
  EXPECT_EQ(db->templateDao().getColumnRaw(target->columnId)->dropdownOptions, Json{"Chased"});
}

TEST_F(ColumnOptionActionsTest, WithoutACounterpartInTheCopyNothingMayBeWritten) {
  // An older copy of the system template that lacks the column.
  addTemplate("mine", false, "Base (Custom)");
  // The copied_from_id link makes "mine" the existing copy of sys, and it has no column that
  // matches sys_mood or sys_cost.
  conn().run("UPDATE table_templates SET copied_from_id = 'sys' WHERE id = 'mine'");
  EXPECT_EQ(state::dropdownSaveTarget(c(), sysColumn("sys_mood")), std::nullopt);
  EXPECT_FALSE(state::bindColumnToFeeType(c(), sysColumn("sys_cost"), "COMMISSIONS"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 0);
}

TEST_F(ColumnOptionActionsTest, ABindingLandsOnTheCopyAndRecomputesNetPnl) {
  ASSERT_TRUE(state::bindColumnToFeeType(c(), sysColumn("sys_cost"), "COMMISSIONS"));
  EXPECT_EQ(sysColumn("sys_cost").semanticType, std::nullopt);
  const std::string cost = copyColumnOf("sys_cost").value();
  EXPECT_EQ(db->templateDao().getColumnRaw(cost)->semanticType, "COMMISSIONS");
  auto trade = db->tradesDao().getTradeById("t1").value();
  // Gross 100 minus the cost of 4 that is now bound as a commission gives 96, stored as text with
  // one decimal.
  EXPECT_EQ(trade.data[copyColumnOf("sys_net").value()], "96.0");
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns' AND "
                            "record_id = ? AND operation = 'update'",
                            cost),
            1);
}

}  // namespace
}  // namespace vp::state_tests
