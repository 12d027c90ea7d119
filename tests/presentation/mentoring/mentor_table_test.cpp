// The mentor's read-only table of a mentee's sheet over a fixture snapshot: which rows show
// and in which order, the keyboard, the row menu with the read-only fills, the metrics
// banner with its pins and copy, the calendar sub-tab in the tab's own scope, and the
// repaint of cells whose texts the table has shaped before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <filesystem>
#include <random>

#include "../kit_test_support.h"
#include "data/database/app_database.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/mentoring/tabs/mentee_calendar_body.h"
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"
#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"
#include "presentation/screens/mentoring/widgets/mentor_table_header.h"
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "presentation/screens/trades/widgets/fills_dialog.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "services/platform/clipboard.h"
#include "data/preferences/preferences_store.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/pin_edit_mode_provider.h"
#include "state/providers/pinned_metrics_provider.h"
#include "state/providers/preferences_provider.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

namespace fs = std::filesystem;
using mentoring::MentorFilterState;

// ---- the rows, as pure cases ----------------------------------------------------------------

Json mtCol(const char* id, const char* type, const char* semantic = nullptr) {
  Json c = {{"id", id}, {"display_name", id}, {"data_type", type}};
  // The key is left out altogether when no semantic type is given, so the column looks like one
  // the user added without a special role.
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

// The user_id is there because menteeTradeFromJson gives nothing for a map without it.
Json mtTrade(const std::string& id, Json data) { return {{"id", id}, {"user_id", "mentee"}, {"data", std::move(data)}}; }

// The rows are pointers into the caller's trades, so the ids are copied out as strings that stay
// valid afterwards.
std::vector<std::string> mtIds(const std::vector<const Json*>& rows) {
  std::vector<std::string> out;
  for (const Json* r : rows) out.push_back(mentorTradeId(*r));
  return out;
}

std::vector<std::string> mtRun(const std::vector<Json>& trades, const std::vector<Json>& columns,
                               MentorFilterState filters, std::optional<state::MentorSortState> sort = {},
                               std::set<std::string> hidden = {}) {
  MentorRowsInput in;
  // The input takes the trades and columns by address; both outlive the call because they belong
  // to the caller of mtRun.
  in.trades = &trades;
  in.columns = &columns;
  in.filters = std::move(filters);
  in.sort = std::move(sort);
  in.hiddenTradeIds = std::move(hidden);
  return mtIds(mentorProcessedTrades(in));
}

using Ids = std::vector<std::string>;

TEST(MentorTableRows, FiltersKeepWhatTheTableShows) {
  const std::vector<Json> columns = {mtCol("res", "dropdown"), mtCol("n", "number"), mtCol("ok", "boolean"),
                                     mtCol("t", "time"), mtCol("note", "text")};
  // The cells differ in spelling and type on purpose: "Win", "win" and " Win", a number as text,
  // and a boolean written "False" or "yes". Trade "e" has no cells at all.
  const std::vector<Json> trades = {
      mtTrade("a", {{"res", "Win"}, {"n", 12}, {"ok", "False"}, {"t", "09:30"}, {"note", "Good Entry"}}),
      mtTrade("b", {{"res", "Loss"}, {"n", "10"}, {"ok", true}, {"t", "15:00"}}),
      mtTrade("c", {{"res", "win"}, {"n", "abc"}, {"ok", "yes"}}),
      mtTrade("d", {{"res", " Win"}, {"n", 3}}),
      mtTrade("e", Json::object()),
  };
  struct Case {
    const char* name;
    MentorFilterState filters;
    // No case sorts, so the ids that are kept stand in the order of the input.
    Ids kept;
  } const cases[] = {
      {"dropdown items exactly", {{"res", "Win,Loss"}}, {"a", "b"}},
      {"number from 10", {{"n", "10,"}}, {"a", "b"}},
      {"number alone keeps numeric cells", {{"n", "10"}}, {"a", "b", "d"}},
      {"boolean false keeps missing", {{"ok", "false"}}, {"a", "d", "e"}},
      {"boolean true", {{"ok", "true"}}, {"b"}},
      {"a time filter changes nothing", {{"t", "10:00|11:00"}}, {"a", "b", "c", "d", "e"}},
      {"a column no longer in the template", {{"gone", "x"}}, {"a", "b", "c", "d", "e"}},
      {"text, any case", {{"note", "good"}}, {"a"}},
      {"everything filtered out", {{"res", "Nope"}}, {}},
  };
  // Dropdown items match letter by letter, so "win" and " Win" fall out of "Win,Loss". "10," is a
  // range open at the top and keeps 12 and "10", while "10" without the comma sets no bound and
  // keeps 3 as well. Boolean false takes in missing cells, but not "yes".
  for (const Case& c : cases) EXPECT_EQ(mtRun(trades, columns, c.filters), c.kept) << c.name;
  EXPECT_EQ(mtRun(trades, columns, {}, std::nullopt, {"b"}), (Ids{"a", "c", "d", "e"})) << "a hidden trade";
}

TEST(MentorTableRows, LastNKeepsTheNewestAndSortPlacesMissingCells) {
  std::vector<Json> columns = {mtCol("when", "datetime", "ENTRY_DATETIME"), mtCol("day", "date", "ENTRY_DATE"),
                               mtCol("n", "number")};
  std::vector<Json> trades;
  // Day i + 1 puts the trades in time order, "t0" the oldest and "t19" the newest, which is the
  // reverse of what the last-N filter returns.
  for (int i = 0; i < 20; ++i) {
    char when[32];
    std::snprintf(when, sizeof when, "2026-03-%02dT10:00:00", i + 1);
    trades.push_back(mtTrade("t" + std::to_string(i), {{"when", when}}));
  }
  // The filter both picks and orders: the five newest come out newest first, whereas an N of 20 or
  // more leaves the input order untouched.
  EXPECT_EQ(mtRun(trades, columns, {{"__last_n_trades__", "5"}}), (Ids{"t19", "t18", "t17", "t16", "t15"}));
  Ids all;
  for (int i = 0; i < 20; ++i) all.push_back("t" + std::to_string(i));
  EXPECT_EQ(mtRun(trades, columns, {{"__last_n_trades__", "20"}}), all) << "N not below the count keeps the order";

  // A date-time cell that does not read decides alone: no entry time, even with a date.
  const MentorEntryColumns entry = mentorEntryColumns(columns);
  EXPECT_FALSE(mentorEntryTime(mtTrade("x", {{"when", "soon"}, {"day", "2026-03-20"}}), entry));
  EXPECT_TRUE(mentorEntryTime(mtTrade("y", {{"day", "2026-03-20"}}), entry));
  trades[0]["data"]["when"] = "soon";
  // Without a readable time "t0" ranks behind the other 19, so it is the one that is cut and "t1"
  // closes the list.
  EXPECT_EQ(mtRun(trades, columns, {{"__last_n_trades__", "19"}}).back(), "t1") << "no entry time goes last";

  // Text that is no number sorts where 0 would, between -1 and 2, and a missing cell goes last
  // when ascending and first when descending. The input order equals the descending result, which
  // is also what a sort on an unknown column leaves.
  const std::vector<Json> numbers = {mtTrade("m", Json::object()), mtTrade("two", {{"n", 2}}),
                                     mtTrade("word", {{"n", "abc"}}), mtTrade("neg", {{"n", "-1"}})};
  EXPECT_EQ(mtRun(numbers, columns, {}, state::MentorSortState{"n", true}), (Ids{"neg", "word", "two", "m"}));
  EXPECT_EQ(mtRun(numbers, columns, {}, state::MentorSortState{"n", false}), (Ids{"m", "two", "word", "neg"}));
  EXPECT_EQ(mtRun(numbers, columns, {}, state::MentorSortState{"nope", true}), (Ids{"m", "two", "word", "neg"}));
}

TEST(MentorTableRows, TradeMapsReadAsTradeRows) {
  // Both the id and the user_id are required; with either missing there is no trade, while faulty
  // values in other fields merely fall back.
  EXPECT_FALSE(menteeTradeFromJson(Json{{"id", "a"}}));
  EXPECT_FALSE(menteeTradeFromJson(Json{{"user_id", "u"}}));
  struct Case {
    const char* name;
    Json data;
    Json expected;
  } const cases[] = {
      {"a map", Json{{"c", 1}}, Json{{"c", 1}}},
      {"the JSON text of a map", R"({"c":2})", Json{{"c", 2}}},
      {"the JSON text of a list", "[1,2]", Json::object()},
      {"broken text", "{nope", Json::object()},
      {"a number", 7, Json::object()},
  };
  for (const Case& c : cases) {
    const auto t = menteeTradeFromJson(Json{{"id", "a"}, {"user_id", "u"}, {"data", c.data}});
    ASSERT_TRUE(t) << c.name;
    // Data may be a map or the JSON text of one. Anything else, such as a list, broken text or a
    // number, gives an empty map and does not cost the trade.
    EXPECT_EQ(t->data, c.expected) << c.name;
  }
  const auto t = menteeTradeFromJson(Json{{"id", "a"},
                                          {"user_id", "u"},
                                          {"sort_order", "3"},
                                          {"created_at", "not a time"},
                                          {"updated_at", "2026-03-14T10:00:00Z"},
                                          {"deleted_at", 5}});
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->sortOrder) << "a sort order of the wrong type is none";
  // A time that cannot be read becomes 0, while the readable one on the next line comes out in
  // whole seconds, not milliseconds.
  EXPECT_EQ(t->createdAt, 0);
  EXPECT_EQ(t->updatedAt, 1'773'482'400);
  EXPECT_FALSE(t->rare->deletedAt);
  EXPECT_EQ(t->context, "live");
  EXPECT_EQ(t->source, "manual");
}

// ---- the fixture snapshot --------------------------------------------------------------------

struct MentorTestSnapshot {
  state::JsonMapList sheets, images, stats;
  // The columns are keyed by template id and the trades by sheet id, so two sheets on one template
  // share a single list of columns.
  state::JsonMapListById columns, trades;
  state::MenteeFillsByTradeId fills;
  // Starts as an empty list, not a null pointer, so the default snapshot can be read before a test
  // sets one.
  state::TradeStatsListPtr domain = std::make_shared<const state::TradeStatsList>();
};

// The one source behind the overridden mentee providers: they watch it, so setting a new snapshot
// makes them work out their values again.
const state::NotifierProvider<state::ValueNotifier<MentorTestSnapshot>> mentorTestSnapshotProvider(
    "mentorTestSnapshotProvider", [](state::Ref&) { return std::make_shared<state::ValueNotifier<MentorTestSnapshot>>(); });

TradeStats mtStats(const std::string& id, double r, double pnl, int day) {
  TradeStats t;
  t.tradeId = id;
  t.tradeResult = std::string(r > 0 ? "Win" : "Loss");
  t.rValue = r;
  t.rValueNet = r;
  t.pnlNet = pnl;
  // The base is the first of March at midnight UTC and day counts from 0, so day 13 is the 14th.
  t.entryTime = 1'772'323'200'000 + int64_t(day) * 86'400'000;  // March 2026
  t.entryDate = t.entryTime;
  t.exitTime = t.entryTime;
  return t;
}

class MentorTableTest : public ::testing::Test {
 protected:
  // The random suffix gives each test a directory of its own, so runs side by side do not share a
  // database or preferences.
  fs::path root = fs::temp_directory_path() / ("vp_mentor_table_" + std::to_string(std::random_device()()));
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::unique_ptr<state::ProviderContainer> c;
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    fs::create_directories(root);
    database = std::make_shared<db::AppDatabase>([r = root] { return r; });
    using namespace state;
    // Uses watch, not read, so a provider built on it follows later calls of setSnapshot. The
    // lambdas below copy it, since it goes out of scope when SetUp returns.
    auto watchSnap = [](Ref& ref) -> const MentorTestSnapshot& { return ref.watch(mentorTestSnapshotProvider); };
    c = std::make_unique<ProviderContainer>(std::vector<Override>{
        databaseProvider.overrideWithValue(database),
        preferencesStoreProvider.overrideWithValue(std::make_shared<PreferencesStore>(root / "prefs.json")),
        clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard)),
        menteeSheetsProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).sheets; }),
        menteeTemplateColumnsProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).columns; }),
        menteeTradesBySheetProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).trades; }),
        menteeTradeImagesProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).images; }),
        menteeFillsByTradeIdProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).fills; }),
        menteeDomainTradeStatsProvider.overrideWith([=](Ref& ref, const std::string&) { return watchSnap(ref).domain; }),
    });
  }
  void TearDown() override {
    dismissAppMenu();
    // The widgets were built on the container, so they go first, then the container, then the
    // database. The directory comes last because the database and the preferences live in it.
    window.reset();
    c.reset();
    test::settle();
    database.reset();
    fs::remove_all(root);
  }
  void setSnapshot(MentorTestSnapshot s) { c->notifier(mentorTestSnapshotProvider).set(std::move(s)); }
  // Sheet "S1" gets the trades "T100" onwards and sheet "S2" a single one, both on template "T1".
  // The tests rely on the index pattern below for their expected ids and counts.
  static MentorTestSnapshot fixture(int tradeCount = 12) {
    MentorTestSnapshot s;
    s.sheets = {Json{{"id", "S1"}, {"template_id", "T1"}, {"name", "Futures"}},
                Json{{"id", "S2"}, {"template_id", "T1"}, {"name", "Stocks"}}};
    s.columns["T1"] = state::JsonMapList{
        Json{{"id", "date"}, {"display_name", "Entry Date"}, {"data_type", "datetime"}, {"semantic_type", "ENTRY_DATETIME"},
             {"width", 150}},
        Json{{"id", "tic"}, {"display_name", "Ticker"}, {"data_type", "text"}, {"semantic_type", "TICKER"}},
        Json{{"id", "dir"}, {"display_name", "Direction"}, {"data_type", "dropdown"}, {"dropdown_options", {"Long", "Short"}}},
        Json{{"id", "pnl"}, {"display_name", "Net P&L"}, {"data_type", "number"}, {"semantic_type", "PNL_NET"}},
        Json{{"id", "res"}, {"display_name", "Result"}, {"data_type", "dropdown"}, {"dropdown_options", {"Win", "Loss"}}},
        Json{{"id", "note"}, {"display_name", "Notes"}, {"data_type", "longtext"}, {"width", 220}},
    };
    std::vector<Json> trades;
    std::vector<Json> images;
    std::vector<TradeStats> stats;
    for (int i = 0; i < tradeCount; ++i) {
      const std::string id = "T" + std::to_string(100 + i);
      char when[32];
      // The day wraps after 28, so larger counts still give valid March dates, and the hour runs
      // from 9 to 14.
      std::snprintf(when, sizeof when, "2026-03-%02dT%02d:30:00", 1 + i % 28, 9 + i % 6);
      // Every third trade loses, beginning with the first: index 0 gives -120.5, index 1 gives
      // 155.5 and index 3 gives -225.5.
      const double pnl = (i % 3 == 0 ? -1 : 1) * (120.5 + 35 * i);
      trades.push_back(Json{{"id", id},
                            {"user_id", "mentee"},
                            {"sheet_id", "S1"},
                            {"data",
                             {{"date", when},
                              {"tic", i % 2 ? "NQ" : "ES"},
                              {"dir", i % 2 ? "Short" : "Long"},
                              {"pnl", pnl},
                              {"res", pnl > 0 ? "Win" : "Loss"},
                              {"note", i == 1 ? "Waited for the retest, clean entry" : ""}}}});
      stats.push_back(mtStats(id, pnl > 0 ? 1.5 : -1, pnl, i % 28));
      // "T100" gets one image and "T101" three; the others have none. The preview test counts on
      // the single one.
      for (int k = 0; k < (i == 0 ? 1 : i == 1 ? 3 : 0); ++k)
        images.push_back(Json{{"trade_id", id}, {"storage_path", "users/mentee/trades/" + id + "/" + std::to_string(k) + ".png"}});
    }
    s.trades["S1"] = state::JsonMapList(std::move(trades));
    s.trades["S2"] = state::JsonMapList{Json{{"id", "X1"}, {"user_id", "mentee"}, {"data", {{"tic", "AAPL"}}}}};
    s.images = state::JsonMapList(std::move(images));
    s.domain = std::make_shared<const state::TradeStatsList>(std::move(stats));
    // The only fill in the snapshot belongs to "T100", so a dialog for that trade must show
    // exactly one row.
    db::TradeFill f;
    f.id = "F1";
    f.tradeId = "T100";
    f.side = "BUY";
    f.price = 5012.25;
    f.quantity = 2;
    f.fillTime = 1'773'480'600;
    s.fills["T100"] = {f};
    return s;
  }
  MenteeTablesTab* showTab(QSize size = {1280, 720}) {
    // Replacing the window deletes the one before it together with its tab, so an earlier pointer
    // returned from here must not be used again.
    window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);  // the detail screen's backdrop; nothing shows through
    window->resize(size);
    auto* tab = new MenteeTablesTab(*c, "mentee", window.get());
    tab->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    test::settle();
    return tab;
  }
  // Grabs the top-level window of the widget: for a tab this is the whole test window, for a
  // dialog the dialog itself.
  void save(QWidget* w, const char* name) { w->window()->grab().save(test::screensDir() + "/" + name); }
  template <class N>
  auto& n(const N& p) {
    return c->notifier(p);
  }
};

TEST_F(MentorTableTest, NoSharedSheetShowsTheTabsEmptyText) {
  auto* tab = showTab();
  EXPECT_TRUE(tab->emptyLabel()->isVisible());
  EXPECT_EQ(tab->emptyLabel()->text(), QStringLiteral("No shared tables"));
  // Without a sheet the tab has no scope either; it appears once the snapshot brings one.
  EXPECT_EQ(tab->scope(), nullptr);
  setSnapshot(fixture());
  test::settle();
  // The key joins the mentee's id and the sheet's. No sheet was chosen, so the first one in the
  // list is taken.
  EXPECT_EQ(tab->scopeKey(), "mentee_S1");
  ASSERT_TRUE(tab->table());
  EXPECT_EQ(tab->table()->rows().size(), 12u);
  // Four columns have no width and count 120 each; with 150, 220 and the 96 that belong to no
  // template column the total is 946.
  EXPECT_DOUBLE_EQ(tab->contentWidth(), 96 + 150 + 120 + 120 + 120 + 120 + 220);
  n(state::menteeSelectedSheetIdProvider("mentee")).set(std::string("S2"));
  test::settle();
  EXPECT_EQ(tab->scopeKey(), "mentee_S2");
  EXPECT_EQ(tab->table()->rows().size(), 1u);
}

TEST_F(MentorTableTest, TheTableWithFrozenColumnsFiltersASelectedRowAndThePreview) {
  setSnapshot(fixture());
  // Set before the tab exists, so the table has to pick up the frozen columns, the open panel and
  // the filter as it is built.
  n(state::mentorFrozenColumnProvider("mentee")).set(2);
  n(state::mentorFilterPanelOpenProvider("mentee")).set(true);
  n(state::mentorFilterStateProvider("mentee")).set(MentorFilterState{{"tic", "es"}});
  auto* tab = showTab({1440, 860});
  MentorTableView* table = tab->table();
  ASSERT_TRUE(table);
  // "es" matches the ticker "ES" in any case; the even indices carry it, which is 6 of 12 trades.
  EXPECT_EQ(table->rows().size(), 6u);
  EXPECT_EQ(table->frozenCount(), 2);
  // Taken after the table has settled, as the base for showing that hovering and painting do not
  // process the rows again.
  const int processed = table->processCount();
  // Hover and paint read the rows; they never work them out again.
  QTest::mouseMove(table->body(), QPoint(300, 30));
  table->body()->repaint();
  EXPECT_EQ(table->processCount(), processed);
  // Moving the pointer asks for a repaint one row high, not of the whole body.
  EXPECT_EQ(table->body()->lastHoverDirty().height(), kMentorRowHeight);

  // The arrows do nothing while the preview is closed.
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_FALSE(c->read(state::mentorSelectedTradeProvider("mentee")));
  table->togglePreview();
  test::settle();
  // Opening the preview with nothing selected picks the first row on view.
  EXPECT_EQ(c->read(state::mentorSelectedTradeProvider("mentee")), std::optional<std::string>("T100"));
  QTest::keyClick(table, Qt::Key_Down);
  // "T101" is filtered out, so the next row is "T102": the arrows step through the rows on view,
  // not the stored list.
  EXPECT_EQ(c->read(state::mentorSelectedTradeProvider("mentee")), std::optional<std::string>("T102"));
  QTest::keyClick(table, Qt::Key_Up);
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(c->read(state::mentorSelectedTradeProvider("mentee")), std::optional<std::string>("T100")) << "no wrap";
  for (int i = 0; i < 10; ++i) QTest::keyClick(table, Qt::Key_Down);
  // Five steps lead from "T100" to "T110", the last of the six rows; the other five presses change
  // nothing.
  EXPECT_EQ(c->read(state::mentorSelectedTradeProvider("mentee")), std::optional<std::string>("T110"));
  table->tapRow(0);
  test::settle();
  ASSERT_TRUE(table->previewPanel());
  ASSERT_TRUE(table->previewPanel()->images());
  EXPECT_EQ(table->previewPanel()->images()->size(), 1u) << "the selected trade's screenshots";
  // Bounded at 20 turns, so an image that never finishes loading cannot hang the test.
  for (int i = 0; i < 20 && table->previewPanel()->isLoading(); ++i) test::settle();
  save(tab, "mentor_table_preview.png");

  // Closing the preview keeps the selection; the arrows are left alone again.
  table->togglePreview();
  test::settle();
  EXPECT_FALSE(table->previewPanel());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  // The return value says whether the key was used: false leaves it to whoever else handles it.
  EXPECT_FALSE(table->handlePreviewKeyEvent(&down));
}

TEST_F(MentorTableTest, EmptyStatesAndTheRowMenu) {
  setSnapshot(fixture());
  auto* tab = showTab();
  MentorTableView* table = tab->table();
  // Filters that remove every trade keep the header over "No trades".
  n(state::mentorFilterStateProvider("mentee")).set(MentorFilterState{{"res", "Nope"}});
  test::settle();
  EXPECT_TRUE(table->rows().empty());
  EXPECT_TRUE(table->header()->isVisible());
  // Opening the preview over no rows selects nothing.
  table->togglePreview();
  EXPECT_FALSE(c->read(state::mentorSelectedTradeProvider("mentee")));
  // Closes the preview again, so the rest of the test starts from the plain table.
  table->togglePreview();
  n(state::mentorFilterStateProvider("mentee")).set({});
  test::settle();

  // Hiding a row renumbers: the next trade takes its number.
  const std::string second = mentorTradeId(*table->rows()[1]);
  table->showRowContextMenu(table->mapToGlobal(QPoint(20, 60)), mentorTradeId(*table->rows()[0]));
  test::settle();
  ASSERT_TRUE(openAppMenuPanel());
  save(openAppMenuPanel(), "mentor_table_row_menu.png");
  dismissAppMenu();
  auto& hidden = n(state::mentorHiddenTradeIdsProvider("mentee"));
  // The row is hidden through the provider instead of the menu, which was opened above just for
  // its picture and then dismissed.
  hidden.set({"T100"});
  test::settle();
  EXPECT_EQ(mentorTradeId(*table->rows()[0]), second);

  // Every visible column hidden: only the text stays.
  std::set<std::string> all;
  // The ids come from the table's own inputs, so every column it was given ends up hidden,
  // whatever the fixture defines.
  for (const Json& col : table->inputs().columns) all.insert(col["id"].get<std::string>());
  n(state::mentorHiddenColumnsProvider("mentee")).set(all);
  test::settle();
  EXPECT_TRUE(table->emptyLabel()->isVisible());
  EXPECT_EQ(table->emptyLabel()->text(), QStringLiteral("No columns configured"));
  EXPECT_FALSE(table->header()->isVisible());
}

TEST_F(MentorTableTest, FillsOpenReadOnlyWithTheSnapshotsFillsAndLeaveTheLocalTableAlone) {
  auto snap = fixture();
  // A copy, edited and wrapped in a new list: the third row is "T102", which loses its user_id.
  auto rows = snap.trades["S1"].rows();
  rows[2].erase("user_id");
  snap.trades["S1"] = state::JsonMapList(rows);
  setSnapshot(snap);
  auto* tab = showTab();
  MentorTableView* table = tab->table();
  // Counts the rows of the mentor's own fills table; -1 stands for a query that gave no value and
  // so cannot pass for an empty table.
  const auto localFills = [&] { return database->connection().queryInt("SELECT COUNT(*) FROM trade_fills").value_or(-1); };
  const int64_t before = localFills();

  table->openFillsDialog("T102");  // no user_id
  // A trade that lacks a user_id or is not in the snapshot opens nothing, and the scope for the
  // dialog is not made either.
  EXPECT_EQ(table->fillsScope(), nullptr);
  table->openFillsDialog("missing");
  EXPECT_EQ(table->fillsScope(), nullptr);

  table->openFillsDialog("T100");
  test::settle();
  ASSERT_TRUE(table->fillsScope());
  auto dialogs = window->findChildren<FillsDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0]->splitChip(), nullptr) << "read-only";
  EXPECT_EQ(dialogs[0]->table()->model()->rowCount(), 1);
  save(dialogs[0], "mentor_table_fills.png");
  // The dialog shows the mentee's fill without writing it to the local table, so the count is what
  // it was before.
  EXPECT_EQ(localFills(), before);
}

TEST_F(MentorTableTest, TheBannerPinsPerSheetAndCopiesWhatItShows) {
  setSnapshot(fixture());
  auto& pins = n(state::pinnedMetricIdsProvider("mentee_S1"));
  while (!pins.state().empty()) pins.toggle(pins.state().front());
  // The pins the scope started with were cleared above, so slots 0 to 2 follow the order of these
  // three calls.
  pins.toggle(MetricId::tradesCount);
  pins.toggle(MetricId::wrEmotion);  // no emotions here: a slot without a chip
  pins.toggle(MetricId::pnlNet);
  auto* tab = showTab({1280, 760});
  MentorMetricsBanner* banner = tab->banner();
  ASSERT_TRUE(banner);
  test::settle();
  ASSERT_TRUE(banner->isVisible());
  ASSERT_EQ(banner->model().pinnedSlots.size(), 3u);
  // The slot is kept although the metric has no value, so a pin does not vanish from the banner
  // when the data lacks it.
  EXPECT_FALSE(banner->model().pinnedSlots[1].chip);
  banner->copyMetrics();
  const QString copied = QString::fromStdString(clipboard->text().value_or(""));
  const QStringList lines = copied.split('\n');
  // Three pins but two lines: the slot without a chip is left out of the copy.
  ASSERT_EQ(lines.size(), 2) << copied.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Trades: 12"))) << copied.toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral(": "))) << copied.toStdString();
  save(tab, "mentor_banner_collapsed.png");

  // Pin edit mode on a collapsed banner expands it; collapsing keeps the mode.
  banner->enterPinEdit();
  test::settle();
  EXPECT_TRUE(banner->expanded());
  ASSERT_TRUE(banner->editBar());
  save(tab, "mentor_banner_expanded.png");
  banner->setExpanded(false);
  test::settle();
  EXPECT_TRUE(c->read(state::pinEditModeProvider));
  banner->exitPinEdit();
  banner->setExpanded(true);
  test::settle();
  banner->copyMetrics();
  // Counts the chips of kind 1. Expanded, the copy must have a line for each of them and not just
  // for the pins.
  size_t singles = 0;
  for (const auto& chip : banner->model().chips) singles += chip.kind == 1;
  EXPECT_EQ(size_t(QString::fromStdString(clipboard->text().value_or("")).split('\n').size()), singles)
      << "expanded copies every tier-1 chip";

  // Another sheet: another scope, its own pins.
  n(state::pinnedMetricIdsProvider("mentee_S2")).toggle(MetricId::sharpe);
  n(state::menteeSelectedSheetIdProvider("mentee")).set(std::string("S2"));
  test::settle();
  EXPECT_EQ(tab->banner()->pinScope(), "mentee_S2");
  EXPECT_NE(tab->banner()->model().pinnedSlots.size(), 3u);
  // The statistics were worked out once per list, not once per rebuild.
  EXPECT_EQ(tab->banner()->computeCount(), 1);

  // No trades on view: no banner at all.
  auto empty = fixture();
  // The sheet and its trades stay; it is the empty list of statistics that makes the banner hide.
  empty.domain = std::make_shared<const state::TradeStatsList>();
  setSnapshot(empty);
  test::settle();
  EXPECT_FALSE(tab->banner()->isVisible());
}

TEST_F(MentorTableTest, TheCalendarStartsAfreshAndWritesOnlyTheTabsScope) {
  setSnapshot(fixture());
  auto* tab = showTab({1280, 900});
  state::ProviderContainer* scope = tab->scope();
  ASSERT_TRUE(scope);
  // Remembered from the mentor's container before anything is touched, to compare at the end with
  // what the tab's own scope did.
  const Period mentorPeriod = c->read(state::selectedPeriodProvider);
  const int64_t mentorMonth = c->read(state::selectedMonthProvider);

  n(state::menteeSelectedSubTabProvider("mentee")).set(1);
  test::settle();
  auto* body = qobject_cast<MenteeCalendarBody*>(tab->calendarBody());
  ASSERT_TRUE(body);
  EXPECT_EQ(scope->read(state::selectedPeriodProvider), Period::allTime);
  // A period and a month other than the starting ones, so that leaving the calendar and coming
  // back has something to reset.
  scope->notifier(state::selectedPeriodProvider).set(Period::thisYear);
  scope->notifier(state::selectedMonthProvider).set(state::startOfLocalMonth(1'700'000'000'000));
  n(state::menteeSelectedSubTabProvider("mentee")).set(0);
  test::settle();
  n(state::menteeSelectedSubTabProvider("mentee")).set(1);
  test::settle();
  // Asked for again after the switch, since the earlier pointer may belong to a calendar that is
  // gone.
  body = qobject_cast<MenteeCalendarBody*>(tab->calendarBody());
  ASSERT_TRUE(body);
  EXPECT_EQ(scope->read(state::selectedPeriodProvider), Period::allTime);
  EXPECT_EQ(scope->read(state::selectedMonthProvider), state::startOfLocalMonth(nowMs()));
  EXPECT_FALSE(scope->read(state::customDateRangeProvider));

  // Day 14 of March 2026.
  const int64_t march = state::startOfLocalMonth(parseIso8601Ms("2026-03-14T12:00:00").value());
  scope->notifier(state::selectedMonthProvider).set(march);
  body->tapDay(14);
  test::settle();
  const auto range = scope->read(state::customDateRangeProvider);
  ASSERT_TRUE(range);
  // Tapping a day selects it whole, from its first to its last millisecond in local time, and
  // turns the period to custom.
  EXPECT_EQ(range->start, parseIso8601Ms("2026-03-14T00:00:00.000").value());
  EXPECT_EQ(range->end, parseIso8601Ms("2026-03-14T23:59:59.999").value());
  EXPECT_EQ(scope->read(state::selectedPeriodProvider), Period::custom);
  const auto& view = scope->read(state::dashboardSelectedRangeProvider);
  EXPECT_EQ(view.highlightedDays, (std::set<int>{14})) << "the body follows the tab's own range";
  EXPECT_FALSE(view.months);
  save(tab, "mentee_calendar.png");

  // The two containers must stay apart: everything above was set in the tab's scope, and the
  // mentor's period, month and range are as they were.
  EXPECT_EQ(c->read(state::selectedPeriodProvider), mentorPeriod) << "the mentor's own dashboard keeps its period";
  EXPECT_EQ(c->read(state::selectedMonthProvider), mentorMonth);
  EXPECT_FALSE(c->read(state::customDateRangeProvider));
}

// A table whose cells were shaped once paints changed values, texts it has shown cut to
// narrower columns, and a hovered row exactly as a table painting them for the first time.
TEST_F(MentorTableTest, CellsShapedOnceRepaintAsAFreshTableDoes) {
  const MentorTestSnapshot before = fixture();
  MentorTestSnapshot after = fixture();
  {
    std::vector<Json> trades = after.trades["S1"].rows();
    // Two cells of the first row and one of the second change, so kept texts and new ones meet in
    // the same repaint.
    trades[0]["data"]["tic"] = "RTY";
    trades[0]["data"]["pnl"] = -9876.5;
    trades[1]["data"]["dir"] = "Long";  // its note stays, to be cut again to the narrower column
    after.trades["S1"] = state::JsonMapList(std::move(trades));
  }
  auto inputsOf = [](const MentorTestSnapshot& s) {
    MentorTableInputs in;
    in.columns = s.columns.at("T1");
    in.trades = s.trades.at("S1");
    return in;
  };
  // Built without a parent, so the returned pointer owns the view; it stands alone, outside the
  // tab.
  auto show = [&](const MentorTestSnapshot& s) {
    auto view = std::make_unique<MentorTableView>(*c, "mentee");
    view->resize(900, 320);
    view->setInputs(inputsOf(s));
    view->show();
    test::settle();
    return view;
  };
  auto frame = [](MentorTableView& view) {
    // One row height plus 10 lies in the second row. Both tables get the same hover, as a
    // difference there would show up in the images.
    const QPointF at(300, kMentorRowHeight + 10);
    QMouseEvent move(QEvent::MouseMove, at, view.body()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view.body(), &move);
    EXPECT_EQ(view.body()->hoverRow(), 1);
    QImage image(view.body()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the comparison would fail on any the table does not
    // paint.
    image.fill(Qt::black);
    view.body()->render(&image);
    return image;
  };
  auto narrow = [](MentorTableView& view) {
    // The overrides come after the first frame, so the texts kept from it have to be cut anew.
    view.setWidthOverride("tic", 34);  // "RTY" is cut
    view.setWidthOverride("note", 150);
  };

  auto seen = show(before);
  const QImage first = frame(*seen);
  // Makes sure the first frame really left texts behind; otherwise the repaint would have nothing
  // old to get wrong.
  EXPECT_GT(seen->body()->cellTexts().count(), 0);
  seen->setInputs(inputsOf(after));
  narrow(*seen);
  const QImage repainted = frame(*seen);

  auto fresh = show(after);
  narrow(*fresh);
  // Pixel for pixel: same trades, widths and hover, one table with a past and one without.
  EXPECT_TRUE(repainted == frame(*fresh));
  // Rules out that the two agree merely because neither shows the changes.
  EXPECT_FALSE(repainted == first);
}

// The cut follows the room it is asked for; what is kept stays within the budget.
TEST(MentorCellTexts, CutsFollowTheRoomAndTheBudgetBoundsWhatIsKept) {
  // The budget is 200, small enough for the last two checks to run into it.
  MentorCellTextCache texts(200);
  QFont font(QStringLiteral("Geist"));
  font.setPixelSize(11);
  const QFontMetricsF fm(font);
  const QString text = QStringLiteral("Waited for the retest of the morning high");
  double advance = 0;
  // First uncut, then narrower, then back to 120: a cut kept from the width of 60 must not come
  // back when there is more room.
  for (double room : {1000.0, 120.0, 60.0, 120.0}) {
    const QTextLayout* laid = texts.laidOut(0, font, Qt::LeftToRight, text, room, advance);
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->text(), fm.elidedText(text, Qt::ElideRight, room)) << room;
    EXPECT_DOUBLE_EQ(advance, fm.horizontalAdvance(laid->text())) << room;
  }
  // Four widths of the same text in the same font share one kept entry.
  EXPECT_EQ(texts.count(), 1);
  // Text with a line break gets no layout, and neither does the 300 characters below that exceed
  // the whole budget.
  EXPECT_FALSE(texts.laidOut(0, font, Qt::LeftToRight, QStringLiteral("two\nlines"), 1e9, advance));
  EXPECT_FALSE(texts.laidOut(0, font, Qt::LeftToRight, QString(300, u'x'), 1e9, advance)) << "over the budget";
  for (int i = 0; i < 50; ++i) texts.laidOut(0, font, Qt::LeftToRight, QString::number(i), 1e9, advance);
  // Integer division gives 11, so of the 50 short numbers asked for above most have been let go
  // again.
  EXPECT_LE(texts.count(), 200 / 17);
}

}  // namespace
}  // namespace vp
