/*
 * Checks which template columns stay visible under broker rules, how column ids are looked up by
 * semantic type, which template becomes current, and how a system template is copied before it is
 * edited. State lives in the fixture's database and its provider container. Tests change rows,
 * often with plain SQL, then invalidate the sheet or template provider where it was already read,
 * and read the derived providers again. The copy tests also look at the sync queue to see what was
 * recorded and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "state/providers/trades_table_provider.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Keeps the provider's order, so comparisons with the result check the position of columns as well
// as their presence.
std::vector<std::string> visibleIds(ProviderContainer& c) {
  std::vector<std::string> out;
  for (const auto& col : StreamNotifier<ColumnList>::liveValue(c.read(templateColumnsProvider))) out.push_back(col.id);
  return out;
}

// Has one column for each semantic type the broker rules act on, plus a ticker column that they
// leave alone.
class TemplateColumns : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    addColumn("comm", "COMMISSIONS", "number", 0);
    addColumn("swap", "SWAP", "number", 1);
    addColumn("fee", "FEE", "number", 2);
    addColumn("spread", "SPREAD", "number", 3);
    addColumn("gross", "PNL_GROSS", "number", 4);
    addColumn("net", "PNL_NET", "number", 5);
    addColumn("tick", "TICKER", "text", 6);
  }
  // Cells that keep every fee column and the gross column on screen, with overrides.
  static Json cells(Json overrides) {
    // The fee cells are non-zero and gross (10) differs from net (9), so a case hides a column
    // only through what it overrides.
    Json d{{"comm", "1"}, {"swap", "1"}, {"fee", "1"}, {"spread", "1"}, {"gross", "10"}, {"net", "9"}};
    for (auto& [k, v] : overrides.items()) {
      // A marker, not a cell value: it removes the key, which lets a case tell an absent cell from
      // a blank one.
      if (v == "<missing>")
        d.erase(k);
      else
        d[k] = v;
    }
    return d;
  }
};

// Follows the ids and positions given in SetUp; a column added there has to be added here too.
const std::vector<std::string> kAll = {"comm", "swap", "fee", "spread", "gross", "net", "tick"};

TEST_F(TemplateColumns, OandaHidesColumnsItsTradesNeverFill) {
  conn().run("UPDATE sheets SET broker_type = 'oanda' WHERE id = 's1'");
  struct Case {
    const char* name;
    std::vector<Json> trades;
    std::vector<std::string> visible;
  };
  const Json kBlank = "  ";
  // One trade with a real value is enough to keep a column. The tolerance is tried from both
  // sides: 0.00000005 is 5e-8, below 1e-7, and hides swap, while 0.0000002 is 2e-7 and keeps it.
  // Gross 5 and net 5.00000001 differ by 1e-8, so they count as equal.
  const Case cases[] = {
      {"no trades: the rule does not run", {}, kAll},
      {"commissions blank, missing or zero",
       {cells({{"comm", kBlank}}), cells({{"comm", "<missing>"}}), cells({{"comm", "0"}}), cells({{"comm", 0}})},
       {"swap", "fee", "spread", "gross", "net", "tick"}},
      {"one commission of 0.5 keeps it", {cells({{"comm", "0"}}), cells({{"comm", "0.5"}})}, kAll},
      {"a commission of n/a keeps it", {cells({{"comm", "0"}}), cells({{"comm", "n/a"}})}, kAll},
      {"swap within 1e-7 counts as zero", {cells({{"swap", "0.00000005"}})},
       {"comm", "fee", "spread", "gross", "net", "tick"}},
      {"swap above 1e-7 does not", {cells({{"swap", "0.0000002"}})}, kAll},
      {"gross equals net or both empty",
       {cells({{"gross", "5"}, {"net", "5.00000001"}}), cells({{"gross", "<missing>"}, {"net", ""}})},
       {"comm", "swap", "fee", "spread", "net", "tick"}},
      {"gross without net keeps gross", {cells({{"gross", "5"}, {"net", "5"}}), cells({{"net", "<missing>"}})},
       kAll},
      {"gross differing from net keeps gross", {cells({{"gross", "5"}, {"net", "4"}})}, kAll},
  };
  for (const auto& k : cases) {
    // Both tables are emptied so that a case sees just its own trades and can use the ids from t0
    // again.
    conn().run("DELETE FROM trade_stats_data");
    conn().run("DELETE FROM trades");
    for (size_t i = 0; i < k.trades.size(); ++i) addTrade("t" + std::to_string(i), k.trades[i], int64_t(i + 1));
    c().invalidate(currentSheetProvider);
    EXPECT_EQ(visibleIds(c()), k.visible) << k.name;
  }
}

TEST_F(TemplateColumns, BrokerRulesFollowTheSheetOrItsConnection) {
  // A column switched off in the template stays out of the lists below, whichever broker applies.
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'tick'");
  EXPECT_EQ(visibleIds(c()), (std::vector<std::string>{"comm", "swap", "fee", "spread", "gross", "net"}));

  conn().run("UPDATE sheets SET broker_type = 'tradovate' WHERE id = 's1'");  // no swap or spread there
  c().invalidate(currentSheetProvider);
  EXPECT_EQ(visibleIds(c()), (std::vector<std::string>{"comm", "fee", "gross", "net"}));

  // No broker type on the sheet: the bound connection's type decides, OANDA rule included.
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
             "created_at, updated_at) VALUES ('bc', ?, 'oanda', 'O', 'ref', 0, 0)",
             std::string(kUser));
  // The type set above has to be cleared, or the sheet would still carry tradovate and the
  // connection would not be the one to decide.
  conn().run("UPDATE sheets SET broker_type = NULL, broker_connection_id = 'bc' WHERE id = 's1'");
  // Spread is hidden because its one cell is zero, while swap is back because its cell is 1. The
  // tradovate rule above needed no trades.
  addTrade("t", cells({{"spread", "0"}}), 1);
  c().invalidate(currentSheetProvider);
  EXPECT_EQ(visibleIds(c()), (std::vector<std::string>{"comm", "swap", "fee", "gross", "net"}));
}

TEST_F(TemplateColumns, AnAssetClassAloneKeepsEveryColumn) {
  c().notifier(selectedAssetClassProvider).set({"Stocks"});
  EXPECT_EQ(visibleIds(c()), kAll);
}

// (A template holds one live column per semantic type, so "the first of a type" is unique.)
TEST_F(TemplateColumns, ColumnIdsByTypeFollowColumnEdits) {
  addColumn("ac", "ASSET_CLASS", "dropdown", 9, "tpl", /*visible=*/false);
  // An empty semantic type adds no entry: nine columns give the eight names expected below.
  addColumn("plain", "", "text", 10);
  // Keeps the column stream listened to, so the deletion further down shows up without an
  // invalidate.
  Subscription sub = c().listen(allColumnsProvider, [](const auto&) {});
  EXPECT_EQ(c().read(tickerColumnIdProvider), "tick");
  EXPECT_EQ(c().read(assetClassColumnIdProvider), "ac");  // hidden columns count
  EXPECT_EQ(c().read(stopTicksColumnIdProvider), std::nullopt);
  EXPECT_EQ(c().read(availableSemanticTypesProvider),
            (std::set<std::string>{"ASSET_CLASS", "COMMISSIONS", "FEE", "PNL_GROSS", "PNL_NET", "SPREAD", "SWAP",
                                   "TICKER"}));
  db->templateDao().deleteColumn("tick");
  EXPECT_EQ(c().read(tickerColumnIdProvider), std::nullopt);
  EXPECT_FALSE(c().read(availableSemanticTypesProvider).count("TICKER"));
}

TEST_F(TemplateColumns, WithoutASheetTheDefaultTemplateAndWithoutOneNoColumns) {
  conn().run("DELETE FROM sheets");
  // There are two layers: the outer value says the provider has loaded, the inner one whether a
  // template was found.
  EXPECT_FALSE(c().read(currentTemplateProvider).value->has_value());
  EXPECT_TRUE(visibleIds(c()).empty());
  conn().run("UPDATE table_templates SET is_default = 1 WHERE id = 'tpl'");
  c().invalidate(currentTemplateProvider);
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->id, "tpl");
  // The override wins whatever the sheet.
  addTemplate("other");
  // Setting the notifier is enough here; the current template follows it without an invalidate.
  c().notifier(selectedTemplateIdProvider).set(std::string("other"));
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->id, "other");
}

// ---- copy-on-write ----

class MutableTemplate : public TradesTableTest {
 protected:
  // Moves the sheet to a system template with a single column, so run() has something to copy
  // unless a test points the sheet elsewhere.
  void SetUp() override {
    TradesTableTest::SetUp();
    addTemplate("sys", /*isSystem=*/true, "Base");
    addColumn("sys_tick", "TICKER", "text", 0, "sys");
    conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  }
  // Collects the messages instead of showing them, so tests can check their text and number.
  EnsureMutableTemplateResult run() {
    return ensureMutableTemplate(c(), [this](const std::string& text) { snackBars.push_back(text); });
  }
  std::vector<std::string> snackBars;
};

TEST_F(MutableTemplate, OwnTemplateIsLeftAlone) {
  conn().run("UPDATE sheets SET template_id = 'tpl' WHERE id = 's1'");
  // With sync on, an empty queue means that nothing was written, not merely that recording was
  // off.
  enableSync();
  EXPECT_EQ(run(), (EnsureMutableTemplateResult{false, "tpl"}));
  EXPECT_EQ(c().read(selectedTemplateIdProvider), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_TRUE(snackBars.empty());
}

TEST_F(MutableTemplate, SystemTemplateIsCopiedOnceAndRecordedWhileSyncIsOn) {
  enableSync();
  Subscription sub = c().listen(templateColumnsProvider, [](const auto&) {});
  auto first = run();
  EXPECT_TRUE(first.changed);
  EXPECT_NE(first.templateId, "sys");
  // The selection, the current template and the sheet's own row must all name the copy. If the
  // sheet were not moved, clearing the selection would lead back to the system template.
  EXPECT_EQ(c().read(selectedTemplateIdProvider), first.templateId);
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->id, first.templateId);
  EXPECT_EQ((*c().read(currentSheetProvider).value)->templateId, first.templateId);
  auto copied = StreamNotifier<ColumnList>::liveValue(c().read(templateColumnsProvider));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].templateId, first.templateId);
  EXPECT_EQ(snackBars, std::vector<std::string>{"Created custom copy of template"});
  // Template first, its columns, then the sheet.
  auto order = conn().queryText(
      "SELECT group_concat(target_table, ',') FROM (SELECT target_table FROM sync_queue "
      "WHERE target_table IN ('table_templates', 'template_columns', 'sheets') ORDER BY rowid)");
  // Columns and sheets refer to the template's id, so its entry has to come before theirs.
  EXPECT_EQ(order, "table_templates,template_columns,sheets");

  // A second sheet on the system template reuses the copy, without the snack bar.
  addSheet("s2", "sys");
  // The selected id wins over the sheet's template. Left in place, it would make the first copy
  // current for s2 too, and the system template would not be met again.
  c().notifier(selectedTemplateIdProvider).set(std::nullopt);
  c().notifier(selectedSheetIdProvider).set(std::string("s2"));
  auto second = run();
  // The result still reports a change, since the sheet moved, although no template was created.
  EXPECT_EQ(second, (EnsureMutableTemplateResult{true, first.templateId}));
  EXPECT_EQ(snackBars.size(), 1u);
  EXPECT_EQ(outbox("table_templates"), 1);
  EXPECT_EQ(outbox("sheets"), 2);
}

TEST_F(MutableTemplate, WithoutSyncNothingIsRecordedForTheTemplateOrSheet) {
  // The copy is made as usual; just its recording depends on sync.
  auto r = run();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(outbox("table_templates"), 0);
  EXPECT_EQ(outbox("template_columns"), 0);
  EXPECT_EQ(outbox("sheets"), 0);
}

TEST_F(MutableTemplate, NothingLoadedMeansNothingMayBeWritten) {
  conn().run("DELETE FROM sheets");
  // The user's default template is the system one, but there is no sheet to move.
  conn().run("UPDATE table_templates SET is_default = 1 WHERE id = 'sys'");
  // Same unchanged flag as for an own template, so a caller has to look at the third field as well
  // to learn that writing is ruled out.
  EXPECT_EQ(run(), (EnsureMutableTemplateResult{false, "sys", false}));
  conn().run("UPDATE table_templates SET is_default = 0");
  c().invalidate(currentTemplateProvider);
  EXPECT_EQ(run(), (EnsureMutableTemplateResult{false, "", false}));
  // The two rows are the fixture's tpl and sys, so neither call left a copy behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 2);
}

}  // namespace
}  // namespace vp::state_tests
