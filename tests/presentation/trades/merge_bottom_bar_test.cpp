// The merge bar: its summary of the anchor and the chosen trades, and the combine.
#include "presentation/screens/trades/widgets/merge_bottom_bar.h"

#include <QLabel>
#include <QLayout>

#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/kit_control.h"
#include "state/providers/sheets_provider.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

// The id doubles as the key under which a trade's JSON data holds this column's value; the
// semantic type is what tells the summary how to read it.
db::TemplateColumn column(const std::string& id, const char* type) {
  db::TemplateColumn c;
  c.id = id;
  c.semanticType = type;
  return c;
}
db::Trade trade(const std::string& id, Json data) {
  db::Trade t;
  t.id = id;
  t.data = std::move(data);
  return t;
}
db::TradeFill fill(int64_t time, const char* side, double qty) {
  db::TradeFill f;
  f.fillTime = time;
  f.side = side;
  f.quantity = qty;
  return f;
}

// Joins the pieces with nothing in between, so the " · " separators in the expected texts have to
// come from the pieces themselves.
QString piecesText(const MergeSummary& s) {
  QString out;
  for (const auto& p : mergeSummaryPieces(s)) out += p.text;
  return out;
}

// Each row runs MergeSummary::from and compares both the struct and its rendered text, so a wrong
// sum and a wrong format show up separately.
TEST(MergeSummary, AddsUpSymbolsOpeningQuantitiesAndNetPnl) {
  // Two columns share the TICKER type on purpose: a row that fills both "old_t" and "t" shows that
  // the later column wins.
  const std::vector<db::TemplateColumn> columns = {column("old_t", "TICKER"), column("t", "TICKER"),
                                                   column("p", "PNL_NET"), column("d", "DIRECTION")};
  using Fills = std::map<std::string, std::vector<db::TradeFill>>;
  // The expected summary lists symbol, symbol count, opening quantity and net P&L. An empty P&L
  // differs from 0.0: the first yields no piece, while 4.25 + (-4.25) still yields "PnL +$0.00".
  // Text must parse as a whole, so "1e" is skipped although it starts with a digit.
  const struct {
    const char* what;
    std::vector<db::Trade> trades;
    // Fills are keyed by trade id, and the side that opens the trade is the one counted. In the
    // row without a direction the BUY at time 5 is listed first, but the SELL at time 1 is
    // earliest, so the trade is short and 1.5 + 1 = 2.5. In the "L" and " s " row the quantities
    // of 9 are on the closing sides; the opening ones give 1 + 2 = 3.
    Fills fills;
    MergeSummary expected;
    const char* text;
  } cases[] = {
      {"tickers trimmed and upper-cased count once", {trade("a", {{"t", " es "}}), trade("b", {{"t", "ES"}})}, {},
       {"ES", 1, {}, {}}, "ES"},
      {"the last TICKER column is read", {trade("a", {{"old_t", "NQ"}, {"t", "ES"}})}, {}, {"ES", 1, {}, {}}, "ES"},
      {"two symbols give only a count", {trade("a", {{"t", "ES"}}), trade("b", {{"t", "NQ"}})}, {},
       {{}, 2, {}, {}}, "2 symbols"},
      {"a comma decimal and a number text", {trade("a", {{"p", "1,5"}}), trade("b", {{"p", "2"}})}, {},
       {{}, 0, {}, 3.5}, "PnL +$3.50"},
      {"numbers are taken as they are", {trade("a", {{"p", 4.25}}), trade("b", {{"p", -4.25}})}, {},
       {{}, 0, {}, 0.0}, "PnL +$0.00"},
      {"a loss", {trade("a", {{"p", "-12.5"}})}, {}, {{}, 0, {}, -12.5}, "PnL -$12.50"},
      {"unparsable P&L is skipped", {trade("a", {{"p", "n/a"}}), trade("b", {{"p", "1e"}})}, {}, {}, ""},
      {"long trades count their buys",
       {trade("a", {{"t", "ES"}, {"d", "Long"}}), trade("b", {{"t", "ES"}, {"d", "long"}})},
       {{"a", {fill(1, "BUY", 2), fill(2, "SELL", 2)}}, {"b", {fill(3, "BUY", 1), fill(4, "SELL", 1)}}},
       {"ES", 1, 3.0, {}}, "ES · 3 qty"},
      {"no direction and a first sell: short", {trade("a", {{"d", ""}})},
       {{"a", {fill(5, "BUY", 2), fill(1, "SELL", 1.5), fill(2, "SELL", 1)}}}, {{}, 0, 2.5, {}}, "2.5 qty"},
      {"L and s decide, sides in any case", {trade("a", {{"d", "L"}}), trade("b", {{"d", " s "}})},
       {{"a", {fill(1, "sell", 9), fill(2, "buy", 1)}}, {"b", {fill(1, "Buy", 9), fill(2, "sell", 2)}}},
       {{}, 0, 3.0, {}}, "3 qty"},
      {"everything together", {trade("a", {{"t", "ES"}, {"p", 10}, {"d", "short"}})},
       {{"a", {fill(1, "SELL", 1)}}}, {"ES", 1, 1.0, 10.0}, "ES · 1 qty · PnL +$10.00"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const MergeSummary s = MergeSummary::from(columns, k.fills, k.trades);
    EXPECT_EQ(s, k.expected);
    EXPECT_EQ(piecesText(s), QString(k.text));
  }
  // Without the columns the pieces are simply missing.
  const MergeSummary none = MergeSummary::from({}, {}, {trade("a", {{"t", "ES"}, {"p", 3}})});
  EXPECT_TRUE(none.isEmpty());
  // P&L colours.
  EXPECT_EQ(mergeSummaryPieces({{}, 0, {}, 0.0}).back().color, QColor(0x6F, 0xB9, 0x96));
  // The P&L piece comes last, hence back(). Zero, checked just above, does not take the error
  // colour; a loss does.
  EXPECT_EQ(mergeSummaryPieces({{}, 0, {}, -1.0}).back().color, colors::error);
  EXPECT_TRUE(mergeSummaryPieces({{}, 0, {}, -1.0}).back().medium);
  EXPECT_EQ(formatMergeQuantity(3), "3");
  EXPECT_EQ(formatMergeQuantity(2.5), "2.5");
}

// Puts a real bar in a window on top of the grid fixture and drives merge mode through the
// providers, without clicking any grid rows.
class MergeBarTest : public TradesGridTest {
 protected:
  void SetUp() override {
    TradesGridTest::SetUp();
    // The ids "tk", "pn" and "dr" are the keys that the trades' JSON in the tests below must use.
    addColumn("tk", "TICKER", "text", 0);
    addColumn("pn", "PNL_NET", "number", 1);
    addColumn("dr", "DIRECTION", "dropdown", 2);
  }
  // The window is the bar's Qt parent and deletes it, so the bar must not be deleted by hand.
  // Tests call this either before or after entering merge mode.
  void showBar() {
    window = std::make_unique<QWidget>();
    window->resize(900, 200);
    bar = new MergeBottomBar(c(), window.get());
    bar->setGeometry(0, 140, 900, 60);
    window->show();
    test::settle();
  }
  void TearDown() override {
    // Cleared before the base tear-down so that the pointer cannot outlive the widget it refers
    // to.
    bar = nullptr;
    TradesGridTest::TearDown();
  }
  // Every fill goes to sheet s1 at a price of 100, so quantity, side and time are what tell fills
  // apart.
  void fillOf(const std::string& id, const std::string& tradeId, int64_t time, const char* side, double qty) {
    db::TradeFillsCompanion f;
    f.id = id;
    f.tradeId = tradeId;
    f.userId = std::string(kUser);
    f.sheetId = std::optional<std::string>("s1");
    f.fillTime = time;
    f.side = std::string(side);
    f.price = 100.0;
    f.quantity = qty;
    f.createdAt = time;
    f.updatedAt = time;
    db->tradeFillsDao().insertFills({f});
  }
  // Sets both providers even when nothing is chosen, which replaces any choice left from before.
  void enter(const std::string& anchor, std::vector<std::string> chosen = {}) {
    c().notifier(state::mergeAnchorIdProvider).set(anchor);
    c().notifier(state::mergeSelectedChildrenIdsProvider).set(std::move(chosen));
    test::settle();
  }
  // Merge mode is on exactly when an anchor id is set; the chosen trades play no part in it.
  bool inMergeMode() { return c().read(state::mergeAnchorIdProvider).has_value(); }
  // Takes the last match, since bars from earlier cases may still be around. Without a bar the
  // text is empty, so a prefix check fails instead of reading past the list.
  QString lastSnack() const {
    const auto bars = window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"));
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  MergeBottomBar* bar = nullptr;
};

TEST_F(MergeBarTest, ShowsTheHintUntilSomethingIsChosenThenTheSummary) {
  addTrade("a", Json{{"tk", " es "}, {"pn", "1,5"}, {"dr", "Long"}}, 3);
  addTrade("b", Json{{"tk", "ES"}, {"pn", 2}, {"dr", "Long"}}, 2);
  addTrade("c", Json{{"tk", "ES"}, {"dr", "Long"}}, 1);
  fillOf("fa1", "a", 10, "BUY", 2);
  fillOf("fa2", "a", 20, "SELL", 2);
  fillOf("fb1", "b", 30, "BUY", 1);
  fillOf("fb2", "b", 40, "SELL", 1);
  // Holding the subscription keeps a listener on the raw trades for the whole test.
  auto keep = c().listen(state::rawTradesProvider, [](const auto&) {});
  enter("a");
  showBar();
  // An anchor alone is not enough to combine, so the hint stands in for the summary and the button
  // is off.
  EXPECT_TRUE(bar->showsHint());
  EXPECT_EQ(bar->summaryText(), QStringLiteral("Pick rows to fold into the anchor"));
  EXPECT_EQ(bar->combineLabel(), QStringLiteral("Combine"));
  EXPECT_FALSE(bar->combineEnabled());
  EXPECT_FALSE(bar->combineButton()->interactive());

  c().notifier(state::mergeSelectedChildrenIdsProvider).set({"b", "c"});
  test::settle();
  // The label counts the anchor too: one anchor and two chosen trades make 3.
  EXPECT_EQ(bar->combineLabel(), QStringLiteral("Combine 3 trades"));
  EXPECT_TRUE(bar->combineEnabled());
  // Quantity is 2 + 1 from the buys of a and b, and P&L is 1.5 + 2. Trade c has neither fills nor
  // P&L and adds nothing, while " es " and "ES" count as one symbol.
  EXPECT_EQ(bar->summaryText(), QStringLiteral("ES · 3 qty · PnL +$3.50"));
  QTest::qWait(100);
  // The picture is saved for viewing; no check depends on it.
  window->grab().save(test::screensDir() + "/trades_merge_bar.png");

  // A chosen trade deleted meanwhile drops out of the summary.
  db->tradesDao().softDeleteTrade("b");
  test::settle();
  // The chosen ids are not touched here: the deletion alone takes away b's 1 lot and 2 dollars.
  EXPECT_EQ(bar->summaryText(), QStringLiteral("ES · 2 qty · PnL +$1.50"));
}

TEST_F(MergeBarTest, CancelLeavesMergeModeWritingNothing) {
  addTrade("a", Json{{"tk", "ES"}}, 2);
  addTrade("b", Json{{"tk", "ES"}}, 1);
  enter("a", {"b"});
  showBar();
  QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(inMergeMode());
  EXPECT_TRUE(c().read(state::mergeSelectedChildrenIdsProvider).empty());
  // Both trades must still be live, so leaving merge mode has not soft-deleted anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 2);
}

// The failing cases must come first. The good pair soft-deletes "b", and the earlier cases expect
// "b" to be still there.
TEST_F(MergeBarTest, CombineReportsTheResultOrTheFailureAndEndsMergeMode) {
  addTrade("a", Json{{"tk", "ES"}, {"dr", "Long"}}, 3);
  addTrade("b", Json{{"tk", "ES"}, {"dr", "Long"}}, 2);
  addTrade("gone", Json{{"tk", "ES"}, {"dr", "Long"}}, 1);
  addTrade("nq", Json{{"tk", "NQ"}, {"dr", "Long"}}, 0);
  fillOf("fa1", "a", 10, "BUY", 2);
  fillOf("fa2", "a", 20, "SELL", 2);
  fillOf("fb1", "b", 30, "BUY", 1);
  fillOf("fb2", "b", 40, "SELL", 1);
  db->tradesDao().softDeleteTrade("gone");
  showBar();
  const struct {
    const char* what;
    std::vector<std::string> chosen;
    const char* prefix;
    bool merged;
  } cases[] = {
      {"a deleted trade", {"gone"}, "Merge failed: Bad state: ", false},
      {"another symbol", {"nq"}, "Merge failed: Bad state: ", false},
      {"a good pair", {"b"}, "Combined 2 trades · qty 3 · PnL ", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Entered afresh for each case, because every click on combine ends merge mode, whether it
    // succeeds or fails.
    enter("a", k.chosen);
    QTest::mouseClick(bar->combineButton(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(inMergeMode());
    // Just the prefix is compared, leaving open the error detail and the P&L amount. The 3 is the
    // opening quantity, 2 from a and 1 from b.
    EXPECT_TRUE(lastSnack().startsWith(QString(k.prefix))) << lastSnack().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id = 'b' AND deleted_at IS NOT NULL"), k.merged ? 1 : 0);
  }
}

TEST_F(MergeBarTest, SwitchingSheetsEndsMergeModeButReloadingTheSameSheetDoesNot) {
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Other', 0, 0, 0)",
             std::string(kUser));
  addTrade("a", Json{{"tk", "ES"}}, 2);
  addTrade("x", Json{{"tk", "ES"}}, 1, "s2");
  // Selecting s1 explicitly makes the later move to s2 a real change of sheet.
  c().notifier(state::selectedSheetIdProvider).set(std::string("s1"));
  enter("a", {"x"});
  showBar();
  // Rebuilds the current sheet with the same id, which must not be mistaken for a switch.
  c().invalidate(state::currentSheetProvider);
  test::settle();
  EXPECT_TRUE(inMergeMode());
  c().notifier(state::selectedSheetIdProvider).set(std::string("s2"));
  test::settle();
  EXPECT_FALSE(inMergeMode());
  EXPECT_TRUE(c().read(state::mergeSelectedChildrenIdsProvider).empty());
}

TEST_F(MergeBarTest, RithmicStripShowsForRithmicSheetsOnly) {
  window = std::make_unique<QWidget>();
  auto* strip = new RithmicTableStrip(c(), window.get());
  // A child of a hidden window is not visible in any case, so the window has to be shown before
  // the check below means anything.
  window->show();
  test::settle();
  EXPECT_FALSE(strip->isVisible());
  conn().run("UPDATE sheets SET broker_type = 'rithmic' WHERE id = 's1'");
  // The update is plain SQL on the connection, so the sheet provider is invalidated to load the
  // new broker type.
  c().invalidate(state::currentSheetProvider);
  test::settle();
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->layout()->contentsMargins(), QMargins(12, 10, 12, 4));
  auto* inner = strip->findChild<RithmicAttributionStrip*>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->variant(), RithmicAttributionStrip::Variant::compact);
}

}  // namespace
}  // namespace vp::ui_tests
