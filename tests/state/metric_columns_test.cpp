/*
 * Exercises what happens when a user picks a metric whose columns are missing from the table.
 * Given one of the metric's requirement options, the code under test finds the types the sheet's
 * template lacks, creates or restores a column for each from the field registry, and reports each
 * one through a notice. Other metrics that become available as a side effect are hidden for that
 * sheet, and a system template is copied before it is changed. MetricColumnsQueue runs overlapping
 * choices one after another. The tests compare template columns, hidden metrics and notices after
 * each run.
 */
#include "state/providers/metric_columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_prefs.h"
#include "support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using M = MetricId;

// Everything works on the fixture's sheet s1 and its template tpl unless a test moves the sheet to
// another template.
class MetricColumnsTest : public StateDbTest {
 protected:
  // Collects the messages in the order they were sent, so it also records the order in which
  // columns were added.
  std::vector<std::string> notices;
  state::NoticeSink sink() {
    return [this](const std::string& text) { notices.push_back(text); };
  }
  // optionIndex picks one of the metric's alternative sets of required types; at() throws if there
  // is no such option, so a wrong index fails the test instead of reading past the end.
  void add(M metric, size_t optionIndex) {
    state::addColumnsForMetric(c(), metric, metricRequirementOptions(metric).at(optionIndex), sink());
  }
  std::vector<db::TemplateColumn> live(const std::string& templateId = "tpl") {
    return db->templateDao().getColumnsForTemplate(templateId);
  }
  std::set<M> hidden(const std::string& sheet = "s1") { return c().read(state::hiddenMetricsProvider(sheet)); }
};

// Of the three types needed, Result and Net R are there at sort orders 0 and 1, so only Session is
// created, at 2, with its name, type, width and options filled in.
TEST_F(MetricColumnsTest, SessionForRSessionAddsOneColumnAndHidesWrSession) {
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  addColumn("nr", "NET_RISK_RESULT", "number", 1);
  add(M::rSession, 0);  // Session + Result + Net R
  const auto cols = live();
  ASSERT_EQ(cols.size(), 3u);
  const auto& session = cols.back();
  EXPECT_EQ(session.semanticType, "SESSION");
  EXPECT_EQ(session.displayName, "Session");
  EXPECT_EQ(session.dataType, "dropdown");
  EXPECT_EQ(session.sortOrder, 2);
  EXPECT_EQ(session.width, 120);
  EXPECT_TRUE(session.isVisible);
  EXPECT_EQ(session.dropdownOptions, (Json{"London", "NY AM", "NY PM", "Asian", "Chicago"}));
  // The new Session column together with the existing Result also makes wrSession possible. It
  // wasn't asked for, so it is hidden, while the chosen rSession stays visible.
  EXPECT_EQ(hidden(), std::set<M>{M::wrSession});
  // Hidden metrics are stored by name under a key that ends in the sheet's id, so each sheet has
  // its own list.
  EXPECT_EQ(prefs->getStringList("metrics_hidden_s1"), std::vector<std::string>{"wrSession"});
  EXPECT_EQ(notices, std::vector<std::string>{"Added \"Session\" column"});
}

TEST_F(MetricColumnsTest, OnlyTickerThenNetRForTotalRHidesTheNineItFeeds) {
  addColumn("tick", "TICKER", "text", 0);
  add(M::totalR, 0);  // Net R
  // One Net R column is enough for all of these, and none was possible with a ticker alone. The
  // chosen totalR is missing from the set because it must be shown.
  EXPECT_EQ(hidden(), (std::set<M>{M::oneToOneRate, M::rslt1k1, M::profitFactor, M::expectancy, M::avgWin,
                                   M::maxDrawdown, M::sharpe, M::payoffRatio, M::sqn}));
  EXPECT_EQ(notices, std::vector<std::string>{"Added \"Net R\" column"});
}

TEST_F(MetricColumnsTest, ASystemTemplateIsCopiedBeforeTheFirstColumn) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 0, 0)");
  // The sheet now uses the system template, which is what triggers the copy.
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  addColumn("s_tick", "TICKER", "text", 0, "sys");
  add(M::wrTrades, 0);  // Result
  // The copy gets a new id, so the test reads it from the sheet, which must have been pointed at
  // the copy.
  const auto copy = conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'").value();
  EXPECT_NE(copy, "sys");
  // The system template still has its one ticker column; the copy has that ticker plus the new
  // Result, hence two.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), 1);
  const auto cols = live(copy);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols.back().semanticType, "TRADE_RESULT");
  EXPECT_EQ(notices, (std::vector<std::string>{"Created custom copy of template", "Added \"Result\" column"}));
}

TEST_F(MetricColumnsTest, WithoutASheetASystemTemplateIsNeverWritten) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, is_default, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 1, 0, 0)");
  // Leaves sys as the only default template, so with no sheet left it is the one that could be
  // picked as current.
  conn().run("UPDATE table_templates SET is_default = 0 WHERE id <> 'sys'");
  conn().run("DELETE FROM sheets");
  // The template was changed by plain SQL, so the provider is told to work it out again before the
  // metric is added.
  c().invalidate(state::currentTemplateProvider);
  add(M::wrTrades, 0);
  // Counts over all templates, so a column written to the wrong template would show up too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 0);
  EXPECT_TRUE(notices.empty());
}

TEST_F(MetricColumnsTest, ADeletedColumnIsRestoredNotDuplicated) {
  addColumn("tick", "TICKER", "text", 0);
  addColumn("sess", "SESSION", "dropdown", 1);
  addColumn("note", "", "text", 2);
  // The row is marked deleted but keeps the user's name, width and options. Each differs from the
  // registry's values, so a column rebuilt from the registry would be noticed.
  conn().run("UPDATE template_columns SET display_name = 'My Sessions', width = 177, is_visible = 0, "
             "dropdown_options = '[\"Tokyo\"]', deleted_at = 5 WHERE id = 'sess'");
  add(M::wrSession, 0);  // Session + Result
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'SESSION'"), 1);
  const auto cols = live();
  ASSERT_EQ(cols.size(), 4u);
  // The two live columns come first, then the restored one. It doesn't return to its old place 1:
  // the highest live sort order is 2, so Session gets 3 and Result 4.
  const auto& restored = cols[2];
  EXPECT_EQ(restored.id, "sess");
  EXPECT_EQ(restored.displayName, "My Sessions");
  EXPECT_EQ(restored.width, 177);
  EXPECT_EQ(restored.dropdownOptions, Json::array({"Tokyo"}));
  // Visibility isn't kept like the other settings: the column was hidden when deleted but has to
  // be seen once it is asked for again.
  EXPECT_TRUE(restored.isVisible);
  EXPECT_EQ(restored.sortOrder, 3);
  EXPECT_EQ(cols[3].semanticType, "TRADE_RESULT");
  EXPECT_EQ(cols[3].sortOrder, 4);
  EXPECT_EQ(notices, (std::vector<std::string>{"Added \"Session\" column", "Added \"Result\" column"}));
}

// In the last case Net PnL is already at sort order 0, so only Total Fee is added, at 1. In the
// second case both types exist, so there is neither a column nor a notice.
TEST_F(MetricColumnsTest, RegistryCasesAndColumnsAlreadyThere) {
  struct Case {
    const char* name;
    M metric;
    size_t option;
    std::vector<std::string> existing;  // semantic types of the live columns
    std::vector<std::string> added;     // display names of the new columns, in order
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"RIGHT_LEVEL shows its code but is named", M::wrRightLevel, 0, {"TRADE_RESULT"}, {"Right Level"},
       {"Added \"Right Level\" column"}},
      {"a block whose columns exist adds nothing", M::wrStyle, 0, {"STYLE", "TRADE_RESULT"}, {}, {}},
      {"an empty template starts at sort order 0", M::avgMaeR, 0, {}, {"Raw MAE R"}, {"Added \"Raw MAE R\" column"}},
      {"one of two present: only the other", M::feeDrag, 0, {"PNL_NET"}, {"Total Fee"}, {"Added \"Total Fee\" column"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    conn().run("DELETE FROM template_columns");
    notices.clear();
    // Existing columns take sort orders 0 to n-1, so whatever follows index n-1 in the result is
    // new, and its sort order must equal its index.
    for (size_t i = 0; i < k.existing.size(); ++i)
      addColumn("e" + std::to_string(i), k.existing[i], "text", int64_t(i));
    add(k.metric, k.option);
    const auto cols = live();
    std::vector<std::string> added;
    for (size_t i = k.existing.size(); i < cols.size(); ++i) {
      added.push_back(cols[i].displayName);
      EXPECT_EQ(cols[i].sortOrder, int64_t(i));
    }
    EXPECT_EQ(added, k.added);
    EXPECT_EQ(notices, k.notices);
  }
}

// Session has no registry row to build from and is skipped without a notice. Result has a row, but
// its options are an object instead of a list, so the column is made with no options at all.
TEST_F(MetricColumnsTest, AMissingRegistryRowOrBadOptionsDoNotStopTheOtherTypes) {
  conn().run("DELETE FROM field_registry WHERE semantic_type = 'SESSION'");
  conn().run("UPDATE field_registry SET default_dropdown_options = '{\"not\": \"a list\"}' "
             "WHERE semantic_type = 'TRADE_RESULT'");
  add(M::wrSession, 0);  // Session + Result
  const auto cols = live();
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].semanticType, "TRADE_RESULT");
  EXPECT_FALSE(cols[0].dropdownOptions);
  EXPECT_EQ(notices, std::vector<std::string>{"Added \"Result\" column"});
}

// Types are handled in the order Session, Result, Net R, and the trigger aborts only the third
// insert. Each column is its own step, so the first two stay, along with their notices.
TEST_F(MetricColumnsTest, AFailingWriteEndsTheRunKeepingTheStepsDone) {
  conn().run("CREATE TRIGGER refuse_net_r BEFORE INSERT ON template_columns "
             "WHEN NEW.semantic_type = 'NET_RISK_RESULT' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  add(M::rSession, 0);  // Session + Result + Net R
  std::vector<std::string> types;
  for (const auto& col : live()) types.push_back(col.semanticType.value_or(""));
  EXPECT_EQ(types, (std::vector<std::string>{"SESSION", "TRADE_RESULT"}));
  // Nothing of the failed step is left behind, its outbox entry included.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 2);
  EXPECT_EQ(notices, (std::vector<std::string>{"Added \"Session\" column", "Added \"Result\" column"}));
}

TEST_F(MetricColumnsTest, ChoicesMadeWhileOneRunsWaitTheirTurn) {
  state::MetricColumnsQueue queue(c());
  bool nested = false;
  // The notice callback runs inside the first choice, which makes it the place to enqueue a second
  // one while the first is still in progress.
  queue.enqueue(M::wrTrades, metricRequirementOptions(M::wrTrades)[0], [&](const std::string& text) {
    notices.push_back(text);
    // Stops further notices of the first run from enqueueing the second choice again.
    if (nested) return;
    nested = true;
    // A second, overlapping choice: it must not add Result again.
    queue.enqueue(M::wrLong, metricRequirementOptions(M::wrLong)[0], sink());
    // The inner enqueue has returned and there is still only one notice, so the second choice was
    // put off and not run on the spot.
    EXPECT_EQ(notices.size(), 1u);
  });
  // Both choices are finished when the outer enqueue returns. By its turn wrLong finds Result
  // present and adds only Direction; had it looked for missing columns earlier, Result could have
  // been added twice.
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'TRADE_RESULT'"), 1);
  EXPECT_EQ(notices, (std::vector<std::string>{"Added \"Result\" column", "Added \"Direction\" column"}));
}

// The columns the add menus can bring, as the seeded registry makes them.
TEST_F(MetricColumnsTest, EveryAddableTypeHasItsRegistryColumn) {
  struct Case {
    const char* type;
    const char* name;
    const char* dataType;
    std::vector<std::string> options;
    bool required;
  };
  const Case cases[] = {
      {"SCENARIO_RESULT", "Scenario", "dropdown", {"Win", "Loss", "BE"}, false},
      {"TRADE_RESULT", "Result", "dropdown", {"Win", "Loss", "Break-even"}, true},
      {"ONE_TO_ONE", "1:1R", "boolean", {}, false},
      {"NET_RISK_RESULT", "Net R", "number", {}, true},
      {"PNL_NET", "Net PnL", "number", {}, true},
      {"RISK_DOLLARS", "Risk $", "number", {}, true},
      {"DIRECTION", "Direction", "dropdown", {"Long", "Short"}, true},
      {"FOLLOWED_PLAN", "Followed Plan", "boolean", {}, false},
      // The registry's seed lists ten preset mistakes; the column takes them.
      {"MISTAKE_TAGS", "Mistakes", "multiselect",
       {"Early Entry", "Late Entry", "Moved Stop", "No Stop", "Overtraded", "Revenge Trade", "FOMO", "Ignored Rules",
        "Wrong Size", "Poor R:R"},
       false},
      {"MAX_R", "Raw MFE R", "number", {}, false},
      {"PLANNED_RR", "Planned R:R", "number", {}, false},
      {"MAE_R", "Raw MAE R", "number", {}, false},
      {"TOTAL_FEE", "Total Fee", "number", {}, true},
      {"HIGHER_TF_BIAS", "Higher TF Bias", "dropdown", {"Bullish", "Bearish", "Neutral", "Mixed"}, false},
      {"SESSION", "Session", "dropdown", {"London", "NY AM", "NY PM", "Asian", "Chicago"}, false},
      {"ENTRY_QUALITY", "Entry Quality (1-4)", "dropdown", {"1", "2", "3", "4"}, false},
      {"STYLE", "Style", "dropdown", {"Breakout", "Pullback", "Reversal", "Range", "Momentum"}, false},
      {"SETUP", "Setup", "dropdown", {}, true},
      {"EMOTION_BEFORE", "Emotion Before", "dropdown",
       {"Calm", "Confident", "Anxious", "Fearful", "Greedy", "Neutral", "Excited", "Frustrated"}, false},
      {"RIGHT_LEVEL", "Right Level", "boolean", {}, false},
      {"RIGHT_BIAS", "Right Bias", "boolean", {}, false},
      {"RIGHT_SETUP", "Right Execution", "boolean", {}, false},
  };
  // Gathers the types of all options of all metrics; the set removes the many repeats.
  std::set<std::string> offered;
  // Walks the enum by number, which relies on the metric ids running from 0 to kMetricIdCount - 1
  // without gaps.
  for (int i = 0; i < kMetricIdCount; ++i)
    for (const auto& option : metricRequirementOptions(static_cast<M>(i))) offered.insert(option.begin(), option.end());
  // Equal sizes plus the membership check in the loop make the two lists match exactly. A type
  // newly offered by a metric fails here until it gets a case.
  EXPECT_EQ(offered.size(), std::size(cases));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    EXPECT_TRUE(offered.count(k.type));
    const auto row = db->fieldRegistryDao().getBySemanticType(k.type);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->defaultDisplayName, k.name);
    EXPECT_EQ(row->dataType, k.dataType);
    // A type without preset options must give an empty list, as for the number and boolean rows.
    EXPECT_EQ(db::defaultDropdownOptionsOf(*row), k.options);
    EXPECT_EQ(row->isRequiredForStats, k.required);
  }
}

}  // namespace
}  // namespace vp::state_tests
