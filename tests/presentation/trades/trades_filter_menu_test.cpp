// The toolbar's filter controls: the funnel, the sliders menu with its four categories,
// and the manual broker sync under Source.
#include "presentation/screens/trades/widgets/trades_filter_menu.h"

#include <QLabel>

#include "domain/utils/time_utils.h"
#include "presentation/screens/connections/sync_progress_dialog.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/broker_sync_provider.h"
#include "state/providers/sync_cooldown_provider.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

class FilterMenuTest : public TradesGridTest {
 protected:
  void showToolbar(int width = 1000, int height = 600) {
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    toolbar = new TradesToolbar(c(), window.get());
    toolbar->setGeometry(0, 0, width, 42);
    window->show();
    test::settle();
  }
  void TearDown() override {
    toolbar = nullptr;
    TradesGridTest::TearDown();
  }
  FilterPopupButton* popup() const { return toolbar->filterPopupButton(); }
  FilterMenuLayer* menu() const { return popup()->menu(); }
  void open() {
    if (!popup()->isMenuOpen()) QTest::mouseClick(popup()->button(), Qt::LeftButton);
    test::settle();
    ASSERT_NE(menu(), nullptr);
  }
  void expand(const std::string& key) {
    QTest::mouseClick(menu()->categoryRow(key), Qt::LeftButton);
    test::settle();
  }
  FilterCategoryData category(const std::string& key) {
    for (auto& cat : buildFilterCategories(c()))
      if (cat.key == key) return cat;
    return {};
  }
  void addCurrencyTrade(const std::string& id, const char* currency) {
    addTrade(id, Json::object(), 1);
    conn().run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, asset) VALUES (?, ?, 's1', ?)",
               id, std::string(kUser), std::string(currency));
  }
  void addConnection(const std::string& id, std::optional<int64_t> lastSyncSec) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "last_sync_at, created_at, updated_at) VALUES (?, ?, 'tradovate', 'Main', 'connected', 'ref', ?, 0, 0)",
               id, std::string(kUser), lastSyncSec);
    conn().run("UPDATE sheets SET broker_connection_id = ?, broker_type = 'tradovate' WHERE id = 's1'", id);
    c().invalidate(state::currentSheetProvider);
    test::settle();
  }
  QString lastSnack() const {
    const auto bars = window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"));
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  void saveWindow(const char* name) {
    QTest::qWait(200);
    window->grab().toImage().save(test::screensDir() + "/" + name);
  }

  TradesToolbar* toolbar = nullptr;
};

TEST_F(FilterMenuTest, CategoriesFollowSelectionsCountsAndColumns) {
  addTrade("m1", Json::object(), 1);
  addTrade("m2", Json::object(), 2);
  addTrade("m3", Json::object(), 3);
  addTrade("imp", Json::object(), 4, "s1", "csv_import", "backtest");
  showToolbar();
  open();
  for (const char* key : {"currency", "ctx", "source", "asset"}) {
    auto* row = menu()->categoryRow(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->height(), 28);
  }
  // No currencies: dimmed, "—", does not open; a stored choice does not count.
  c().notifier(state::selectedCurrencyProvider).set({"EUR"});
  test::settle();
  auto* currency = menu()->categoryRow("currency");
  EXPECT_TRUE(currency->rowDisabled());
  EXPECT_EQ(currency->summaryText(), QStringLiteral("—"));
  EXPECT_EQ(currency->summaryColor(), colors::disabledText);
  EXPECT_EQ(currency->labelColor(), colors::disabledText);
  expand("currency");
  EXPECT_TRUE(menu()->expanded().empty());
  EXPECT_FALSE(popup()->badge()->isVisible());

  expand("source");
  QStringList sources;
  for (auto* row : menu()->optionRows("source")) sources << row->text();
  EXPECT_EQ(sources, QStringList({"Manual Entry (3)", "CSV Import (1)", "Auto-Sync", "User-organized"}));
  expand("ctx");
  QStringList contexts;
  for (auto* row : menu()->optionRows("ctx")) contexts << row->text();
  EXPECT_EQ(contexts, QStringList({"Live (3)", "Backtest (1)", "Demo", "Paper"}));

  const struct {
    const char* what;
    std::function<void()> act;
    const char* key;
    QString summary;
    bool green;
    int badge;
  } steps[] = {
      {"one source", [&] { QTest::mouseClick(menu()->optionRows("source")[0], Qt::LeftButton); }, "source",
       "Manual Entry", true, 1},
      {"two sources", [&] { QTest::mouseClick(menu()->optionRows("source")[1], Qt::LeftButton); }, "source",
       "Multi (2)", true, 1},
      {"and a context", [&] { QTest::mouseClick(menu()->optionRows("ctx")[1], Qt::LeftButton); }, "ctx", "Backtest",
       true, 2},
  };
  for (const auto& k : steps) {
    SCOPED_TRACE(k.what);
    k.act();
    test::settle();
    ASSERT_TRUE(popup()->isMenuOpen());
    auto* row = menu()->categoryRow(k.key);
    EXPECT_EQ(row->summaryText(), k.summary);
    EXPECT_EQ(row->summaryColor(), k.green ? colors::accent : colors::secondaryText);
    EXPECT_EQ(popup()->badge()->count(), k.badge);
    EXPECT_TRUE(popup()->badge()->isVisible());
    EXPECT_EQ(popup()->button()->color(), colors::accent);
  }
  EXPECT_TRUE(menu()->optionRows("source")[0]->checked());
  EXPECT_EQ(c().read(state::selectedSourceProvider),
            (state::SourceSet{db::TradeSource::manual, db::TradeSource::csvImport}));
  EXPECT_EQ(menu()->expanded(), (std::set<std::string>{"source", "ctx"}));
  saveWindow("trades_filter_menu.png");

  // Closing forgets the open categories, not the selections.
  QTest::mouseClick(popup()->button(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(popup()->isMenuOpen());
  open();
  EXPECT_TRUE(menu()->expanded().empty());
  EXPECT_EQ(popup()->badge()->count(), 2);
}

TEST_F(FilterMenuTest, CurrencyOptionsShowSymbolAndCodeAndDropVanishedChoices) {
  addCurrencyTrade("e", "EUR");
  addCurrencyTrade("u", "USD");
  addCurrencyTrade("x", "CHF");
  showToolbar();
  open();
  ASSERT_EQ(c().read(state::availableCurrenciesProvider).size(), 3u);
  expand("currency");
  QStringList texts;
  for (auto* row : menu()->optionRows("currency")) texts << row->text();
  EXPECT_EQ(texts, QStringList({"CHF", "€ EUR", "$ USD"}));
  QTest::mouseClick(menu()->optionRows("currency")[1], Qt::LeftButton);
  test::settle();
  EXPECT_EQ(menu()->categoryRow("currency")->summaryText(), QStringLiteral("€ EUR"));
  EXPECT_EQ(popup()->badge()->count(), 1);
  // The chosen currency leaves the sheet: out of the effective choice and the badge.
  conn().run("UPDATE trade_stats_data SET asset = 'USD' WHERE trade_id = 'e'");
  test::settle();
  EXPECT_EQ(category("currency").summary, QStringLiteral("All"));
  EXPECT_EQ(popup()->badge()->count(), 0);
}

TEST_F(FilterMenuTest, AssetClassOpensOnceTheTemplateHasItsColumn) {
  addTrade("f", Json{{"ac", " Futures "}}, 1);
  addTrade("g", Json{{"ac", "Bonds"}}, 2);
  showToolbar();
  open();
  EXPECT_TRUE(menu()->categoryRow("asset")->rowDisabled());
  c().notifier(state::selectedAssetClassProvider).set({"Futures"});
  test::settle();
  EXPECT_EQ(popup()->badge()->count(), 0);
  addColumn("ac", "ASSET_CLASS", "dropdown", 0);
  test::settle();
  ASSERT_TRUE(popup()->isMenuOpen());
  EXPECT_FALSE(menu()->categoryRow("asset")->rowDisabled());
  EXPECT_EQ(popup()->badge()->count(), 1);
  expand("asset");
  QStringList texts;
  for (auto* row : menu()->optionRows("asset")) texts << row->text();
  EXPECT_EQ(texts, QStringList({"Stocks", "Futures (1)", "Options", "Forex", "Crypto Spot", "Crypto Futures"}));
}

TEST_F(FilterMenuTest, MenuIsClampedToTheWindowAndEscapeClosesIt) {
  const struct {
    QRect anchor;
    QSize window;
    FilterMenuGeometry expected;
  } cases[] = {
      {{700, 10, 28, 28}, {1000, 600}, {468, 44, 540}},
      {{980, 10, 28, 28}, {1000, 600}, {732, 44, 540}},
      {{20, 10, 28, 28}, {1000, 600}, {8, 44, 540}},
      {{20, 10, 28, 28}, {200, 100}, {8, 44, 40}},
  };
  for (const auto& k : cases) EXPECT_EQ(filterMenuGeometry(k.anchor, k.window), k.expected) << k.anchor.x();

  showToolbar(600, 400);
  open();
  const QRect panel = menu()->panel()->geometry();
  EXPECT_TRUE(menu()->panel()->isVisible());
  EXPECT_EQ(panel.width(), 260);
  EXPECT_LE(panel.right(), 600 - 8);
  EXPECT_EQ(panel.top(), popup()->mapTo(window.get(), QPoint(0, 0)).y() + 28 + 6);
  EXPECT_EQ(window->focusWidget(), menu());
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(menu(), &other);
  EXPECT_FALSE(other.isAccepted());
  EXPECT_TRUE(popup()->isMenuOpen());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menu(), &escape);
  EXPECT_TRUE(escape.isAccepted());
  test::settle();
  EXPECT_FALSE(popup()->isMenuOpen());
  // A click outside closes it too.
  open();
  QTest::mouseClick(menu(), Qt::LeftButton, {}, QPoint(5, 300));
  test::settle();
  EXPECT_FALSE(popup()->isMenuOpen());
}

TEST_F(FilterMenuTest, FunnelShowsThePanelStateAndActiveColumnFilters) {
  showToolbar();
  auto* funnel = toolbar->filterIconButton();
  const struct {
    const char* what;
    state::FilterMap filters;
    bool open;
    const char* tooltip;
    bool highlighted, filled, dot;
  } cases[] = {
      {"nothing", {}, false, "Filter", false, false, false},
      {"empty texts and the last-N limit are no column filters", {{"a", ""}, {state::kLastNTradesKey, "5"}}, false,
       "Filter", false, false, false},
      {"two column filters", {{"a", "x"}, {"b", "y"}}, false, "Filter (2 active)", true, false, true},
      {"panel open", {}, true, "Filter", true, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c().notifier(state::filterStateProvider).set(k.filters);
    c().notifier(state::filterPanelOpenProvider).set(k.open);
    test::settle();
    // The tooltip also shows the panel's shortcut; the name a screen reader hears is the text alone.
    EXPECT_EQ(funnel->toolTip(), QString(k.tooltip) + " (" + QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText) + ")");
    EXPECT_EQ(funnel->accessibleName(), QString(k.tooltip));
    EXPECT_EQ(funnel->highlighted(), k.highlighted);
    EXPECT_EQ(funnel->filled(), k.filled);
    EXPECT_EQ(funnel->showsDot(), k.dot);
    EXPECT_EQ(funnel->iconColor(), k.highlighted ? colors::accent : colors::secondaryText);
  }
  QTest::mouseClick(funnel, Qt::LeftButton);
  EXPECT_FALSE(c().read(state::filterPanelOpenProvider));
  QTest::mouseClick(funnel, Qt::LeftButton);
  EXPECT_TRUE(c().read(state::filterPanelOpenProvider));
}

// "Sync Now" is offered only where a sync can happen: on a sheet bound to a live connection
// that is not a file import's.
TEST_F(FilterMenuTest, SyncNowOnlyOnASheetWhoseConnectionCanSync) {
  const struct {
    const char* what;
    const char* status;  // none: the connection is not there
    bool offered;
  } cases[] = {{"connected", "connected", true}, {"file import", "manual", false}, {"gone", nullptr, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string id = std::string("conn-") + k.what;
    if (k.status)
      conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
                 "created_at, updated_at) VALUES (?, ?, 'tradovate', 'Main', ?, ?, 0, 0)",
                 id, std::string(kUser), std::string(k.status), id);
    conn().run("UPDATE sheets SET broker_connection_id = ?, broker_type = 'tradovate' WHERE id = 's1'", id);
    c().invalidate(state::currentSheetProvider);
    test::settle();
    if (!toolbar) showToolbar();
    open();
    expand("source");
    const auto* footer = menu()->syncFooter();
    EXPECT_EQ(footer != nullptr && footer->isVisibleTo(menu()), k.offered);
    QTest::keyClick(menu(), Qt::Key_Escape);
    test::settle();
  }
}

TEST_F(FilterMenuTest, SyncNowWaitsOutTheIntervalOnTheClocksTicks) {
  const int64_t lastSync = 1'800'000'000;
  addConnection("conn", lastSync);
  auto& clock = c().notifier(state::cooldownClockProvider);
  clock.set((lastSync + 10 * 60) * 1000);
  showToolbar();
  open();
  expand("source");
  auto* footer = menu()->syncFooter();
  ASSERT_NE(footer, nullptr);
  const struct {
    int64_t since;  // seconds after the last sync
    bool enabled;
    const char* tooltip;
  } ticks[] = {
      {10 * 60, false, "Manual sync available in 20 min (once every 30 min)"},
      {29 * 60 + 30, false, "Manual sync available in <1 min (once every 30 min)"},
      {30 * 60 + 20, true, "Sync trades from broker"},
  };
  for (const auto& k : ticks) {
    SCOPED_TRACE(k.since);
    clock.set((lastSync + k.since) * 1000);
    test::settle();
    footer = menu()->syncFooter();
    EXPECT_EQ(footer->syncEnabled(), k.enabled);
    EXPECT_EQ(footer->syncButton()->interactive(), k.enabled);
    EXPECT_EQ(footer->buttonColor(), k.enabled ? colors::accent : colors::secondaryText);
    EXPECT_EQ(footer->buttonText(), QStringLiteral("Sync Now"));
    EXPECT_EQ(footer->tooltipText(), QString(k.tooltip));
  }
  // Any running sync makes it inert with the hourglass.
  c().notifier(state::syncProgressProvider).set(state::SyncProgress{"elsewhere", "Other", "Connecting...", false});
  test::settle();
  footer = menu()->syncFooter();
  EXPECT_FALSE(footer->syncEnabled());
  EXPECT_TRUE(footer->showsHourglass());
  EXPECT_EQ(footer->buttonText(), QStringLiteral("Syncing…"));
  c().notifier(state::syncProgressProvider).set(std::nullopt);
  test::settle();
  EXPECT_TRUE(menu()->syncFooter()->syncEnabled());
}

TEST_F(FilterMenuTest, AFailedSyncShowsItsResultAndTheSyncError) {
  addConnection("conn", std::nullopt);
  showToolbar();
  open();
  expand("source");
  QTest::mouseClick(menu()->syncFooter()->syncButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(popup()->isMenuOpen());
  EXPECT_EQ(lastSnack(), QStringLiteral("Sync error: broker-sync server unreachable"));
  auto* dialog = window->findChild<SyncProgressDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("Sync Complete"));
  EXPECT_TRUE(dialog->resultText().contains("broker-sync server unreachable"));
  EXPECT_TRUE(dialog->doneButton()->isVisible());
  EXPECT_FALSE(dialog->reauthButton()->isVisible());
  saveWindow("trades_sync_result.png");
  QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
  test::settle();
  QTest::qWait(400);
  EXPECT_FALSE(c().read(state::syncProgressProvider).has_value());
}

TEST_F(FilterMenuTest, WithoutAnyProgressTheDialogClosesItself) {
  showToolbar();
  const struct {
    const char* what;
    const char* type;
    QString snack;
  } cases[] = {{"MetaTrader", "mt4", QString()}, {"a missing connection", nullptr, "Sync error: Connection not found"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.type)
      conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
                 "created_at, updated_at) VALUES ('m', ?, ?, 'MT', 'connected', 'ref', 0, 0)",
                 std::string(kUser), std::string(k.type));
    runBrokerSync(toolbar, c(), k.type ? "m" : "missing");
    test::settle();
    QTest::qWait(400);
    test::settle();
    EXPECT_EQ(window->findChild<SyncProgressDialog*>(), nullptr);
    if (!k.snack.isEmpty()) { EXPECT_EQ(lastSnack(), k.snack); }
  }
}

}  // namespace
}  // namespace vp::ui_tests

namespace vp::ui_tests {
namespace {

TEST_F(FilterMenuTest, ProgressDialogFollowsTheRunningSyncAndOffersReentry) {
  showToolbar();
  auto& progress = c().notifier(state::syncProgressProvider);
  progress.set(state::SyncProgress{"conn", "Main", "Connecting to Main...", false});
  showSyncProgressDialog(toolbar, c());
  test::settle();
  auto* dialog = window->findChild<SyncProgressDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("Syncing..."));
  EXPECT_EQ(dialog->message(), QStringLiteral("Connecting to Main..."));
  EXPECT_FALSE(dialog->doneButton()->isVisible());
  SyncResult failed;
  failed.errors = 1;
  failed.errorMessages = {"Invalid credentials"};
  progress.set(state::SyncProgress{"conn", "Main", "Sync failed", true, failed, true});
  test::settle();
  EXPECT_EQ(dialog->title(), QStringLiteral("Sync Complete"));
  EXPECT_TRUE(dialog->reauthButton()->isVisible());
  EXPECT_EQ(dialog->reauthLabel(), QStringLiteral("Re-enter Main credentials"));
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(c().read(state::syncProgressProvider).has_value());
}

}  // namespace
}  // namespace vp::ui_tests
