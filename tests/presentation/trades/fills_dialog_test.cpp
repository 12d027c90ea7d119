// The fills dialog over a real database: the table and its empty states, the split with
// its preview, and the provenance banner with Unmerge and Unsplit.
#include "presentation/screens/trades/widgets/fills_dialog.h"

#include <QLabel>
#include <QToolTip>

#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/screens/trades/widgets/fills_provenance_banner.h"
#include "presentation/screens/trades/widgets/merge_bottom_bar.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/kit_control.h"
#include "state/providers/stream_notifier.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

constexpr int64_t kT0 = 1736085600000;  // 2025-01-05 14:00 UTC

class FillsDialogTest : public TradesGridTest {
 protected:
  void SetUp() override {
    TradesGridTest::SetUp();
    addColumn("tk", "TICKER", "text", 0);
    addColumn("ep", "ENTRY_PRICE", "number", 1);
    addColumn("dr", "DIRECTION", "dropdown", 2);
  }
  void fillOf(const std::string& id, const std::string& tradeId, int64_t minute, const char* side, double qty,
              double price = 100, std::optional<std::string> hash = std::nullopt) {
    db::TradeFillsCompanion f;
    f.id = id;
    f.tradeId = tradeId;
    f.userId = std::string(kUser);
    f.sheetId = std::optional<std::string>("s1");
    f.fillTime = kT0 + minute * 60000;
    f.side = std::string(side);
    f.price = price;
    f.quantity = qty;
    f.commission = 0.5;
    f.verifiedHash = hash;
    f.createdAt = 1;
    f.updatedAt = 1;
    db->tradeFillsDao().insertFills({f});
  }
  db::Trade tradeRow(const std::string& id) { return *db->tradesDao().getTradeById(id); }
  void ensureWindow() {
    if (window) return;
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    window->show();
    test::settle();
  }
  FillsDialog* open(const std::string& id, FillsDialogMode mode = FillsDialogMode::view) {
    ensureWindow();
    showFillsDialog(window.get(), c(), mode, tradeRow(id));
    test::settle();
    return window->findChild<FillsDialog*>();
  }
  FillsDialog* shown() const { return window->findChild<FillsDialog*>(); }
  QString lastSnack() const {
    const auto bars = window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"));
    return bars.isEmpty() ? QString() : bars.back()->text();
  }
  void clickRow(FillsDialog* d, const std::string& fillId) {
    const int row = d->table()->model()->rowOf(fillId);
    ASSERT_GE(row, 0) << fillId;
    QTest::mouseClick(d->table()->rows()->viewport(), Qt::LeftButton, {}, d->table()->rowRect(row).center());
    test::settle();
  }
  void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  // A trade of 5 + 2 contracts a side: the pair b2/s2 can be split off.
  void addSplittable(const std::string& id) {
    addTrade(id, Json{{"tk", "ES"}, {"ep", 100}, {"dr", "Long"}}, 5, "s1", "api_sync");
    fillOf(id + "b1", id, 0, "BUY", 5, 100, "h1");
    fillOf(id + "b2", id, 1, "BUY", 2, 101, "h2");
    fillOf(id + "s1", id, 2, "SELL", 5, 103);
    fillOf(id + "s2", id, 3, "SELL", 2, 102);
    fillOf(id + "b3", id, 4, "BUY", 1, 100);
    fillOf(id + "s3", id, 5, "SELL", 1, 100);
  }
  void save(const char* name) {
    QTest::qWait(400);  // past the fade-in
    window->grab().save(test::screensDir() + "/" + name);
  }
};

TEST_F(FillsDialogTest, SplitsTheChosenFillsOutAndReportsTheQuantities) {
  addSplittable("t");
  FillsDialog* d = open("t");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->size(), QSize(920, 720));
  EXPECT_EQ(d->titleText(), QStringLiteral("ES"));
  EXPECT_TRUE(d->metaText().contains(QStringLiteral(" · 6 fills · PnL $")));
  EXPECT_EQ(d->table()->verifiedText(), QStringLiteral("2 / 6 broker-verified"));
  EXPECT_TRUE(d->canSplit());
  EXPECT_EQ(d->splitChip()->toolTip(), QString());
  EXPECT_FALSE(d->footer()->isVisible());

  click(d->splitChip());
  EXPECT_EQ(d->mode(), FillsDialogMode::split);
  EXPECT_EQ(d->titleText(), QStringLiteral("Split trade"));
  EXPECT_TRUE(d->footer()->isVisible());
  EXPECT_EQ(d->plan()->newCard()->title(), QStringLiteral("New trade (0 fills)"));
  EXPECT_FALSE(d->plan()->keptCard()->valid());
  clickRow(d, "ts3");
  clickRow(d, "tb3");
  clickRow(d, "ts3");  // off again
  clickRow(d, "ts2");
  clickRow(d, "tb2");
  clickRow(d, "tb3");  // off again
  // Insertion order is the order handed to the store.
  EXPECT_EQ(d->selection(), (std::vector<std::string>{"ts2", "tb2"}));
  EXPECT_EQ(d->statusText(), QStringLiteral("2 of 6 fills selected · balanced"));
  EXPECT_EQ(d->splitButtonText(), QStringLiteral("Split 2 fills out"));
  EXPECT_TRUE(d->canConfirm());
  EXPECT_EQ(d->plan()->newCard()->title(), QStringLiteral("New trade · 2 fills extracted"));
  EXPECT_EQ(d->plan()->newCard()->values(),
            (std::vector<QString>{"2", "101.00", "102.00", "$1.00"}));  // 2 × 1 − 2 × 0.5 commissions
  EXPECT_EQ(d->plan()->keptCard()->values(), (std::vector<QString>{"6", "100.00", "102.50", "$13.00"}));
  save("fills_dialog_split_preview.png");

  click(d->splitButton());
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(lastSnack(), QStringLiteral("Split into 2 trades · qty 6 + 2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE trade_id = 't' AND deleted_at IS NULL"), 4);
}

TEST_F(FillsDialogTest, AStoreRefusalKeepsSplitModeAndTheSelection) {
  addSplittable("t");
  FillsDialog* d = open("t", FillsDialogMode::split);
  ASSERT_NE(d, nullptr);
  for (const char* id : {"tb2", "ts2", "tb3", "ts3"}) clickRow(d, id);
  // A sync removes two chosen fills meanwhile: what is left still balances, the store refuses.
  conn().run("UPDATE trade_fills SET deleted_at = 5 WHERE id IN ('tb3', 'ts3')");
  test::settle();
  EXPECT_EQ(d->table()->model()->rowCount(), 4);
  EXPECT_EQ(d->statusText(), QStringLiteral("4 of 4 fills selected · balanced"));
  ASSERT_TRUE(d->canConfirm());
  click(d->splitButton());
  ASSERT_EQ(shown(), d);
  EXPECT_TRUE(lastSnack().startsWith(QStringLiteral("Split failed: Bad state: splitTrade: "))) << lastSnack().toStdString();
  EXPECT_EQ(d->mode(), FillsDialogMode::split);
  EXPECT_EQ(d->selection().size(), 4u);
  EXPECT_FALSE(d->busy());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 1);
}

TEST_F(FillsDialogTest, TheChipNeedsThreeFillsWithBothSides) {
  const struct {
    const char* what;
    std::vector<const char*> sides;
    bool enabled;
  } cases[] = {
      {"one buy one sell", {"BUY", "SELL"}, false},
      {"three buys", {"BUY", "BUY", "BUY"}, false},
      {"three with a sell, lower case", {"buy", "buy", "SELL"}, true},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string id = "t" + std::to_string(++n);
    addTrade(id, Json{{"tk", "ES"}}, n);
    int minute = 0;
    for (const char* side : k.sides) fillOf(id + "f" + std::to_string(minute), id, minute, side, 1), ++minute;
    FillsDialog* d = open(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->canSplit(), k.enabled);
    EXPECT_EQ(d->splitChip()->toolTip(),
              k.enabled ? QString() : QStringLiteral("Need at least 3 fills with both sides represented"));
    if (!k.enabled) {
      // The grey chip's tip comes after its short wait.
      QTest::mouseMove(d->splitChip(), d->splitChip()->rect().center());
      QTest::qWait(450);
      EXPECT_EQ(QToolTip::text(), QStringLiteral("Need at least 3 fills with both sides represented"));
      QTest::mouseMove(d->closeButton(), d->closeButton()->rect().center());
    }
    d->enterSplitMode();
    EXPECT_EQ(d->mode() == FillsDialogMode::split, k.enabled);
    click(d->closeButton());
    EXPECT_EQ(shown(), nullptr);
  }
}

TEST_F(FillsDialogTest, EmptyStatesFollowTheSourceAndAFailedStream) {
  const struct {
    const char* source;
    const char* title;
  } cases[] = {
      {"manual", "Manual entry — no per-execution data"},
      {"csv_import", "Imported from CSV — no per-execution data"},
      {"api_sync", "No fill data yet"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source);
    addTrade(k.source, Json{{"tk", "NQ"}}, 1, "s1", k.source);
    FillsDialog* d = open(k.source);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->table()->state(), FillsTableSection::State::empty);
    EXPECT_EQ(d->table()->emptyTitle(), QString::fromUtf8(k.title));
    EXPECT_EQ(d->titleText(), QStringLiteral("NQ"));
    EXPECT_FALSE(d->canSplit());
    if (std::string(k.source) == "csv_import") {
      EXPECT_EQ(d->metaText(), QStringLiteral("Trade · csv import"));
      save("fills_dialog_empty_csv.png");
    }
    click(d->closeButton());
  }

  // A stream that fails, under a scope that replaces the fills.
  state::ProviderContainer scope(c(), {state::fillsForTradeProvider.overrideWith([](state::Ref&, const auto&) {
                                   return state::StreamNotifier<state::FillList>::failed("disk gone");
                                 })});
  ensureWindow();
  FillsDialog d(scope, tradeRow("manual"), FillsDialogMode::view, true, {}, window.get());
  EXPECT_EQ(d.table()->state(), FillsTableSection::State::failed);
  EXPECT_EQ(d.table()->emptyTitle(), QStringLiteral("Couldn’t load fills"));
  EXPECT_EQ(d.metaText(), QStringLiteral("Trade · manual"));
}

TEST_F(FillsDialogTest, ReadOnlyShowsTheMenteesFillsWithoutActions) {
  addSplittable("t");
  addSplittable("u");
  db->tradesDao().mergeTrades("t", {"u"});
  state::FillList mentee;
  for (int i = 0; i < 3; ++i) {
    db::TradeFill f;
    f.id = "m" + std::to_string(i);
    f.side = i == 2 ? "SELL" : "BUY";
    f.quantity = 1;
    f.fillTime = kT0 + i;
    mentee.push_back(f);
  }
  state::ProviderContainer scope(c(), {state::fillsForTradeProvider.overrideWith([mentee](state::Ref&, const auto&) {
                                   return state::StreamNotifier<state::FillList>::single(mentee);
                                 })});
  ensureWindow();
  FillsDialog d(scope, tradeRow("t"), FillsDialogMode::view, true, {}, window.get());
  d.resize(920, 600);
  d.show();
  test::settle();
  EXPECT_EQ(d.splitChip(), nullptr);
  EXPECT_EQ(d.footer(), nullptr);
  EXPECT_EQ(d.table()->model()->rowCount(), 3);
  ASSERT_EQ(d.banner()->kind(), FillsProvenanceBanner::Kind::mergeAnchor);
  EXPECT_EQ(d.banner()->lines().size(), 1);
  EXPECT_EQ(d.banner()->action(), nullptr);
}

TEST_F(FillsDialogTest, UnmergeRestoresTheChildrenAndTheBannerAndIconGo) {
  for (const char* id : {"a", "b", "c", "d"}) addSplittable(id);
  db->tradesDao().mergeTrades("a", {"b", "c", "d"});
  show();  // the grid, to watch the row's merge icon
  body()->syncIndicatorsNow();
  test::settle();
  ASSERT_TRUE(body()->indicatorsFor("a").mergeAnchor);

  FillsDialog* d = open("a");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::mergeAnchor);
  EXPECT_EQ(d->banner()->title(), QStringLiteral("Combined from 3 trades"));
  EXPECT_EQ(d->banner()->lines(), QStringList(3, QStringLiteral("• ES · 100")));
  ASSERT_NE(d->banner()->action(), nullptr);
  EXPECT_TRUE(d->banner()->action()->hasAction());
  EXPECT_EQ(d->banner()->action()->labelColor(), colors::error);
  save("fills_dialog_view_banner.png");
  // Split mode has no banner.
  d->enterSplitMode();
  EXPECT_FALSE(d->banner()->isVisible());
  d->cancelSplitMode();
  EXPECT_TRUE(d->banner()->isVisible());

  click(d->banner()->action());
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(lastSnack(), QStringLiteral("Unmerged · 3 trades restored"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 4);
  // Nothing stale after the undo: no banner on the anchor, no merge icon on its row.
  d = open("a");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::none);
  EXPECT_FALSE(d->banner()->isVisible());
  EXPECT_FALSE(body()->indicatorsFor("a").mergeAnchor);
}

TEST_F(FillsDialogTest, AMergeThroughTheBarShowsItsBannerAtOnce) {
  for (const char* id : {"a", "b", "c"}) addSplittable(id);
  FillsDialog* d = open("a");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::none);
  click(d->closeButton());

  auto* bar = new MergeBottomBar(c(), window.get());
  const struct {
    std::vector<std::string> chosen;
    const char* title;
    const char* snack;
  } rounds[] = {
      {{"b", "c"}, "Combined from 2 trades", "Unmerged · 2 trades restored"},
      {{"c"}, "Combined from 1 trades", "Unmerged · 1 trade restored"},
  };
  for (const auto& k : rounds) {
    SCOPED_TRACE(k.title);
    c().notifier(state::mergeAnchorIdProvider).set(std::string("a"));
    c().notifier(state::mergeSelectedChildrenIdsProvider).set(k.chosen);
    test::settle();
    bar->combine();
    test::settle();
    d = open("a");
    ASSERT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::mergeAnchor);
    EXPECT_EQ(d->banner()->title(), QString::fromUtf8(k.title));
    click(d->banner()->action());
    EXPECT_EQ(lastSnack(), QString::fromUtf8(k.snack));
    EXPECT_EQ(shown(), nullptr);
  }
}

TEST_F(FillsDialogTest, AnIncompleteChildMarkerGreysUnmerge) {
  addTrade("anchor", Json{{"tk", "ES"}}, 3);
  addTrade("old", Json{{"tk", "ES"}, {"ep", "5000.25"}, {"_provenance", {{"kind", "merge_child"}}}}, 2);
  conn().run("UPDATE trades SET linked_trade_ids = '[\"old\"]' WHERE id = 'anchor'");
  conn().run("UPDATE trades SET linked_trade_ids = '{\"mergedInto\":\"anchor\"}', deleted_at = 9 WHERE id = 'old'");
  FillsDialog* d = open("anchor");
  ASSERT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::mergeAnchor);
  EXPECT_EQ(d->banner()->lines(), QStringList{QStringLiteral("• ES · 5000.25")});
  auto* action = d->banner()->action();
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(action->hasAction());
  EXPECT_EQ(action->labelColor(), colors::disabledText);
  EXPECT_EQ(action->toolTip(), QStringLiteral("Unmerge unavailable — this merge happened before provenance tracking "
                                              "was added (1.5.0-beta.22+)."));
  QTest::mouseMove(action, action->rect().center());
  QTest::qWait(400);
  EXPECT_EQ(QToolTip::text(), action->toolTip());
  click(action);
  EXPECT_EQ(shown(), d);

  // Malformed links give no banner at all.
  conn().run("UPDATE trades SET linked_trade_ids = 'not json' WHERE id = 'anchor'");
  addTrade("odd", Json{{"_provenance", "split_child"}}, 1);
  click(d->closeButton());
  for (const char* id : {"odd"}) {
    FillsDialog* other = open(id);
    EXPECT_EQ(other->banner()->kind(), FillsProvenanceBanner::Kind::none);
    click(other->closeButton());
  }
}

TEST_F(FillsDialogTest, UnsplitMovesTheFillsBack) {
  addSplittable("t");
  db->tradesDao().splitTrade("t", {"tb2", "ts2"});
  const auto child = conn().queryText("SELECT id FROM trades WHERE id <> 't'");
  ASSERT_TRUE(child);
  FillsDialog* d = open(*child);
  ASSERT_EQ(d->banner()->kind(), FillsProvenanceBanner::Kind::splitChild);
  EXPECT_EQ(d->banner()->title(), QStringLiteral("Split from"));
  EXPECT_EQ(d->banner()->lines().size(), 1);
  // Split mode hides the banner.
  d->enterSplitMode();
  EXPECT_EQ(d->mode(), FillsDialogMode::view);  // two fills cannot be split
  ASSERT_NE(d->banner()->action(), nullptr);
  EXPECT_EQ(d->banner()->action()->label(), QStringLiteral("Unsplit"));
  click(d->banner()->action());
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(lastSnack(), QStringLiteral("Unsplit · fills restored to parent trade"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE trade_id = 't' AND deleted_at IS NULL"), 6);
  // A second Unsplit of the same child fails through the snack bar.
  d = open(*child);
  if (d && d->banner()->action()) {
    click(d->banner()->action());
    EXPECT_TRUE(lastSnack().startsWith(QStringLiteral("Unsplit failed: Bad state: "))) << lastSnack().toStdString();
  }
}

}  // namespace
}  // namespace vp::ui_tests
