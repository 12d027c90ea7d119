// What the mentor's views read of a mentee's snapshot: the lists and groupings without what
// the mentee deleted or the mentor hid, the fills, and the statistics after the mentor's
// filters, over one fixture snapshot of thirty trades.
#include "state/providers/mentee_snapshot_provider.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "state/providers/hidden_trades_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Entry day `i` days after 2024-03-01 (a Friday), months of 28 days to keep it simple.
std::string menteeViewsEntry(int i) {
  char buf[32];
  // Days wrap at 28: i = 0 gives 2024-03-01, 27 gives 2024-03-28, 28 gives 2024-04-01 and 49 gives
  // 2024-04-22. March 29 to 31 never occur, so the weekend of March 30 adds nothing to the weekend
  // count checked below.
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT10:00:00Z", 3 + i / 28, 1 + i % 28);
  return buf;
}

// A null semantic or sort order leaves its key out of the column instead of storing a null. cPnl
// is built that way, without a sort_order, and is expected ahead of the columns that have one.
Json menteeViewsColumn(const char* id, const char* type, const char* semantic, Json sortOrder) {
  Json c = {{"id", id}, {"template_id", "tpl1"}, {"display_name", id}, {"data_type", type}};
  if (semantic) c["semantic_type"] = semantic;
  if (!sortOrder.is_null()) c["sort_order"] = sortOrder;
  return c;
}

// Trades t0..t(n-1) on s1, stored newest first; a few trades beside them that no list of
// s1 may show.
Json menteeViewsSnapshot(int n = 30) {
  Json trades = Json::array();
  for (int i = n - 1; i >= 0; --i) {
    // The remainders of i fix how many trades a filter keeps. Of thirty, ten are Long, ten Short
    // and ten blank; even ones hold their tags as JSON text, odd ones as comma text; cPnl climbs
    // by 10 from -100 for t0 to 190 for t29.
    Json data = {{"cEntry", menteeViewsEntry(i)},
                 {"cDir", i % 3 == 0 ? "Long" : i % 3 == 1 ? "Short" : ""},
                 {"cTags", i % 2 == 0 ? R"(["A","B"])" : "A, C"},
                 {"cPnl", i * 10 - 100}};
    if (i % 4 == 0) data["cAsset"] = "EUR";
    if (i % 4 == 1) data["cAsset"] = "USD";
    // Must follow the EUR line, since 0 % 4 is 0 and t0 would otherwise end up as EUR. CHF then
    // occurs in this one cell only, so finding it among the currencies would mean the cell had
    // beaten the statistics row.
    if (i == 0) data["cAsset"] = "CHF";  // its statistics row says otherwise
    // True is stored as a JSON boolean and false as text, and three trades in five have no cWin at
    // all. Thirty trades thus give 6 true, 6 "false" and 18 empty.
    if (i % 5 == 0) data["cWin"] = true;
    if (i % 5 == 1) data["cWin"] = "false";
    trades.push_back({{"id", "t" + std::to_string(i)}, {"user_id", "m1"}, {"sheet_id", "s1"}, {"data", data}});
  }
  // Each of these four tests one reason for not being in s1's list: deleted, hidden by the mentor,
  // no sheet, and another sheet. They stand after the numbered trades, so t(n-1) stays the first
  // row.
  trades.push_back({{"id", "tDel"}, {"sheet_id", "s1"}, {"deleted_at", "2024-03-02T00:00:00Z"}, {"data", Json::object()}});
  trades.push_back({{"id", "tHidden"}, {"sheet_id", "s1"}, {"data", {{"cPnl", 1}}}});
  trades.push_back({{"id", "tNoSheet"}, {"data", Json::object()}});
  trades.push_back({{"id", "tHs"}, {"sheet_id", "sHidden"}, {"data", Json::object()}});
  // Rows with a missing link or an unreadable value are part of the fixture: a sheet without a
  // template, a column without a template_id, an image without a setup, an entry without a study,
  // a statistics row for a trade that does not exist. The fills of t1 are stored later one first,
  // so their order in the views has to come from sorting.
  return Json{
      {"sheets", Json::array({{{"id", "s1"}, {"template_id", "tpl1"}},
                              {{"id", "s2"}, {"template_id", "tpl2"}, {"deleted_at", "2024-01-01T00:00:00Z"}},
                              {{"id", "sHidden"}, {"template_id", "tpl1"}},
                              {{"id", "sNoTpl"}}})},
      {"trades", trades},
      {"template_columns",
       Json::array({menteeViewsColumn("cTags", "multiselect", nullptr, 5),
                    menteeViewsColumn("cEntry", "datetime", "ENTRY_DATETIME", 2),
                    menteeViewsColumn("cAsset", "text", "ASSET", 3.0),
                    menteeViewsColumn("cPnl", "number", "PNL_NET", nullptr),
                    menteeViewsColumn("cWin", "boolean", nullptr, 4),
                    menteeViewsColumn("cDir", "dropdown", "DIRECTION", 1),
                    [] {
                      // A deleted column with a semantic type of its own: if it were kept, SETUP
                      // would turn up in the semantic set and a filter on cGone would start to
                      // drop trades.
                      Json gone = menteeViewsColumn("cGone", "dropdown", "SETUP", 6);
                      gone["deleted_at"] = "2024-01-01T00:00:00Z";
                      return gone;
                    }(),
                    {{"id", "loose"}, {"sort_order", 1}},
                    {{"id", "x"}, {"template_id", "tpl2"}}})},
      {"trade_stats_data", Json::array({{{"trade_id", "t0"}, {"entry_at", menteeViewsEntry(0)}, {"asset", "JPY"},
                                         {"pnl_net", 999}},
                                        {{"trade_id", "nobody"}, {"asset", "XXX"}}})},
      {"trade_fills",
       Json::array({
           {{"id", "f2"}, {"trade_id", "t1"}, {"user_id", "m1"}, {"fill_time", "2024-03-02T11:00:00Z"}, {"side", "SELL"},
            {"price", 101}, {"quantity", 1}, {"commission", 1.5}, {"source", "manual"},
            {"created_at", "2024-03-02T11:00:00Z"}, {"updated_at", "2024-03-02T11:00:00Z"}},
           {{"id", "f1"}, {"trade_id", "t1"}, {"user_id", "m1"}, {"fill_time", "2024-03-02T10:00:00+00:00"},
            {"side", "BUY"}, {"price", 100.25}, {"quantity", 2}, {"source", "manual"},
            {"created_at", "2024-03-02T10:00:00Z"}, {"updated_at", "2024-03-02T10:00:00Z"},
            {"verified_at", "not a time"}},
           {{"id", "fBad"}, {"trade_id", "t1"}, {"user_id", "m1"}, {"fill_time", "nope"}, {"side", "BUY"},
            {"price", 1}, {"quantity", 1}, {"source", "manual"}, {"created_at", "2024-03-02T10:00:00Z"},
            {"updated_at", "2024-03-02T10:00:00Z"}},
           {{"id", "fNoSide"}, {"trade_id", "t1"}, {"user_id", "m1"}, {"fill_time", "2024-03-02T10:00:00Z"},
            {"price", 1}, {"quantity", 1}, {"source", "manual"}, {"created_at", "2024-03-02T10:00:00Z"},
            {"updated_at", "2024-03-02T10:00:00Z"}},
           {{"id", "f3"}, {"trade_id", "t2"}, {"user_id", "m1"}, {"fill_time", "2024-03-03T10:00:00Z"}, {"side", "BUY"},
            {"price", 5}, {"quantity", 1}, {"source", "broker"}, {"created_at", "2024-03-03T10:00:00Z"},
            {"updated_at", "2024-03-03T10:00:00Z"}},
       })},
      {"trade_images", Json::array({{{"trade_id", "t1"}, {"storage_path", "users/m1/t1.png"}}})},
      {"setups", Json::array({{{"id", "su1"}}, {{"id", "su2"}, {"deleted_at", "2024-01-01T00:00:00Z"}}, {{"id", "suH"}}})},
      {"setup_images", Json::array({{{"setup_id", "su1"}, {"storage_path", "a"}},
                                    {{"setup_id", "su1"}, {"storage_path", "b"}},
                                    {{"storage_path", "loose"}}})},
      {"research_studies", Json::array({{{"id", "st1"}}, {{"id", "st2"}, {"deleted_at", "2024-01-01T00:00:00Z"}}})},
      {"research_entries", Json::array({{{"id", "e1"}, {"study_id", "st1"}}, {{"id", "e2"}, {"study_id", "st1"}},
                                        {{"id", "e3"}}})},
      {"profile", {{"display_name", "Mia"}}},
  };
}

std::string menteeViewsIds(const JsonMapList& rows, const char* key = "id") {
  std::string out;
  // A row without the key shows as "?", so it still takes a place in the text and spoils the
  // comparison. The order of the rows counts too.
  for (const Json& r : rows) out += (out.empty() ? "" : " ") + r.value(key, std::string("?"));
  return out;
}

// Puts one snapshot into a container as the data of connection c1 and reads the views back through
// the providers of mentee m1. A test changes what it sees in two ways: by setting a notifier in
// the same container, or by calling make again, which starts over with default view state.
class MenteeSnapshotViews : public ::testing::Test {
 protected:
  // Ids of sheets, trades and setups share this one set. The override copies it when its provider
  // is created, so a test that changes the set calls make afterwards.
  std::shared_ptr<std::set<std::string>> hidden = std::make_shared<std::set<std::string>>(
      std::set<std::string>{"sHidden", "tHidden", "suH"});
  // Replaced by each make, which ends the life of references read from the container before it.
  std::unique_ptr<ProviderContainer> c;

  void SetUp() override { make(menteeViewsSnapshot()); }

  // Mentee m1 on connection c1, m3 on c3 (never pulled), m2 with no connection.
  void make(Json snapshot) {
    // The lambda below holds this copy of the pointer, so it shares the set with the fixture
    // without capturing the fixture itself.
    auto h = hidden;
    c = std::make_unique<ProviderContainer>(std::vector<Override>{
        supabaseClientProvider.overrideWithValue(nullptr),
        selectedConnectionIdProvider.overrideWith([](Ref&, const std::string& mentee) {
          std::optional<std::string> id;
          // The connection id is the mentee's number behind a "c", so "m1" gives "c1". For m2 the
          // optional stays empty, which stands for a mentee without a connection.
          if (mentee != "m2") id = "c" + mentee.substr(1);
          return std::make_shared<ValueNotifier<std::optional<std::string>>>(id);
        }),
        mentorHiddenItemsProvider.overrideWith(
            [h](Ref&, const std::string&) { return StreamNotifier<std::set<std::string>>::single(*h); }),
    });
    // Only c1 gets data. Through the connection override that is m1's snapshot, while m3's
    // connection c3 exists but holds nothing.
    c->notifier(menteeDataProvider("c1")).set(mentoring::normalizeMenteeSnapshot(std::move(snapshot)));
  }
  // The reference leads into the list the provider handed out at this moment. The tests call this
  // again after each change instead of keeping the result.
  const TradeStatsList& stats() { return *c->read(menteeDomainTradeStatsProvider("m1")); }
  std::string statIds() {
    std::string out;
    for (const auto& t : stats()) out += (out.empty() ? "" : " ") + t.tradeId.str();
    return out;
  }
  // Replaces the whole filter state, so nothing of an earlier filter carries over to the next one.
  void filter(mentoring::MentorFilterState state) { c->notifier(mentorFilterStateProvider("m1")).set(std::move(state)); }
};

TEST_F(MenteeSnapshotViews, ListsLeaveOutDeletedAndHiddenRows) {
  // s2 stays in spite of its deleted_at, and sHidden is gone because its id is in the hidden set.
  EXPECT_EQ(menteeViewsIds(c->read(menteeSheetsProvider("m1"))), "s1 s2 sNoTpl");
  const auto& bySheet = c->read(menteeTradesBySheetProvider("m1"));
  // Asserted first because at() throws on a missing key.
  ASSERT_EQ(bySheet.count("s1"), 1u);
  // 30 are t0 to t29; tDel is left out as deleted and tHidden as hidden.
  EXPECT_EQ(bySheet.at("s1").size(), 30u);
  EXPECT_EQ(bySheet.at("s1").front()["id"], "t29");  // snapshot order
  EXPECT_EQ(menteeViewsIds(bySheet.at(kUnassignedSheetKey)), "tNoSheet");
  EXPECT_EQ(menteeViewsIds(bySheet.at("sHidden")), "tHs");  // a hidden sheet's trades stay
  // su2 is missing because it is deleted, suH because it is hidden.
  EXPECT_EQ(menteeViewsIds(c->read(menteeSetupsProvider("m1"))), "su1");
  EXPECT_EQ(menteeViewsIds(c->read(menteeStudiesProvider("m1"))), "st1");
  EXPECT_EQ(menteeViewsIds(c->read(menteeSetupImagesProvider("m1")).at("su1"), "storage_path"), "a b");
  // The image without a setup_id makes no group of its own, so su1 is the only key.
  EXPECT_EQ(c->read(menteeSetupImagesProvider("m1")).size(), 1u);
  EXPECT_EQ(menteeViewsIds(c->read(menteeStudyEntriesProvider("m1")).at("st1")), "e1 e2");
  EXPECT_EQ(c->read(menteeTradeImagesProvider("m1")).size(), 1u);
  // The row for "nobody" names a trade the snapshot does not have and is left out.
  EXPECT_EQ(menteeViewsIds(c->read(menteeTradeStatsProvider("m1")), "trade_id"), "t0");

  const auto& columns = c->read(menteeTemplateColumnsProvider("m1"));
  // Sorted by sort_order across integer and floating values: cPnl has none and comes first, then
  // 1, 2, 3.0, 4 and 5. The deleted cGone is not listed.
  EXPECT_EQ(menteeViewsIds(columns.at("tpl1")), "cPnl cDir cEntry cAsset cWin cTags");
  EXPECT_EQ(columns.count(""), 0u);
  // No sheet has been selected here, so these are the types of s1's template. cTags and cWin carry
  // none, and SETUP went with its deleted column.
  EXPECT_EQ(c->read(menteeSemanticColumnsProvider("m1")),
            (std::set<std::string>{"ASSET", "DIRECTION", "ENTRY_DATETIME", "PNL_NET"}));
  // A sheet without a template has no columns to take semantic types from.
  c->notifier(menteeSelectedSheetIdProvider("m1")).set("sNoTpl");
  EXPECT_TRUE(c->read(menteeSemanticColumnsProvider("m1")).empty());
}

TEST_F(MenteeSnapshotViews, FillsAreTypedAndSortedByTime) {
  const auto& fills = c->read(menteeFillsByTradeIdProvider("m1"));
  ASSERT_EQ(fills.count("t1"), 1u);
  const auto& t1 = fills.at("t1");
  // Four fills name t1 and two remain: fBad has an unreadable fill_time and fNoSide has no side.
  ASSERT_EQ(t1.size(), 2u);
  EXPECT_EQ(t1[0].id, "f1");
  EXPECT_EQ(t1[0].fillTime, 1709373600);  // 2024-03-02T10:00:00Z
  EXPECT_EQ(t1[0].price, 100.25);
  // f1 has no commission, which reads as zero and not as a reason to drop the fill.
  EXPECT_EQ(t1[0].commission, 0.0);
  // An unreadable verified_at costs only that value, whereas an unreadable fill_time costs the
  // whole fill.
  EXPECT_FALSE(t1[0].verifiedAt);
  EXPECT_EQ(t1[1].id, "f2");
  EXPECT_EQ(t1[1].commission, 1.5);
  EXPECT_EQ(fills.at("t2").size(), 1u);
}

TEST_F(MenteeSnapshotViews, WithoutAConnectionOrASnapshotEverythingIsEmpty) {
  // Two different ways to have no data: m2 has no connection id, m3 has one whose snapshot was
  // never set.
  for (const char* mentee : {"m2", "m3"}) {
    EXPECT_TRUE(c->read(menteeSheetsProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeTradesBySheetProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeTemplateColumnsProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeSemanticColumnsProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeFillsByTradeIdProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeSetupsProvider(mentee)).empty()) << mentee;
    EXPECT_TRUE(c->read(menteeStudyEntriesProvider(mentee)).empty()) << mentee;
    // The provider hands out a pointer, and it has to lead to an empty list here, not be null.
    EXPECT_TRUE(c->read(menteeDomainTradeStatsProvider(mentee))->empty()) << mentee;
    EXPECT_TRUE(c->read(menteeAvailableCurrenciesProvider(mentee)).empty()) << mentee;
  }
}

TEST_F(MenteeSnapshotViews, StatisticsFollowTheFiltersOldestFirst) {
  ASSERT_EQ(stats().size(), 30u);
  // The snapshot stores t29 first, so this order comes from sorting by entry time.
  EXPECT_EQ(stats().front().tradeId, "t0");
  EXPECT_EQ(stats().back().tradeId, "t29");
  EXPECT_EQ(stats().front().pnlNet, 999);  // the statistics row wins over the cells
  // JPY comes from t0's statistics row in place of the cell's CHF, and XXX is absent because its
  // row belongs to no trade. The result is sorted and free of repeats.
  EXPECT_EQ(c->read(menteeAvailableCurrenciesProvider("m1")), (std::vector<std::string>{"EUR", "JPY", "USD"}));

  struct Case {
    const char* name;
    mentoring::MentorFilterState state;
    size_t count;
  };
  // Filters compare the cells, not the statistics row. "10," keeps cPnl from 10 up, t11 to t29,
  // which is 19; t0 with its recorded 999 would make it 20. ",10" keeps t0 to t11, which is 12, so
  // both bounds are inclusive. "10" without a comma sets no bound. In "Long, Short" the second
  // option keeps its leading blank and matches nothing, leaving the 10 Long trades.
  const Case cases[] = {
      {"dropdown, both options", {{"cDir", "Long,Short"}}, 20},
      {"dropdown, a blank after the comma", {{"cDir", "Long, Short"}}, 10},
      {"multi-select JSON text", {{"cTags", "B"}}, 15},
      {"multi-select comma text", {{"cTags", "C"}}, 15},
      {"number from", {{"cPnl", "10,"}}, 19},
      {"number up to", {{"cPnl", ",10"}}, 12},
      {"number alone", {{"cPnl", "10"}}, 30},
      {"boolean false keeps empty cells", {{"cWin", "false"}}, 24},
      {"boolean true", {{"cWin", "true"}}, 6},
      {"date range, two fields", {{"cEntry", "2024-03-05,2024-03-09"}}, 5},
      {"date range, five fields", {{"cEntry", "2024-03-05||2024-03-09||"}}, 5},
      {"weekends only", {{"cEntry", "||||6,7"}}, 8},
      {"an empty date editor", {{"cEntry", "||||"}}, 30},
      {"a column that is gone", {{"cGone", "Breakout"}}, 30},
      {"text contains", {{"cAsset", "us"}}, 8},
  };
  // The dates March 5 to 9 are t4 to t8, both ends included. Days 6 and 7 are Saturday and Sunday:
  // March 2, 3, 9, 10, 16, 17, 23 and 24 give 8, as t28 and t29 fall on a Monday and a Tuesday.
  // For cWin "false", 30 less the 6 true ones is 24.
  for (const auto& k : cases) {
    filter(k.state);
    EXPECT_EQ(stats().size(), k.count) << k.name;
  }
}

TEST_F(MenteeSnapshotViews, HiddenTradesLeaveTheStatisticsOnly) {
  // These ids are a separate set from the hidden items of the fixture. They take trades out of the
  // statistics, while the sheet's list keeps all 30.
  c->notifier(mentorHiddenTradeIdsProvider("m1")).set({"t5", "t6"});
  EXPECT_EQ(stats().size(), 28u);
  EXPECT_EQ(c->read(menteeTradesBySheetProvider("m1")).at("s1").size(), 30u);
}

TEST_F(MenteeSnapshotViews, LastNKeepsTheLatestTrades) {
  // Fifty trades, so that a limit of 20 cuts and one of 60 does not.
  make(menteeViewsSnapshot(50));
  filter({{mentoring::kLastNTradesKey, "20"}});
  ASSERT_EQ(stats().size(), 20u);
  // The cut is made at the old end and the result still runs oldest first: of t0 to t49 the last
  // 20 are t30 to t49.
  EXPECT_EQ(stats().front().tradeId, "t30");
  EXPECT_EQ(stats().back().tradeId, "t49");
  // Zero, negative, non-numeric and empty text set no limit, and 60 is more than there is, so all
  // five keep the 50 trades.
  for (const char* text : {"0", "-3", "x", "", "60"}) {
    filter({{mentoring::kLastNTradesKey, text}});
    EXPECT_EQ(stats().size(), 50u) << text;
  }
}

TEST_F(MenteeSnapshotViews, NoSheetOrNoTemplateGivesNoStatistics) {
  c->notifier(menteeSelectedSheetIdProvider("m1")).set("sNoTpl");
  EXPECT_TRUE(stats().empty());
  c->notifier(menteeSelectedSheetIdProvider("m1")).set("s1");
  EXPECT_EQ(stats().size(), 30u);
  // Here s1 is named by a trade but has no sheet row, so there is no sheet to compute for.
  make(Json{{"trades", Json::array({{{"id", "t"}, {"sheet_id", "s1"}}})}});
  EXPECT_TRUE(stats().empty());
}

TEST_F(MenteeSnapshotViews, RecordsMadeOncePerSnapshotGiveWhatAFreshComputationGives) {
  hidden->clear();  // nothing hidden: the families hand on the snapshot's own lists
  make(menteeViewsSnapshot(50));
  const auto views = menteeSnapshotViews(c->read(menteeDataProvider("c1")));
  ASSERT_TRUE(views);
  // Compares the pointers: with no filter and nothing hidden, the provider returns the very list
  // made with the views, not an equal copy.
  EXPECT_EQ(c->read(menteeDomainTradeStatsProvider("m1")), views->statsBySheet.at("s1").sorted);
  EXPECT_TRUE(c->read(menteeTradesBySheetProvider("m1")).at("s1").sharesRowsWith(views->tradesBySheet.at("s1")));

  // Puts id, net PnL and order into one text, with "-" for a missing PnL, so two lists match only
  // if they hold the same trades in the same order.
  const auto described = [](const TradeStatsList& list) {
    std::string out;
    for (const auto& t : list) out += t.tradeId.str() + ":" + (t.pnlNet ? std::to_string(*t.pnlNet) : "-") + " ";
    return out;
  };
  // The slow way to the same answer: it reads the current inputs at each call and computes the
  // statistics from the rows. The provider may reuse the records made with the views, and must not
  // differ from this for any case below.
  const auto fresh = [&] {
    return computeMenteeTradeStats({c->read(menteeSheetsProvider("m1")), c->read(menteeSelectedSheetIdProvider("m1")),
                                    c->read(menteeTemplateColumnsProvider("m1")),
                                    c->read(menteeTradesBySheetProvider("m1")), c->read(menteeTradeStatsProvider("m1")),
                                    c->read(mentorFilterStateProvider("m1")),
                                    c->read(mentorHiddenTradeIdsProvider("m1"))});
  };
  const std::string lastN = mentoring::kLastNTradesKey;
  // An empty sheet means no selection, for which the statistics use s1. The sheet sHidden can be
  // chosen here because the hidden set does not contain it in either round.
  struct Case {
    const char* name;
    mentoring::MentorFilterState state;
    std::set<std::string> hiddenTrades;
    std::optional<std::string> sheet;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"dropdown", {{"cDir", "Long,Short"}}, {}, {}},
      {"multi-select and number", {{"cTags", "B"}, {"cPnl", "10,"}}, {}, {}},
      {"dates and Last N", {{"cEntry", "2024-03-05||2024-04-09||"}, {lastN, "7"}}, {}, {}},
      {"Last N alone", {{lastN, "20"}}, {}, {}},
      {"Last N over all", {{lastN, "60"}}, {}, {}},
      {"a filter every trade passes", {{"cPnl", "10"}}, {}, {}},
      {"hidden trades", {}, {"t3", "t40"}, {}},
      {"hidden, filtered, Last N", {{"cWin", "false"}, {lastN, "5"}}, {"t49", "t48"}, {}},
      {"another sheet", {}, {}, "sHidden"},
      {"a sheet without a template", {}, {}, "sNoTpl"},
  };
  for (const auto& k : cases) {
    // All three inputs are set for each case, also when empty, so that no case inherits from the
    // one before.
    filter(k.state);
    c->notifier(mentorHiddenTradeIdsProvider("m1")).set(k.hiddenTrades);
    c->notifier(menteeSelectedSheetIdProvider("m1")).set(k.sheet);
    EXPECT_EQ(described(stats()), described(fresh())) << k.name;
  }
  filter({{"cDir", "Long,Short"}});
  c->notifier(menteeSelectedSheetIdProvider("m1")).set(std::nullopt);
  c->notifier(mentorHiddenTradeIdsProvider("m1")).set({});
  // Of t0 to t49, 17 are Long and 17 Short. tHidden is in s1's list now but has no cDir, so the
  // filter drops it.
  EXPECT_EQ(stats().size(), 34u);  // sanity: the cases above compared something

  // Trades the mentor hid leave the rest of the records made once in use.
  *hidden = {"t3", "t12", "t49", "tHidden"};
  // The new container picks up the changed set. t3 and t49 are also among the hidden trade ids of
  // some cases, so a trade hidden in both ways must not disturb the result.
  make(menteeViewsSnapshot(50));
  for (const auto& k : cases) {
    filter(k.state);
    c->notifier(mentorHiddenTradeIdsProvider("m1")).set(k.hiddenTrades);
    c->notifier(menteeSelectedSheetIdProvider("m1")).set(k.sheet);
    EXPECT_EQ(described(stats()), described(fresh())) << k.name << ", with hidden items";
  }
}

TEST_F(MenteeSnapshotViews, APatchedSnapshotGetsViewsOfItsOwn) {
  const auto before = c->read(menteeDataProvider("c1"));
  const auto views = menteeSnapshotViews(before);
  // Reads the statistics before the change, so the 29 further down can only come from a
  // recomputation.
  ASSERT_EQ(stats().size(), 30u);
  // The row has no cells and its deleted_at is no time; being present is enough to remove t5.
  EXPECT_TRUE(applyMenteeTradeChange(*c, "c1", {{"id", "t5"}, {"sheet_id", "s1"}, {"deleted_at", "x"}}));
  EXPECT_FALSE(applyMenteeTradeChange(*c, "c1", {{"id", "t5"}, {"sheet_id", "elsewhere"}}));
  EXPECT_NE(menteeSnapshotViews(c->read(menteeDataProvider("c1"))), views);
  EXPECT_EQ(c->read(menteeTradesBySheetProvider("m1")).at("s1").size(), 29u);
  EXPECT_EQ(stats().size(), 29u);
  // 31 is t0 to t29 and tHidden. The views know nothing of the mentor's hiding, which the
  // providers apply on top of them.
  EXPECT_EQ(views->tradesBySheet.at("s1").size(), 31u);  // the old snapshot's views are untouched
}

// Every list and record of the views, as text.
std::string menteeViewsDescribed(const vp::state::MenteeSnapshotViews& v) {
  std::string out;
  for (const auto& [sheet, trades] : v.tradesBySheet) out += sheet + "[" + menteeViewsIds(trades) + "] ";
  out += "stats[" + menteeViewsIds(v.statsRows, "trade_id") + "] images[" + menteeViewsIds(v.tradeImages, "trade_id") + "]";
  for (const auto& [sheet, base] : v.statsBySheet) {
    out += " " + sheet + ":";
    // tradeOfRecord runs parallel to sorted, one entry per record. Printing both exposes a patch
    // that keeps the records right but lets the two fall out of step.
    for (size_t r = 0; r < base.sorted->size(); ++r) {
      const auto& t = (*base.sorted)[r];
      out += " " + t.tradeId.str() + "/" + (t.pnlNet ? std::to_string(*t.pnlNet) : "-") + "@" +
             std::to_string(base.tradeOfRecord[r]);
    }
  }
  return out;
}

TEST_F(MenteeSnapshotViews, PatchedViewsAreTheViewsOfThePatchedSnapshot) {
  const auto before = c->read(menteeDataProvider("c1"));
  const auto views = menteeSnapshotViews(before);
  // Returns a copy, so the edits below leave the snapshot in "before" as it is.
  const auto trade = [&](const char* id) {
    for (const Json& t : before->list("trades"))
      if (t.value("id", "") == id) return t;
    return Json::object();
  };
  struct Case {
    const char* name;
    Json row;
  };
  // Day 40 is 2024-04-13, behind t29 on 2024-04-02, so the record of t7 has to move to the end and
  // not just change its value.
  Json cheaper = trade("t7");
  cheaper["data"]["cPnl"] = -500;
  cheaper["data"]["cEntry"] = menteeViewsEntry(40);  // now the latest
  // Touches two sheets at once: t8 leaves s1 and joins sHidden.
  Json moved = trade("t8");
  moved["sheet_id"] = "sHidden";
  Json added = trade("t9");
  added["id"] = "tNew";
  added["data"]["cEntry"] = "2024-02-01T10:00:00Z";  // now the oldest
  Json withRow = trade("t0");
  withRow["data"]["cPnl"] = 1;  // its statistics row still wins
  // Deletes the one trade with a matching statistics row, so the row has to leave the views
  // together with the trade.
  Json deleted = trade("t0");
  deleted["deleted_at"] = "2024-05-01T00:00:00Z";
  const Case cases[] = {
      {"cells changed", cheaper}, {"moved to another sheet", moved}, {"a new trade", added},
      {"a trade with a statistics row", withRow}, {"a deleted trade", deleted},
  };
  for (const auto& k : cases) {
    // Each case starts from the same snapshot and views, so the changes do not add up.
    const auto next = mentoring::withTradeChange(before, k.row);
    ASSERT_NE(next, before) << k.name;
    const auto patched = patchMenteeSnapshotViews(*views, *next, k.row["id"]);
    // A build from scratch is the measure: the patch may only be a shorter way to the same lists
    // and records.
    EXPECT_EQ(menteeViewsDescribed(*patched), menteeViewsDescribed(*buildMenteeSnapshotViews(*next))) << k.name;
  }
}

// A trade changed in place keeps the other trades' records: shared whole when its own
// record is the same, else copied with that one record replaced, the old views untouched.
TEST_F(MenteeSnapshotViews, APatchInPlaceReusesTheOtherRecords) {
  const auto before = c->read(menteeDataProvider("c1"));
  const auto views = menteeSnapshotViews(before);
  const auto& old = views->statsBySheet.at("s1");
  const auto trade = [&](const char* id) {
    for (const Json& t : before->list("trades"))
      if (t.value("id", "") == id) return t;
    return Json::object();
  };
  // Gives -1 for an unknown trade as well as for a missing PnL, which is neither of the values
  // expected below.
  const auto pnlOf = [](const MenteeSheetStatsBase& base, const std::string& id) {
    for (const auto& r : *base.sorted)
      if (r.tradeId == id) return r.pnlNet.value_or(-1);
    return -1.0;
  };
  Json withRow = trade("t0");
  withRow["data"]["cPnl"] = 1;  // its statistics row still wins
  Json sameDay = trade("t6");
  sameDay["data"]["cPnl"] = 777;
  const auto shared = patchMenteeSnapshotViews(*views, *mentoring::withTradeChange(before, withRow), "t0");
  // The same pointer: t0's record still says 999, so the patch has nothing to replace and shares
  // the list.
  EXPECT_EQ(shared->statsBySheet.at("s1").sorted, old.sorted);
  const auto next = mentoring::withTradeChange(before, sameDay);
  const auto replaced = patchMenteeSnapshotViews(*views, *next, "t6");
  const auto& base = replaced->statsBySheet.at("s1");
  EXPECT_NE(base.sorted, old.sorted);
  EXPECT_EQ(pnlOf(base, "t6"), 777);
  // 6 * 10 - 100 is -40, the value from before the patch. The old views share no record list with
  // the new ones here, so they keep it.
  EXPECT_EQ(pnlOf(old, "t6"), -40);
  // The entry time of t6 is unchanged, so its record keeps its place and the mapping stays equal.
  EXPECT_EQ(base.tradeOfRecord, old.tradeOfRecord);
  EXPECT_EQ(menteeViewsDescribed(*replaced), menteeViewsDescribed(*buildMenteeSnapshotViews(*next)));
}

// A statistics row that lacks a value (pushed by an older version, before the trade's net
// PnL was filled in, or a value the cloud keeps no column for) takes it from the trade's
// cells; what the row holds stays, in a fresh build and in a patch alike.
TEST_F(MenteeSnapshotViews, WhatAStatisticsRowLacksComesFromTheCells) {
  Json snapshot = menteeViewsSnapshot();
  // This row has an asset but neither a net PnL nor a direction, so one record has to draw on both
  // sources.
  snapshot["trade_stats_data"].push_back({{"trade_id", "t1"}, {"user_id", "m1"}, {"asset", "JPY"}});
  make(snapshot);
  const auto recordOf = [&](const std::string& id) {
    for (const auto& t : stats())
      if (t.tradeId == id) return t;
    // A trade without a record gives an empty one, which then fails the comparison.
    return TradeStats{};
  };
  EXPECT_EQ(recordOf("t0").pnlNet, 999);          // the row's own value
  EXPECT_EQ(recordOf("t0").direction, "Long");    // the row has none: the cells'
  // 1 * 10 - 100 is -90.
  EXPECT_EQ(recordOf("t1").pnlNet, -90);          // the row has none: the cells'
  EXPECT_EQ(recordOf("t1").asset, "JPY");         // the row's, over the cells' USD
  EXPECT_EQ(recordOf("t1").direction, "Short");

  const auto before = c->read(menteeDataProvider("c1"));
  const auto views = menteeSnapshotViews(before);
  Json changed;
  for (const Json& t : before->list("trades"))
    if (t.value("id", "") == "t1") changed = t;
  // With no PnL in t1's row, the new cell value has to reach the patched record. For t0 the row's
  // 999 would cover it.
  changed["data"]["cPnl"] = 555;
  const auto next = mentoring::withTradeChange(before, changed);
  const auto patched = patchMenteeSnapshotViews(*views, *next, "t1");
  double pnl = 0;
  for (const auto& t : *patched->statsBySheet.at("s1").sorted)
    if (t.tradeId == "t1") pnl = t.pnlNet.value_or(0);
  EXPECT_EQ(pnl, 555);
  EXPECT_EQ(menteeViewsDescribed(*patched), menteeViewsDescribed(*buildMenteeSnapshotViews(*next)));
}

TEST_F(MenteeSnapshotViews, ViewStateStartsAtItsDefaults) {
  EXPECT_TRUE(c->read(mentorFilterStateProvider("m1")).empty());
  // No selection is a state of its own here, although the statistics then work on s1.
  EXPECT_FALSE(c->read(menteeSelectedSheetIdProvider("m1")));
  EXPECT_EQ(c->read(menteeSelectedSubTabProvider("m1")), 0);
  EXPECT_FALSE(c->read(menteeSelectedSetupIdProvider("m1")));
  EXPECT_FALSE(c->read(menteeSelectedStudyIdProvider("m1")));
  EXPECT_FALSE(c->read(mentorSelectedTradeProvider("m1")));
  EXPECT_FALSE(c->read(mentorSortStateProvider("m1")));
  EXPECT_EQ(c->read(mentorFrozenColumnProvider("m1")), 0);
  EXPECT_TRUE(c->read(mentorHiddenColumnsProvider("m1")).empty());
  EXPECT_TRUE(c->read(mentorColumnOrderProvider("m1")).empty());
  EXPECT_FALSE(c->read(mentorScreenshotPreviewProvider("m1")));
  EXPECT_FALSE(c->read(mentorFilterPanelOpenProvider("m1")));
  EXPECT_EQ(c->read(menteeTableContentWidthProvider("m1")), 0.0);
  EXPECT_EQ(c->read(menteeStudiesContentWidthProvider("m1")), 0.0);
  // Keyed by mentee: one mentee's state is not another's.
  c->notifier(mentorSortStateProvider("m1")).set(MentorSortState{"cPnl", false});
  // A value set for m1 must not show for m2, which still reads as unset.
  EXPECT_FALSE(c->read(mentorSortStateProvider("m2")));
  EXPECT_EQ(c->read(mentorSortStateProvider("m1"))->columnId, "cPnl");
}

}  // namespace
}  // namespace vp::state_tests
