// The mentee tables tab over a pulled snapshot: the nine sub-tabs in the analysis scope of
// one sheet, the toolbar's filter chip and columns dialog, the banner's pins per mentee
// sheet, the Rithmic strip, and what a broken snapshot shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "../kit_test_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/mappers/trade_stats_mapper.h"
#include "data/preferences/preferences_store.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/log.h"
#include "presentation/screens/equity/equity_chart.h"
#include "state/providers/equity_provider.h"
#include "presentation/screens/mentoring/tabs/mentee_analysis_bodies.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"
#include "presentation/screens/mentoring/widgets/mentor_column_visibility_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "presentation/widgets/selectable_row.h"
#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/number_formatters.h"
#include "services/platform/worker_pool.h"
#include "services/sync_helpers.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/compare_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/hyper_edge_provider.h"
#include "state/providers/mentee_analysis_scope.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/pin_edit_mode_provider.h"
#include "state/providers/pinned_metrics_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/trades_table_currency.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// The search of the Hyper Edge sub-tab, scripted: each run waits while `hold` is set, then
// answers `evaluated` (or throws `failure`).
struct ScriptedEdgeSearch {
  // The three settings are shared so that a search running on another thread and the test see the
  // same values. The text is not atomic, unlike the other two, so change it only while no search
  // is running.
  std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> evaluated = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::string> failure = std::make_shared<std::string>();
  // Copies the shared pointers instead of capturing this, so the returned function stays valid on
  // its own. The container takes it once in SetUp, and later changes still reach it through the
  // pointers.
  OptimizerRunner::Search fn() const {
    auto h = hold;
    auto e = evaluated;
    auto f = failure;
    return [h, e, f](const std::vector<TradeStats>&, int64_t, const std::atomic<bool>&) {
      // The answer is read before the wait, not after it. A run that starts at 111 and is held
      // still answers 111 when the setting has since become 222, which is how a late result can be
      // told from a new one.
      const int answer = e->load();
      // The wait ends after ten seconds even if hold is never released, so a test that stops early
      // cannot block the worker for good.
      QElapsedTimer clock;
      clock.start();
      while (h->load() && clock.elapsed() < 10'000) QThread::msleep(2);
      // Checked after the wait, so a held search fails only once it is released.
      if (!f->empty()) throw std::runtime_error(*f);
      CombinatorialResult r;
      // Only the count is filled in. A result that has a count but no edges makes the Hyper Edge
      // body show its empty text.
      r.evaluatedCount = answer;
      return std::optional<CombinatorialResult>(r);
    };
  }
};

Json mttColumn(const char* id, const char* name, const char* type, const char* semantic) {
  Json c = {{"id", id}, {"template_id", "T1"}, {"display_name", name}, {"data_type", type}, {"width", 120}};
  // A null semantic leaves the key out altogether instead of writing a null value.
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

// Two sheets on one template: S1 (manual, 12 trades) and S2 ("rithmic", 3 trades); assets
// as given, one per trade in turn (empty: none).
Json mttSnapshot(std::vector<std::string> assets = {"USD"}) {
  Json trades = Json::array(), stats = Json::array(), images = Json::array();
  // Adds a trade and its statistics row with matching values. The sheet's id is part of the trade
  // id, so S1-T0 and S2-T0 stay apart.
  auto add = [&](const std::string& sheet, int i) {
    const std::string id = sheet + "-T" + std::to_string(i);
    char when[40];
    // Each index below 27 gets its own day and the hour stays between 9 and 14, so dates are valid
    // and rise with the index. For i = 11 this gives day 12 and hour 14.
    std::snprintf(when, sizeof when, "2026-03-%02dT%02d:30:00Z", 1 + i % 27, 9 + i % 6);
    // Every third trade loses. i = 0 gives -100, i = 1 gives 125, i = 3 gives -175 and i = 4 gives
    // 200, so no result is zero and the Win or Loss text below is clear-cut.
    const double pnl = (i % 3 == 0 ? -1 : 1) * (100.0 + 25 * i);
    trades.push_back({{"id", id},
                      {"user_id", "mentee"},
                      {"sheet_id", sheet},
                      {"data",
                       {{"when", when}, {"tic", i % 2 ? "NQ" : "ES"}, {"dir", i % 2 ? "Short" : "Long"}, {"pnl", pnl}}}});
    // R is the result divided by 100, so i = 3 has -1.75 R. The row carries no MAE and no session,
    // and the banner test relies on that for its figures without data.
    Json row = {{"trade_id", id},       {"user_id", "mentee"},           {"entry_at", when}, {"exit_time", when},
                {"ticker", i % 2 ? "NQ" : "ES"}, {"direction", i % 2 ? "Short" : "Long"},
                {"trade_result", pnl > 0 ? "Win" : "Loss"}, {"r_value", pnl / 100}, {"r_value_net", pnl / 100},
                {"pnl_net", pnl}};
    // The assets are dealt out in turn: with USD and EUR the even trades get USD and the odd ones
    // EUR. The list itself must not be empty, because its size is the divisor; pass one empty text
    // for "no currency".
    const std::string& asset = assets[size_t(i) % assets.size()];
    if (!asset.empty()) row["asset"] = asset;
    stats.push_back(row);
    // Only trades 0 and 1 of each sheet get an image, which makes four valid images over the two
    // sheets.
    if (i < 2) images.push_back({{"trade_id", id}, {"storage_path", "users/mentee/" + id + ".png"}});
  };
  for (int i = 0; i < 12; ++i) add("S1", i);
  for (int i = 0; i < 3; ++i) add("S2", i);
  images.push_back({{"storage_path", "users/mentee/orphan.png"}});  // no trade: skipped
  images.push_back({{"trade_id", 7}, {"storage_path", "users/mentee/odd.png"}});  // not a text: skipped
  return Json{{"sheets", Json::array({{{"id", "S1"}, {"name", "Futures"}, {"template_id", "T1"}, {"broker_type", "manual"}},
                                      {{"id", "S2"}, {"name", "Rithmic"}, {"template_id", "T1"}, {"broker_type", "rithmic"}}})},
              {"template_columns", Json::array({mttColumn("when", "Entry", "datetime", "ENTRY_DATETIME"),
                                                mttColumn("tic", "Ticker", "text", "TICKER"),
                                                mttColumn("dir", "Direction", "dropdown", "DIRECTION"),
                                                mttColumn("pnl", "Net P&L", "number", "PNL_NET")})},
              {"trades", trades},
              {"trade_stats_data", stats},
              {"trade_images", images},
              {"trade_comments", Json::array()}};
}

class MenteeTablesTabTest : public ::testing::Test {
 protected:
  // The random suffix gives each test its own directory, so runs side by side do not share a
  // database or a preferences file.
  fs::path root = fs::temp_directory_path() / ("vp_mentee_tables_" + std::to_string(std::random_device()()));
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<PreferencesStore> prefs;
  ScriptedEdgeSearch search;
  std::unique_ptr<state::ProviderContainer> c;
  std::unique_ptr<QWidget> window;
  std::vector<std::string> logLines;

  template <class N>
  auto& n(const N& p) {
    return c->notifier(p);
  }

  void SetUp() override {
    fs::create_directories(root);
    database = std::make_shared<db::AppDatabase>([r = root] { return r; });
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    using namespace state;
    // The database and the preferences are real ones in the temporary directory; the overrides cut
    // off the Supabase client, script the edge search and hide nothing from the mentor.
    c = std::make_unique<ProviderContainer>(std::vector<Override>{
        databaseProvider.overrideWithValue(database),
        preferencesStoreProvider.overrideWithValue(prefs),
        supabaseClientProvider.overrideWithValue(nullptr),
        hyperEdgeSearchProvider.overrideWithValue(search.fn()),
        mentorHiddenItemsProvider.overrideWith(
            [](Ref&, const std::string&) { return StreamNotifier<std::set<std::string>>::single({}); }),
    });
    // Only the tab's own lines, which come on this thread.
    setDebugLogSinkForTesting([this](const std::string& line) {
      // The sink is process-wide and captures this fixture, so TearDown has to clear it before the
      // fixture goes away.
      if (line.rfind("[MenteeTablesTab]", 0) == 0) logLines.push_back(line);
    });
  }
  // The order matters. Held searches are released first, or waitForDone would sit out their ten
  // seconds. The window goes before the container its tab refers to, and results that finished
  // late are settled while the container still exists. The files are removed last, after the
  // database has been let go.
  void TearDown() override {
    search.hold->store(false);
    window.reset();
    workerPool().waitForDone();
    test::settle();
    c.reset();
    setDebugLogSinkForTesting({});
    database.reset();
    fs::remove_all(root);
  }
  // Each mentee gets a connection of its own, "conn-" plus the mentee's name, so snapshots of
  // several mentees can be present at once without overwriting each other.
  void setSnapshot(const Json& snapshot, const std::string& mentee = "mentee") {
    n(state::selectedConnectionIdProvider(mentee)).set(std::string("conn-") + mentee);
    n(state::menteeDataProvider("conn-" + mentee)).set(mentoring::normalizeMenteeSnapshot(snapshot));
    test::settle();
  }
  // The window owns the tab, so the returned pointer is valid until the window is replaced or
  // reset. Calling this again destroys the earlier tab.
  MenteeTablesTab* showTab(QSize size = {1400, 860}) {
    window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(size);
    auto* tab = new MenteeTablesTab(*c, "mentee", window.get());
    tab->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    test::settle();
    return tab;
  }
  // Sets the selection directly, without the toolbar; the test that browses the sub-tabs covers
  // the chips.
  void showSubTab(int i) {
    n(state::menteeSelectedSubTabProvider("mentee")).set(i);
    test::settle();
  }
  // What the sheet picker does.
  void chooseSheet(const std::string& id) {
    // Setting the sheet alone would keep the current sub-tab, so the second line is what brings
    // the table back.
    n(state::menteeSelectedSheetIdProvider("mentee")).set(id);
    n(state::menteeSelectedSubTabProvider("mentee")).set(0);
    test::settle();
  }
  // Processes events until the condition holds, because results of the worker pool need the event
  // loop to arrive. After ten seconds it gives up without failing the test, so the caller must
  // assert the condition itself.
  template <class Done>
  void pumpUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10'000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    test::settle();
  }
  // Charts ease in; the picture is taken once they stand.
  void save(QWidget* w, const char* name) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 900) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The picture is of the whole window that holds the widget, not of the widget alone.
    w->window()->grab().save(test::screensDir() + "/" + name);
  }
  // Returns the first matching child that is not hidden below the given root, or null. The tests
  // use the null to check that a control is absent.
  template <class W>
  static W* visibleChild(QWidget* root, const QString& name = {}) {
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  // The assertion returns from this helper only. A null widget is recorded as a failure and is not
  // clicked, but the calling test carries on.
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
};

TEST_F(MenteeTablesTabTest, BrowsesEverySubTabInTheSheetsOwnScope) {
  // Set before the tab exists, so that whichever search the tab starts finds this count.
  search.evaluated->store(42);
  setSnapshot(mttSnapshot());
  auto* tab = showTab();
  ASSERT_TRUE(tab->scope());
  // The scope is named by the mentee and the sheet. The same text is the key of the sheet's pinned
  // metrics.
  EXPECT_EQ(tab->scopeKey(), "mentee_S1");
  ASSERT_TRUE(tab->toolbar());
  EXPECT_EQ(tab->toolbar()->height(), 28);
  const auto chips = tab->toolbar()->findChildren<MenteeSubTabChip*>();
  ASSERT_EQ(chips.size(), 9);
  EXPECT_EQ(chips[2]->label(), "Equity Curve");
  EXPECT_TRUE(chips[0]->isSelected());

  state::ProviderContainer* scope = tab->scope();
  // Remembered before anything is clicked, to show later that the mentor's own setting did not
  // move when the mentee's did.
  const MetricMode mentorEquityMode = c->read(state::equityMetricModeProvider);
  // The chips are looked up again on each turn instead of using the list from above, so the loop
  // does not depend on the toolbar keeping its widgets when the sub-tab changes.
  for (int i = 0; i < 9; ++i) {
    // A tap on the chip selects the sub-tab.
    click(tab->toolbar()->findChildren<MenteeSubTabChip*>()[i]);
    EXPECT_EQ(c->read(state::menteeSelectedSubTabProvider("mentee")), i);
    EXPECT_EQ(int(tab->shownSubTab()), i);
    ASSERT_TRUE(tab->subTabContent()) << i;
    EXPECT_EQ(tab->scope(), scope) << "the scope lives across sub-tabs";
    if (i == 0) {
      EXPECT_TRUE(tab->table());
      EXPECT_EQ(tab->subTabContent()->width(), 1400) << "the table takes the full width";
    } else {
      // The other eight bodies are centred and held to about 1000 pixels in the 1400 pixel window.
      // The lower bound catches a body that collapses to its minimum size.
      auto* centred = qobject_cast<CenteredContent*>(tab->subTabContent());
      ASSERT_TRUE(centred) << i;
      EXPECT_LE(centred->child()->width(), 1000) << i;
      EXPECT_GE(centred->child()->width(), 990) << i;
    }
    if (i == 2) {
      // The equity mode changes in the scope only.
      auto* toggle = visibleChild<MetricModeToggle>(tab->toolbar());
      ASSERT_TRUE(toggle);
      click(toggle->segment(MetricMode::pnl));
      EXPECT_EQ(scope->read(state::equityMetricModeProvider), MetricMode::pnl);
      EXPECT_EQ(c->read(state::equityMetricModeProvider), mentorEquityMode);
      save(tab, "mentee_tables_equity_curve.png");
      auto* chart = tab->findChild<EquityChart*>();
      ASSERT_TRUE(chart);
      EXPECT_EQ(chart->height(), 600);
      // One point for each of the twelve trades of S1; the three of S2 must not be counted.
      EXPECT_EQ(scope->read(state::equityCurveProvider).size(), 12u);
    }
    if (i == 6) {
      auto* body = tab->subTabContent()->findChild<MenteeHyperEdgeBody*>();
      ASSERT_TRUE(body);
      // The search answers from the worker pool, so the body is in its loading state until events
      // have been processed.
      pumpUntil([&] { return body->shown() != MenteeHyperEdgeBody::Shown::loading; });
      EXPECT_EQ(body->shown(), MenteeHyperEdgeBody::Shown::empty) << "evaluated 42, no edge";
      EXPECT_EQ(body->texts(), QStringList{"Not enough data to discover edges"});
    }
  }
  // The scope's own state, then another sheet: everything starts again.
  scope->notifier(state::selectedPeriodProvider).set(Period::thisYear);
  // These values differ from the ones a new scope starts with: 25 against 10 trades, and pnl
  // against r. The checks after the change of sheet can therefore tell a new scope from one that
  // was carried over.
  scope->notifier(state::minTradesFilterProvider).set(25);
  scope->notifier(state::distributionMetricModeProvider).set(MetricMode::pnl);
  chooseSheet("S2");
  EXPECT_EQ(tab->scopeKey(), "mentee_S2");
  EXPECT_EQ(tab->shownSubTab(), MenteeSubTab::table);
  ASSERT_TRUE(tab->table());
  // The pointer has to be read again, because the earlier one belongs to the scope of S1.
  scope = tab->scope();
  EXPECT_EQ(scope->read(state::equityMetricModeProvider), MetricMode::r);
  EXPECT_EQ(scope->read(state::distributionMetricModeProvider), MetricMode::r);
  EXPECT_EQ(scope->read(state::selectedPeriodProvider), Period::allTime);
  EXPECT_EQ(scope->read(state::minTradesFilterProvider), 10);
  EXPECT_EQ(scope->read(state::lastNTradesCountProvider), 50);
  // S2 has three trades, against twelve in S1.
  EXPECT_EQ(scope->read(state::domainTradeStatsProvider)->size(), 3u);
  EXPECT_EQ(c->read(state::selectedPeriodProvider), Period::today) << "the mentor's own period";
  // The images reach the tab without the rows that name no trade, grouped by trade id.
  ASSERT_FALSE(logLines.empty());
  // Two images for each of the two sheets make four, and each belongs to a different trade, so
  // there are four groups as well. The image without a trade and the one with a number for an id
  // are in neither count.
  EXPECT_EQ(logLines.back(), "[MenteeTablesTab] allImages=4, imagesByTradeId=4");
}

TEST_F(MenteeTablesTabTest, TheScopesCurrencyIsTheMenteesOnlyOneTheDefaultOrNone) {
  // Entered in small letters and expected back as "CHF", so the fallback case checks the
  // upper-casing too.
  n(state::defaultCurrencyProvider).setCurrency("chf");
  const std::optional<std::string> fallback = std::string("CHF");
  struct Case {
    const char* name;
    std::vector<std::string> assets;
    std::optional<std::string> active;
    bool mixed;
  } const cases[] = {
      {"one currency", {"EUR"}, "EUR", false},
      {"none", {""}, fallback, false},
      {"two", {"USD", "EUR"}, std::nullopt, true},
  };
  for (const Case& k : cases) {
    setSnapshot(mttSnapshot(k.assets));
    // Built from the same overrides without any tab. It is a child of the main container and ends
    // with each turn of the loop, before the next snapshot is set.
    state::ProviderContainer scope(*c, state::menteeAnalysisScopeOverrides("mentee"));
    EXPECT_EQ(scope.read(state::activeCurrencySymbolProvider), k.active) << k.name;
    EXPECT_EQ(scope.read(state::isMixedCurrencyProvider), k.mixed) << k.name;
  }
  // The rule on its own: no currency gives the default, while two give none even though a default
  // exists, because amounts in different currencies have no common symbol.
  EXPECT_EQ(state::menteeActiveCurrency({}, std::string("CHF")), std::optional<std::string>("CHF"));
  EXPECT_EQ(state::menteeActiveCurrency({"A", "B"}, std::string("CHF")), std::nullopt);
}

TEST_F(MenteeTablesTabTest, HyperEdgeFailuresAndASearchOfADroppedScope) {
  setSnapshot(mttSnapshot());
  *search.failure = "combination table broke";
  auto* tab = showTab();
  showSubTab(6);
  auto* body = tab->subTabContent()->findChild<MenteeHyperEdgeBody*>();
  ASSERT_TRUE(body);
  // The exception is thrown inside the search, so it too arrives as a result and has to be waited
  // for.
  pumpUntil([&] { return body->shown() != MenteeHyperEdgeBody::Shown::loading; });
  EXPECT_EQ(body->shown(), MenteeHyperEdgeBody::Shown::error);
  EXPECT_EQ(body->texts(), QStringList{"Error: combination table broke"});
  QLabel* error = nullptr;
  for (QLabel* l : body->findChildren<QLabel*>())
    if (l->text().startsWith("Error: ")) error = l;
  ASSERT_TRUE(error);
  // Compared without regard to case, since the hex digits of a colour may be written either way.
  EXPECT_TRUE(error->styleSheet().contains("#f06666", Qt::CaseInsensitive)) << error->styleSheet().toStdString();

  // A search still running when its sheet is left never reaches the next sheet's scope.
  search.failure->clear();
  // The failure text was cleared while no search was running. The hold and the count come before
  // the change that starts the next search, so that the run starts with both in place.
  search.hold->store(true);
  search.evaluated->store(111);
  // A new scope starts with a minimum of 10, so 11 is a real change and starts another search in
  // the same scope.
  tab->scope()->notifier(state::minTradesFilterProvider).set(11);
  test::settle();
  ASSERT_EQ(tab->subTabContent()->findChild<MenteeHyperEdgeBody*>()->shown(), MenteeHyperEdgeBody::Shown::loading);
  // The held search of S1 has taken 111 as its answer; a search started from here on takes 222.
  // The count found in the new scope therefore shows which search it came from.
  search.evaluated->store(222);
  n(state::menteeSelectedSheetIdProvider("mentee")).set(std::string("S2"));  // keeps the sub-tab
  test::settle();
  search.hold->store(false);
  body = tab->subTabContent()->findChild<MenteeHyperEdgeBody*>();
  ASSERT_TRUE(body);
  // Waits for the new scope's own search first. Waiting for the pool afterwards makes sure that
  // the search of the sheet just left has ended as well, and settling gives its late result every
  // chance to arrive before the check.
  pumpUntil([&] { return !tab->scope()->read(state::hyperEdgeProvider).isLoading(); });
  workerPool().waitForDone();
  test::settle();
  const auto& edge = tab->scope()->read(state::hyperEdgeProvider);
  ASSERT_TRUE(edge.value);
  EXPECT_EQ(edge.value->evaluatedCount, 222);
  EXPECT_EQ(body->shown(), MenteeHyperEdgeBody::Shown::empty);
}

TEST_F(MenteeTablesTabTest, TheFilterChipCountsAndClearAllKeepsThePanelOpen) {
  setSnapshot(mttSnapshot());
  auto* tab = showTab();
  // Looked up at each use, because the toolbar may replace its widgets when the filters change. A
  // chip is active when there are filters or while its panel is open.
  auto chip = [&] { return visibleChild<MenteeFilterToggleChip>(tab->toolbar()); };
  auto clearAll = [&] { return visibleChild<QWidget>(tab->toolbar(), "vpMenteeClearAll"); };
  ASSERT_TRUE(chip());
  EXPECT_EQ(chip()->label(), "Filter");
  EXPECT_FALSE(chip()->isActive());
  EXPECT_FALSE(clearAll());

  // Three entries but only two filters, as the direction is an empty text. The last-trades limit
  // counts as a filter like the others.
  n(state::mentorFilterStateProvider("mentee")).set({{"tic", "ES"}, {"dir", ""}, {"__last_n_trades__", "5"}});
  click(chip());
  EXPECT_TRUE(c->read(state::mentorFilterPanelOpenProvider("mentee")));
  EXPECT_TRUE(tab->filterPanel()->isVisible());
  EXPECT_EQ(chip()->label(), "Filter (2)") << "an empty text is no filter";
  EXPECT_TRUE(chip()->isActive());
  EXPECT_TRUE(chip()->isOpen());
  EXPECT_EQ(chip()->contentColor(), colors::accent);
  // The ticker narrows the twelve trades to the six with an even index, and the limit then keeps
  // the last five of those. In the opposite order only trades 8 and 10 would be left.
  EXPECT_EQ(tab->scope()->read(state::domainTradeStatsProvider)->size(), 5u) << "the scope follows the filters";
  save(tab, "mentee_tables_filter_open.png");

  click(clearAll());
  // Clearing removes all the entries at once, the empty one included, and the button goes too,
  // since there is nothing left to clear.
  EXPECT_TRUE(c->read(state::mentorFilterStateProvider("mentee")).empty());
  EXPECT_EQ(chip()->label(), "Filter");
  EXPECT_TRUE(chip()->isActive()) << "the panel is still open";
  EXPECT_FALSE(clearAll());
  EXPECT_EQ(tab->scope()->read(state::domainTradeStatsProvider)->size(), 12u);
  // The click that opened the panel now shuts it, and with no filters left the chip has no reason
  // to stay active.
  click(chip());
  EXPECT_FALSE(chip()->isActive());
  EXPECT_FALSE(tab->filterPanel()->isVisible());
}

TEST_F(MenteeTablesTabTest, HidingAColumnAffectsOnlyThisMentee) {
  setSnapshot(mttSnapshot());
  // The second mentee has exactly the same column ids, so a hidden set shared between mentees
  // would show up here.
  setSnapshot(mttSnapshot(), "other");
  auto* tab = showTab();
  ASSERT_EQ(tab->table()->visibleColumns().size(), 4u);
  click(visibleChild<QWidget>(tab->toolbar(), "vpMenteeColumnsButton"));
  // Searched for under the window, as is the check after closing that the panel is gone.
  auto* panel = window->findChild<MentorColumnVisibilityPanel*>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->width(), 300);
  EXPECT_LE(panel->height(), 460);
  save(panel, "mentee_tables_columns_dialog.png");
  auto rows = panel->findChildren<SelectableRow*>(QStringLiteral("vpMentorColumnToggle"));
  // The rows follow the order of the template's columns, so index 1 is "tic".
  ASSERT_EQ(rows.size(), 4);
  click(rows[1]);  // Ticker
  EXPECT_EQ(c->read(state::mentorHiddenColumnsProvider("mentee")), (std::set<std::string>{"tic"}));
  EXPECT_TRUE(c->read(state::mentorHiddenColumnsProvider("other")).empty());
  EXPECT_EQ(tab->table()->visibleColumns().size(), 3u);
  // The hidden column keeps its row, unticked, and its filter entry.
  EXPECT_EQ(panel->findChildren<SelectableRow*>(QStringLiteral("vpMentorColumnToggle")).size(), 4);
  click(visibleChild<QWidget>(panel, "vpMentorColumnsClose"));
  EXPECT_FALSE(window->findChild<MentorColumnVisibilityPanel*>());
  // The choice was stored at the click on the row; closing the dialog neither applies nor undoes
  // it.
  EXPECT_EQ(c->read(state::mentorHiddenColumnsProvider("mentee")), (std::set<std::string>{"tic"}));
}

TEST_F(MenteeTablesTabTest, PinsPerMenteeSheetTheLimitAndTheDrag) {
  setSnapshot(mttSnapshot());
  // A stored pin that names no metric any more is dropped.
  prefs->setStringList("metrics_pinned_mentee_S1", {"tradesCount", "noSuchMetric", "profitFactor", "avgMaeR"});
  // The stored list is written before the tab is built, under "metrics_pinned_" plus the scope key
  // of S1, so the pins are read from it. Four names go in and three known metrics come out, in the
  // stored order.
  auto* tab = showTab();
  MentorMetricsBanner* banner = tab->banner();
  ASSERT_TRUE(banner);
  // The notifiers live in the main container, so these references stay good for the whole test,
  // also when the banner is rebuilt.
  auto& s1 = n(state::pinnedMetricIdsProvider("mentee_S1"));
  auto& s2 = n(state::pinnedMetricIdsProvider("mentee_S2"));
  EXPECT_EQ(s1.state(), (std::vector<MetricId>{MetricId::tradesCount, MetricId::profitFactor, MetricId::avgMaeR}));
  s2.toggle(MetricId::sqn);
  // Kept as a copy, to be compared at the end after S1 has been dragged and filled up.
  const std::vector<MetricId> s2Pins = s2.state();
  EXPECT_EQ(s1.state().size(), 3u) << "the sheets keep their own pins";

  // A pin without data: the metric's own name, a dash and the mentee tooltip.
  banner->setExpanded(true);
  test::settle();
  // The fixture's statistics rows hold no MAE, so this pin is the one that has nothing to show.
  PinnedChip* noData = nullptr;
  for (PinnedChip* chip : banner->strip()->chips())
    if (chip->metric() == MetricId::avgMaeR) noData = chip;
  ASSERT_TRUE(noData);
  EXPECT_EQ(noData->labelText(), "avgMaeR");
  auto* dash = noData->findChild<QLabel*>(QStringLiteral("vpMetricNoData"));
  ASSERT_TRUE(dash);
  EXPECT_EQ(dash->text(), QStringLiteral("\u2014"));
  EXPECT_EQ(dash->toolTip(), "Not available in mentee's sheet");
  // The panel: five columns, Core in halves of 8, a session placeholder naming its column.
  ASSERT_TRUE(banner->panel());
  ASSERT_EQ(banner->panel()->columns().size(), 5);
  EXPECT_EQ(banner->panel()->columns()[0]->subColumnCount(), 2);
  // One row for each metric of the five columns, 29 in all: 16 in Core, which is split into two
  // halves of 8, then 2, 5, 3 and 3.
  EXPECT_EQ(banner->panel()->findChildren<MetricRow*>().size(), qsizetype(16 + 2 + 5 + 3 + 3)) << "realR is no row";
  auto* session = banner->panel()->findChild<QWidget*>(QStringLiteral("vpBreakdownBlock_wrSession"));
  ASSERT_TRUE(session);
  auto* sessionDash = session->findChild<QLabel*>(QStringLiteral("vpPlaceholderDash"));
  ASSERT_TRUE(sessionDash);
  EXPECT_TRUE(sessionDash->toolTip().contains("Session")) << sessionDash->toolTip().toStdString();

  // Dragging the first of three chips to the end moves it from 0 to 2.
  banner->enterPinEdit();
  test::settle();
  ASSERT_TRUE(banner->editBar());
  auto* count = banner->editBar()->findChild<QLabel*>(QStringLiteral("vpPinEditCount"));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->text(), "3 / 15");
  save(tab, "mentee_tables_banner_expanded.png");
  auto chips = banner->strip()->chips();
  ASSERT_EQ(chips.size(), 3);
  PinnedChip* first = chips[0];
  // The points are global, because chips can shift during the drag and local coordinates would
  // then mean a different place.
  const QPoint start = first->mapToGlobal(first->rect().center());
  // Twenty pixels beyond the right edge of the last chip, so the drop lies clearly after it and
  // not on it.
  const QPoint end = chips[2]->mapToGlobal(QPoint(chips[2]->width() + 20, chips[2]->height() / 2));
  // Maps the global point into the widget at the moment of sending. Each event goes to the chip
  // that was pressed, as it would while that chip holds the mouse.
  auto send = [](QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(first, QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(first, QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
  send(first, QEvent::MouseMove, end, Qt::LeftButton);
  // No button is listed on the release, since Qt reports the buttons still held after the event.
  send(first, QEvent::MouseButtonRelease, end, Qt::NoButton);
  test::settle();
  EXPECT_EQ(s1.state(), (std::vector<MetricId>{MetricId::profitFactor, MetricId::avgMaeR, MetricId::tradesCount}));

  // Fifteen pins: the sixteenth is refused and the other rows are disabled.
  for (int i = 0; s1.state().size() < 15; ++i) {
    // Goes through the metrics from the first one up until fifteen are pinned. Those already
    // pinned are skipped, because toggling them would unpin them, and so is realR, which has no
    // row in the panel.
    const auto id = static_cast<MetricId>(i);
    const auto& now = s1.state();
    if (id != MetricId::realR && std::find(now.begin(), now.end(), id) == now.end()) s1.toggle(id);
  }
  // At the limit toggle refuses a new pin by returning false and leaves the list as it was.
  EXPECT_FALSE(s1.toggle(MetricId::wrShort));
  EXPECT_EQ(s1.state().size(), 15u);
  test::settle();
  // The banner, the bar and the label are fetched again, as the added pins may have caused them to
  // be rebuilt.
  count = tab->banner()->editBar()->findChild<QLabel*>(QStringLiteral("vpPinEditCount"));
  EXPECT_EQ(count->text(), "15 / 15");
  // At the limit the pinned rows must stay enabled, or no pin could be removed to make room for
  // another.
  for (MetricRow* row : tab->banner()->panel()->findChildren<MetricRow*>())
    EXPECT_EQ(row->disabled(), !row->pinned()) << int(row->metric());
  EXPECT_EQ(s2.state(), s2Pins) << "the other sheet's pins are untouched";
  click(tab->banner()->editBar()->doneButton());
  EXPECT_FALSE(c->read(state::pinEditModeProvider));
}

TEST_F(MenteeTablesTabTest, TheRithmicStripFollowsTheSheetAndTheViewersConnection) {
  // Two sheets share the id A and the first one decides, so A counts as Rithmic. The last sheet
  // has a number for an id and must be passed over without an error.
  const state::JsonMapList sheets{Json{{"id", "A"}, {"broker_type", "rithmic"}}, Json{{"id", "B"}, {"broker_type", "manual"}},
                                  Json{{"id", "A"}, {"broker_type", "manual"}}, Json{{"id", 5}}};
  struct Case {
    std::optional<std::string> sheet;
    bool rithmic;
  } const cases[] = {{"A", true}, {"B", false}, {std::nullopt, false}, {"missing", false}};
  for (const Case& k : cases) EXPECT_EQ(menteeSheetIsRithmic(sheets, k.sheet), k.rithmic) << k.sheet.value_or("none");

  auto withConnection = [](const char* type, const char* status) {
    db::BrokerConnection conn;
    conn.id = "c1";
    conn.brokerType = type;
    conn.status = status;
    return state::BrokerConnectionList{conn};
  };
  // The viewer's connection counts only if it is both of the Rithmic type and connected; the last
  // two cases each miss one of the two.
  for (const auto& [list, viewerHas] :
       {std::pair{state::BrokerConnectionList{}, false}, std::pair{withConnection("rithmic", "connected"), true},
        std::pair{withConnection("rithmic", "disconnected"), false}, std::pair{withConnection("binance", "connected"), false}}) {
    // A child container that replaces nothing but the connection list. The list is copied into the
    // factory, so the override does not refer to the loop's variable.
    state::ProviderContainer own(*c, {state::brokerConnectionsProvider.overrideWith(
                                         [l = list](state::Ref&) { return state::StreamNotifier<state::BrokerConnectionList>::single(l); })});
    MenteeRithmicStrip rithmicSheet(own, sheets, std::string("A"));
    MenteeRithmicStrip manualSheet(own, sheets, std::string("B"));
    EXPECT_TRUE(rithmicSheet.showsStrip()) << "a Rithmic sheet shows it whatever the viewer has";
    EXPECT_EQ(manualSheet.showsStrip(), viewerHas);
    // The same widget moves from the manual sheet to the Rithmic one, so the strip must follow new
    // inputs and not only those given at construction.
    manualSheet.setInputs(sheets, std::string("A"));
    EXPECT_TRUE(manualSheet.showsStrip());
  }
}

TEST_F(MenteeTablesTabTest, BrokenSnapshotsShowTheirEmptyTexts) {
  // No sheets: the text alone, no toolbar.
  Json noSheets = mttSnapshot();
  // Trades, statistics and columns are still present; the lack of sheets alone is enough for the
  // empty text.
  noSheets["sheets"] = Json::array();
  setSnapshot(noSheets);
  auto* tab = showTab();
  EXPECT_TRUE(tab->emptyLabel()->isVisible());
  EXPECT_EQ(tab->emptyLabel()->text(), "No shared tables");
  EXPECT_FALSE(tab->toolbar());

  // A sheet without template and one without trades, and rows without text keys.
  Json broken = mttSnapshot();
  // S9 has neither a template nor trades, S2 has trades but no name, and the third sheet has a
  // number where an id belongs.
  broken["sheets"] = Json::array({{{"id", "S9"}, {"name", "Bare"}}, {{"id", "S2"}, {"template_id", "T1"}},
                                  {{"id", 17}, {"template_id", "T1"}}});
  // Placed on S2, so that the report opened at the end meets this trade beside three good ones.
  broken["trades"].push_back({{"id", 99}, {"sheet_id", "S2"}, {"data", "not a map"}});
  setSnapshot(broken);
  ASSERT_TRUE(tab->toolbar());
  // The first sheet is chosen even though it has nothing to show; the tab does not skip ahead to
  // one that has trades.
  EXPECT_EQ(tab->scopeKey(), "mentee_S9");
  ASSERT_TRUE(tab->table());
  EXPECT_TRUE(tab->table()->visibleColumns().empty());
  // The index is the position of the sub-tab's chip. Hyper Edge (6) and the psyche body (8) are
  // checked separately below.
  const std::pair<int, const char*> empties[] = {{4, "No data for distributions"},
                                                 {5, "No data for comparison"},
                                                 {7, "No data for the full report"}};
  for (const auto& [index, text] : empties) {
    showSubTab(index);
    auto* body = tab->subTabContent()->findChild<MenteeAnalysisBody*>();
    ASSERT_TRUE(body) << text;
    ASSERT_TRUE(body->emptyLabel()) << text;
    EXPECT_EQ(body->emptyLabel()->text(), text);
  }
  showSubTab(6);
  auto* edge = tab->subTabContent()->findChild<MenteeHyperEdgeBody*>();
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->shown(), MenteeHyperEdgeBody::Shown::empty) << "no trades: no search at all";
  showSubTab(8);
  EXPECT_TRUE(tab->subTabContent()->findChild<MenteePsycheBody*>());

  // The sheet with trades: its report reads the cells of the trades with a text id.
  chooseSheet("S2");
  showSubTab(7);
  auto* report = tab->subTabContent()->findChild<MenteeFullReportBody*>();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->emptyLabel());
  showSubTab(4);
  auto* distributions = tab->subTabContent()->findChild<MenteeDistributionsBody*>();
  ASSERT_TRUE(distributions);
  EXPECT_EQ(distributions->firstTitle(), "Risk Distribution");
  // The body fetched above stays in place and only its title changes, so it must listen to the
  // mode in its scope.
  tab->scope()->notifier(state::distributionMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_EQ(distributions->firstTitle(), "PnL Distribution");
}

// ---- the panel's figures whatever the pulled statistics rows lack --------------------------

// A mentee's own journal: three trades on the default template whose "Net PnL" cells sum to
// -863.03, kept in the mentee's database. `rows` are its statistics rows as the sync pushes
// them (what the cloud keeps of them, nulls left out), `chips` the figures the mentee's own
// banner makes of its rows, in the form the mentor's banner writes them (no currency).
struct MenteeJournal {
  std::string sheet, tpl;
  Json columns = Json::array(), trades = Json::array(), rows = Json::array();
  std::vector<MetricChipData> chips;

  // Builds a real database in the given directory and reads the results back from it. The database
  // closes on return, so whatever the tests need has been copied into the journal by then.
  static MenteeJournal make(const fs::path& dir) {
    MenteeJournal j;
    db::AppDatabase db([dir] { return dir; });
    const std::string u = "mentee";
    j.tpl = db::createDefaultTemplate(db, u);
    j.sheet = db.sheetsDao().createNewSheet(u, "Journal", j.tpl, std::string("USD"));
    // The template's columns are found by their semantic type, since a cell is stored under its
    // column's id. The later at() throws if the default template lacks one of the columns used.
    std::map<std::string, std::string> idOf;
    for (const auto& c : db.templateDao().getColumnsForTemplate(j.tpl)) {
      if (c.semanticType) idOf[*c.semanticType] = c.id;
      Json col = {{"id", c.id},        {"template_id", c.templateId}, {"display_name", c.displayName},
                  {"data_type", c.dataType}, {"sort_order", c.sortOrder}, {"width", c.width}};
      if (c.semanticType) col["semantic_type"] = *c.semanticType;
      j.columns.push_back(col);
    }
    struct Cells {
      const char *when, *dir, *result;
      double gross, fee, net, mae;
    };
    // Net is gross less fee in each line: -480 - 20 = -500, -390 - 10 = -400 and 45 - 8.03 =
    // 36.97, which together make -863.03.
    const Cells cells[] = {{"2026-01-05T14:30:00.000Z", "Long", "Loss", -480, 20, -500, -1.2},
                           {"2026-01-06T14:30:00.000Z", "Short", "Loss", -390, 10, -400, -1.4},
                           {"2026-01-07T14:30:00.000Z", "Long", "Win", 45, 8.03, 36.97, -0.3}};
    for (int i = 0; i < 3; ++i) {
      const Cells& k = cells[i];
      Json data = {{idOf.at("ENTRY_DATETIME"), k.when}, {idOf.at("TICKER"), "ES"},     {idOf.at("DIRECTION"), k.dir},
                   {idOf.at("TRADE_RESULT"), k.result}, {idOf.at("PNL_GROSS"), k.gross}, {idOf.at("TOTAL_FEE"), k.fee},
                   {idOf.at("PNL_NET"), k.net},         {idOf.at("RISK_DOLLARS"), 250},  {idOf.at("MAE_R"), k.mae}};
      db::TradesCompanion t;
      t.id = "01JMENTEEPNL000000000000" + std::to_string(i);
      t.userId = u;
      t.sheetId = db::Value<std::optional<std::string>>(std::in_place, j.sheet);
      t.data = data;
      t.createdAt = 1'767'225'600 + i;
      t.updatedAt = 1'767'225'600 + i;
      // No statistics row is written here. The rows read below come from the insertion, so the
      // trades have to be in place first.
      db.tradesDao().insertTrade(t);
      j.trades.push_back({{"id", *t.id}, {"user_id", u}, {"sheet_id", j.sheet}, {"data", data}});
    }
    // The mentee's own figures are worked out from the complete database rows, while the rows
    // collected beside them are the reduced form that is pushed. The mentor's panel has to reach
    // the former from the latter.
    StatisticsEngine::List own;
    for (const auto& row : db.statsDao().getStatsForUser(u)) {
      own.push_back(db::TradeStatsMapper::toDomain(row));
      const Json full = serializeTradeStats(row);
      Json pushed = Json::object();
      for (auto it = full.begin(); it != full.end(); ++it)
        if (!it->is_null()) pushed[it.key()] = *it;
      j.rows.push_back(pushed);
    }
    j.chips = buildAvailableMetrics(StatisticsEngine::computeSummary(own), StatisticsEngine::computeDetailedBreakdown(own));
    return j;
  }
  // The rows and trades are passed in so that a case can edit its copies, while the columns and
  // the sheet always come from the journal.
  Json snapshot(const Json& rows, const Json& trades) const {
    return Json{{"sheets", Json::array({{{"id", sheet}, {"name", "Journal"}, {"template_id", tpl}}})},
                {"template_columns", columns},
                {"trades", trades},
                {"trade_stats_data", rows},
                {"trade_comments", Json::array()}};
  }
  // Looks only at chips of kind 1. The text "(none)" marks a metric without such a chip, so a
  // comparison fails visibly and does not crash.
  std::string chipOf(MetricId id) const {
    for (const auto& c : chips)
      if (c.id == id && c.kind == 1) return c.value;
    return "(none)";
  }
};

// What the expanded panel's row of a metric shows.
std::string panelValue(MentorMetricsBanner* banner, MetricId id) {
  // Each way of finding nothing has its own text, so a failed comparison tells whether the panel,
  // the row or the value was absent.
  if (!banner->panel()) return "(no panel)";
  auto* row = banner->panel()->findChild<QWidget*>(QStringLiteral("vpMetricRow_") + QString::fromUtf8(metricIdName(id)));
  if (!row) return "(no row)";
  for (auto* l : row->findChildren<QLabel*>())
    if (l->objectName() == QStringLiteral("vpMetricValue") || l->objectName() == QStringLiteral("vpMetricNoData"))
      return l->text().toStdString();
  return "(no value)";
}

TEST_F(MenteeTablesTabTest, TheExpandedPanelShowsTheMenteesOwnFiguresWhateverThePulledRowsLack) {
  // A directory of its own keeps the mentee's database apart from the viewer's, which lies
  // directly in root.
  const fs::path menteeDir = root / "mentee_device";
  fs::create_directories(menteeDir);
  const MenteeJournal journal = MenteeJournal::make(menteeDir);
  ASSERT_EQ(journal.rows.size(), 3u);
  // Checks the journal itself first. If its own net figure or fee drag were absent, the
  // comparisons below would say nothing about the panel.
  ASSERT_NE(journal.chipOf(MetricId::pnlNet).find("863.03"), std::string::npos) << journal.chipOf(MetricId::pnlNet);
  ASSERT_NE(journal.chipOf(MetricId::feeDrag), "(none)");
  // Every row but the mentee's own and the one holding disagreeing values: the Net PnL and
  // the figures made of it, the fees and the MAE are the mentee's own.
  const MetricId figures[] = {MetricId::pnlNet,     MetricId::totalR,   MetricId::wrTrades, MetricId::profitFactor,
                              MetricId::expectancy, MetricId::avgWin,   MetricId::payoffRatio, MetricId::feeDrag,
                              MetricId::feePerRisk, MetricId::avgMaeR};
  const std::string dash = "\u2014";
  using Edit = std::function<void(Json& rows, Json& trades)>;
  // Turns an edit of one row into an edit of the whole snapshot. The inner function is copied,
  // because the case keeps it after this call has returned.
  auto eachRow = [](std::function<void(Json&)> f) { return Edit([f](Json& rows, Json&) { for (Json& r : rows) f(r); }); };
  // The id of the Net PnL column, found by semantic type; the last case needs it to remove that
  // cell from each trade.
  const std::string netPnlCell = [&] {
    for (const Json& c : journal.columns)
      if (c.value("semantic_type", "") == "PNL_NET") return c.value("id", "");
    return std::string();
  }();
  struct Case {
    const char* name;
    Edit edit;
    std::string net;  // empty: the mentee's own figures, all of them
  };
  // An empty net text means that the ten figures must all equal the mentee's. Otherwise only the
  // Net PnL is compared, with the text given in the case.
  const Case cases[] = {
      {"the rows as the cloud keeps them (no total fee, MAE or currency)", [](Json&, Json&) {}, ""},
      {"rows of an older version, without pnl_net", eachRow([](Json& r) { r.erase("pnl_net"); }), ""},
      {"rows with a null pnl_net", eachRow([](Json& r) { r["pnl_net"] = nullptr; }), ""},
      {"one row written before its net PnL was known",
       [](Json& rows, Json&) { rows[2].erase("pnl_net"); }, ""},
      {"rows of an older version without result, risk or gross PnL", eachRow([](Json& r) {
         // With these six keys gone the row says nothing of result, risk or profit, so the figures
         // can only come from the trade's cells.
         for (const char* k : {"pnl_net", "trade_result", "risk_dollars", "pnl_gross", "r_value", "r_value_net"}) r.erase(k);
       }), ""},
      {"pnl_net as a text with a minus sign that is not a hyphen",
       eachRow([](Json& r) { r["pnl_net"] = "\u2212" + formatNumber(-r.value("pnl_net", 0.0)); }), ""},
      {"pnl_net as a text with a currency sign", eachRow([](Json& r) { r["pnl_net"] = "$" + formatNumber(r.value("pnl_net", 0.0)); }), ""},
      {"keys in capitals", eachRow([](Json& r) {
         // The value is copied under the new key before the old one is erased; the other way round
         // it would be lost.
         r["PNL_NET"] = r["pnl_net"];
         r.erase("pnl_net");
       }), ""},
      {"a trade pulled before its statistics row", [](Json& rows, Json&) { rows.erase(rows.begin() + 1); }, ""},
      {"no statistics rows at all", [](Json& rows, Json&) { rows = Json::array(); }, ""},
      {"rows that disagree with the cells keep their own values", [](Json& rows, Json&) {
         // The rows hold -1, -2 and -3, so the panel must show -6. A value that is present in the
         // row wins over the cell, whose sum would be -863.03.
         for (size_t i = 0; i < rows.size(); ++i) rows[i]["pnl_net"] = -double(i + 1);
       }, formatMoneyFull("", -6)},
      {"no trade has a net PnL anywhere", [&](Json& rows, Json& trades) {
         // Gross PnL and fee are still in the cells here, and a dash is expected all the same: the
         // net figure is not worked out from those two.
         for (Json& r : rows) r.erase("pnl_net");
         for (Json& t : trades) t["data"].erase(netPnlCell);
       }, dash},
  };
  // The pin is toggled only if it is not there yet, since toggling a pinned metric would remove it
  // and the chip check below needs it.
  auto& pins = n(state::pinnedMetricIdsProvider("mentee_" + journal.sheet));
  if (std::find(pins.state().begin(), pins.state().end(), MetricId::pnlNet) == pins.state().end())
    pins.toggle(MetricId::pnlNet);
  bool shown = false;
  MenteeTablesTab* tab = nullptr;
  for (const Case& k : cases) {
    // Each case starts again from the journal's untouched rows and trades, so edits do not pile
    // up.
    Json rows = journal.rows, trades = journal.trades;
    k.edit(rows, trades);
    setSnapshot(journal.snapshot(rows, trades));
    // The tab is built once, after the first snapshot, and then takes the other cases as updates.
    // This also checks that no figure of an earlier case is left standing.
    if (!shown) {
      tab = showTab({1400, 860});
      shown = true;
    }
    // Fetched anew for each case, because a new snapshot may replace the banner, and expanded
    // again for the same reason.
    MentorMetricsBanner* banner = tab->banner();
    ASSERT_TRUE(banner) << k.name;
    banner->setExpanded(true);
    test::settle();
    ASSERT_TRUE(banner->panel()) << k.name;
    if (k.net.empty()) {
      for (MetricId id : figures)
        EXPECT_EQ(panelValue(banner, id), journal.chipOf(id)) << k.name << ": " << metricIdName(id);
    } else {
      EXPECT_EQ(panelValue(banner, MetricId::pnlNet), k.net) << k.name;
    }
    // The pinned chip beside the panel says the same.
    const auto& pinned = banner->model().pinnedSlots;
    const auto chip = std::find_if(pinned.begin(), pinned.end(), [](const PinnedSlot& p) { return p.metric == MetricId::pnlNet; });
    ASSERT_NE(chip, pinned.end()) << k.name;
    // A pinned metric without data has a slot but no chip value, and its slot then counts as the
    // dash that the panel shows.
    EXPECT_EQ(chip->chip ? chip->chip->value : dash, panelValue(banner, MetricId::pnlNet)) << k.name;
    // The comma is part of the match, so only the case without pnl_net is saved as a picture; the
    // similar name without a comma does not match.
    if (std::string(k.name).rfind("rows of an older version, without", 0) == 0)
      save(tab, "mentee_metrics_panel_older_rows.png");
  }
}

}  // namespace
}  // namespace vp
