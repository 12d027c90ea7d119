/*
 * Drives addRequiredColumns against a real database and checks its three effects: the columns
 * added to the sheet's template, the values computed into existing trades, and the messages passed
 * to the snack bar callback. The return value is the number of columns added. Settings that shape
 * the computed values come from providers in the same container, so each test sets them before the
 * call.
 */
#include "state/providers/required_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/state_db_fixture.h"
#include "data/database/daos/template_dao.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state_tests {
namespace {

class RequiredColumnsTest : public StateDbTest {
 protected:
  std::vector<std::string> snackBars;
  std::function<void(const std::string&)> snackBar() {
    return [this](const std::string& text) { snackBars.push_back(text); };
  }
  // Soft-deleted columns are skipped, so an empty result means no live column of that type in the
  // given template.
  std::optional<std::string> columnIdOfType(const std::string& templateId, const std::string& type) {
    return conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = ? AND semantic_type = ? AND deleted_at IS NULL",
        templateId, type);
  }
};

TEST_F(RequiredColumnsTest, UsesTheExcludedFeeTypesAndTheActiveRiskOfTheState) {
  int64_t order = 0;
  for (const auto& [id, type] : std::vector<std::pair<std::string, std::string>>{
           {"tick", "TICKER"}, {"dir", "DIRECTION"}, {"in", "ENTRY_PRICE"}, {"out", "EXIT_PRICE"},
           {"qty", "QUANTITY"}, {"com", "COMMISSIONS"}, {"stop", "STOP_TICKS"}})
    addColumn(id, type, "text", order++);
  addTrade("t", Json{{"tick", "ESZ4"}, {"dir", "Long"}, {"in", "5000"}, {"out", "5002"}, {"qty", "1"},
                     {"com", "4"}, {"stop", "10"}},
           1);
  c().notifier(state::excludedCommissionSemsProvider).setExcluded({"COMMISSIONS"});
  // Both settings must be in place before the call below, which computes the cells as it adds the
  // columns.
  c().notifier(state::propRiskPerTradeProvider).set(0);

  EXPECT_EQ(state::addRequiredColumns(c(), snackBar(), {"PNL_NET", "RISK_LOAD"}), 2);
  const auto net = columnIdOfType("tpl", "PNL_NET").value();
  const auto load = columnIdOfType("tpl", "RISK_LOAD").value();
  // The long gains 2 points, 5000 to 5002, on one ES contract at 50 a point: 100. Counting the
  // commission of 4 would give 96.
  Json cells = db->tradesDao().getTradeById("t")->data.toJson();
  EXPECT_EQ(cells[net], "100.0");  // the commission is left out
  EXPECT_FALSE(cells.contains(load));  // no active risk
  EXPECT_TRUE(snackBars.empty());

  // The column lists follow.
  const auto& all = state::StreamNotifier<state::ColumnList>::liveValue(c().read(state::allColumnsProvider));
  // Seven columns from the setup plus the two added; RISK_LOAD was asked for last, so it ends the
  // list.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all.back().id, load);
}

TEST_F(RequiredColumnsTest, WithoutASheetTheSystemDefaultTemplateIsNeverWritten) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, is_default, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 1, 0, 0)");
  // Leaves 'sys' as the sole default, so with no sheets left it is the template to fall back on.
  conn().run("UPDATE table_templates SET is_default = 0 WHERE id <> 'sys'");
  conn().run("DELETE FROM sheets");
  // The rows were changed by direct SQL, so the provider is told to read the template again.
  c().invalidate(state::currentTemplateProvider);
  EXPECT_EQ(state::addRequiredColumns(c(), snackBar(), {"HOLDING_TIME"}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), 0);
}

TEST_F(RequiredColumnsTest, ASystemTemplateIsCopiedFirstAndTheCopyGetsTheColumn) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 0, 0)");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  addColumn("s_t0", "ENTRY_DATETIME", "datetime", 0, "sys");
  addColumn("s_t1", "EXIT_DATETIME", "datetime", 1, "sys");
  addTrade("t", Json{{"s_t0", "2025-01-15T10:00:00Z"}, {"s_t1", "2025-01-15T12:05:00Z"}}, 1);

  // An empty request adds nothing and must not trigger the copy either: the sheet still points at
  // 'sys'.
  EXPECT_EQ(state::addRequiredColumns(c(), snackBar(), {}), 0);
  EXPECT_EQ(conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'"), "sys");

  EXPECT_EQ(state::addRequiredColumns(c(), snackBar(), {"HOLDING_TIME"}), 1);
  const auto copyId = conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'").value();
  EXPECT_NE(copyId, "sys");
  // The system template keeps just its two original columns; the new one went to the copy.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), 2);
  const auto hold = columnIdOfType(copyId, "HOLDING_TIME");
  ASSERT_TRUE(hold);
  // From 10:00 to 12:05 is 125 minutes, shown as 2h 5m.
  EXPECT_EQ(db->tradesDao().getTradeById("t")->data[*hold], "2h 5m");
  EXPECT_EQ(snackBars, std::vector<std::string>{"Created custom copy of template"});
  EXPECT_EQ(state::addedColumnsMessage(1), "Added 1 column to this sheet");
}

}  // namespace
}  // namespace vp::state_tests
