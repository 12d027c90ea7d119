// The metrics banner over the trades grid: pins, the expanded panel, pin editing, copying
// and the add buttons, on a real database.
#include "presentation/screens/trades/widgets/trades_metrics_banner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/trades/widgets/metric_add_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "presentation/widgets/metrics/metric_tables.h"
#include "presentation/widgets/metrics_expand_widgets.h"
#include "presentation/widgets/round_checkbox.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/metric_columns.h"
#include "state/providers/pin_edit_mode_provider.h"
#include "state/providers/pinned_metrics_provider.h"
#include "services/platform/worker_pool.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_stats.h"
#include "state/support/state_db_fixture.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using M = MetricId;
using state_tests::StateDbTest;

class BannerTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    extraOverrides.push_back(state::clipboardProvider.overrideWithValue(clipboard));
  }
  void TearDown() override {
    dismissAppMenu();
    banner = nullptr;
    window.reset();
    test::settle();
    vp::workerPool().waitForDone();
    state::BannerFiguresNotifier::setMinTradesOnWorker(state::BannerFiguresNotifier::kDefaultMinTradesOnWorker);
    StateDbTest::TearDown();
  }
  void show(int width = 1100, int height = 760) {
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x13, 0x15, 0x19));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    banner = new TradesMetricsBanner(c(), window.get());
    l->addWidget(banner);
    l->addStretch(1);
    window->show();
    test::settle();
  }
  void pin(const std::string& scope, const std::vector<std::string>& names) {
    prefs->setStringList("metrics_pinned_" + scope, names);
  }
  void expand() {
    QTest::mouseClick(banner->expandToggle(), Qt::LeftButton);
    test::settle();
  }
  void click(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    test::settle();
  }
  PinnedChip* chip(M id) {
    for (auto* ch : banner->pinnedStrip()->chips())
      if (ch->metric() == id) return ch;
    return nullptr;
  }
  QString valueOf(QWidget* w) {
    auto* l = w->findChild<QLabel*>("vpMetricValue");
    return l ? l->text() : QString();
  }
  MetricRow* row(M id) { return banner->findChild<MetricRow*>(QStringLiteral("vpMetricRow_") + QString::fromUtf8(metricIdName(id).data())); }
  std::vector<M> pins(const std::string& scope = "s1") { return c().read(state::pinnedMetricIdsProvider(scope)); }
  void grab(const char* name) { window->grab().toImage().save(test::screensDir() + "/" + name); }

  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::unique_ptr<QWidget> window;
  TradesMetricsBanner* banner = nullptr;
};

TEST_F(BannerTest, AnEmptySheetShowsDashesAndAddButtons) {
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  pin("s1", {"tradesCount", "wrTrades", "totalR", "wrSession"});
  show();
  EXPECT_EQ(banner->scope(), "s1");
  EXPECT_FALSE(banner->expanded());
  EXPECT_FALSE(banner->pinButton()->isVisible());  // only while expanded
  EXPECT_EQ(valueOf(chip(M::tradesCount)), QStringLiteral("\u2014"));
  // Computable without a value: the dimmed dash; not computable: the add button.
  auto* dim = chip(M::wrTrades)->findChild<QLabel*>("vpMetricNoData");
  ASSERT_TRUE(dim);
  EXPECT_EQ(dim->toolTip(), "No data yet for this metric");
  EXPECT_TRUE(chip(M::totalR)->findChild<MetricAddButton*>());
  // A breakdown metric never has a value chip: its identifier is its label.
  EXPECT_EQ(chip(M::wrSession)->labelText(), "wrSession");
  EXPECT_EQ(MetricAddButton::menuTexts(M::wrSession), QStringList{"Add: Session + Result"});
  grab("metrics_banner_collapsed.png");
}

TEST_F(BannerTest, MixedCurrenciesShowSelectOneCurrencyAndCopyIt) {
  addColumn("cur", "ASSET", "text", 0);
  addColumn("pnl", "PNL_NET", "number", 1);
  addTrade("t1", Json{{"cur", "USD"}, {"pnl", "10"}}, 1);
  addTrade("t2", Json{{"cur", "EUR"}, {"pnl", "-5"}}, 2);
  pin("s1", {"pnlNet", "feeDrag", "feePerRisk", "tradesCount"});
  show();
  EXPECT_EQ(chip(M::pnlNet)->labelText(), "PnL");
  EXPECT_EQ(valueOf(chip(M::pnlNet)), "Select one currency");
  EXPECT_EQ(chip(M::feeDrag)->labelText(), "Fee Drag");
  EXPECT_EQ(chip(M::feePerRisk)->labelText(), "Fee/Risk");
  EXPECT_TRUE(chip(M::feeDrag)->findChild<MetricAddButton*>());  // no TOTAL_FEE column

  window->move(0, 0);
  click(banner->copyArea(), QPoint(120, 34));  // on a chip's text: the area still copies
  ASSERT_TRUE(clipboard->text());
  EXPECT_EQ(*clipboard->text(), "PnL: Select one currency\nTrades: 2");
  EXPECT_TRUE(window->findChild<CopiedToast*>());
  QTest::qWait(300);  // mid-life: fully shown
  grab("metrics_banner_copied.png");
}

// The banner's PnL is the decimal sum of the cells to the cent: 0.70 + 0.10 is
// 0.7999999999999999 in doubles and reads +$0.80, also for losses.
TEST_F(BannerTest, ThePnlTotalReadsItsAmountsToTheCent) {
  addColumn("cur", "ASSET", "text", 0);
  addColumn("pnl", "PNL_NET", "number", 1);
  pin("s1", {"pnlNet", "tradesCount"});
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"0.70", "0.10"}, "+$0.80"},
      {{"-0.70", "-0.10"}, "-$0.80"},
      {{"1234.56", "0.70", "0.10", "-0.30"}, "+$1,235.06"},
  };
  int made = 0;
  for (const auto& [cells, expected] : cases) {
    conn().run("DELETE FROM trade_stats_data");
    conn().run("DELETE FROM trades");
    for (const char* pnl : cells) {
      const int n = made++;
      addTrade("t" + std::to_string(n), Json{{"cur", "USD"}, {"pnl", pnl}}, n);
    }
    window.reset();
    show();
    EXPECT_EQ(valueOf(chip(M::pnlNet)), expected);
  }
  grab("metrics_banner_pnl_to_the_cent.png");
}

TEST_F(BannerTest, CopyingNothingStillShowsTheToastEvenWhenTheClipboardFails) {
  clipboard = std::make_shared<MemoryClipboard>(/*failing=*/true);
  extraOverrides.clear();
  extraOverrides.push_back(state::clipboardProvider.overrideWithValue(clipboard));
  pin("s1", {});
  show();
  EXPECT_EQ(banner->pinnedStrip()->emptyText(), "No metrics pinned. Click the pin icon to choose some.");
  click(banner->copyArea(), QPoint(5, 5));
  click(banner->copyArea(), QPoint(9, 5));
  EXPECT_EQ(clipboard->writes(), 2);
  EXPECT_EQ(window->findChildren<CopiedToast*>().size(), 2);  // several at once
  // Opacity rises over 15 %, holds, falls over the last 35 %; the lift eases out to 8 px.
  EXPECT_DOUBLE_EQ(CopiedToast::opacityAt(0.075), 0.5);
  EXPECT_DOUBLE_EQ(CopiedToast::opacityAt(0.4), 1.0);
  EXPECT_NEAR(CopiedToast::opacityAt(0.825), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(CopiedToast::liftAt(1.0), 8.0);
  EXPECT_GT(CopiedToast::liftAt(0.5), 4.0);
}

TEST_F(BannerTest, WithoutASheetPinsLiveUnderTheBareKey) {
  conn().run("DELETE FROM sheets");
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  show();
  EXPECT_EQ(banner->scope(), "");
  expand();
  QTest::mouseClick(banner->pinButton(), Qt::LeftButton);
  test::settle();
  click(row(M::wrScenario));
  EXPECT_EQ(pins("").back(), M::wrScenario);
  ASSERT_TRUE(prefs->getStringList("metrics_pinned_"));
  EXPECT_EQ(prefs->getStringList("metrics_pinned_")->back(), "wrScenario");
}

TEST_F(BannerTest, ExpandedPanelColumnsBlocksAndNarrowStacking) {
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  addColumn("sess", "SESSION", "dropdown", 1);
  addColumn("nr", "NET_RISK_RESULT", "number", 2);
  addColumn("emo", "EMOTION_BEFORE", "dropdown", 3);
  // One session only: its breakdown has one row and counts as missing; one emotion row
  // is enough for the Emotion table.
  addTrade("t1", Json{{"res", "Win"}, {"sess", "London"}, {"nr", "1.5"}, {"emo", "Calm"}}, 1);
  show();
  expand();
  ASSERT_TRUE(banner->expandedPanel());
  EXPECT_TRUE(banner->pinButton()->isVisible());
  auto cols = banner->expandedPanel()->columns();
  ASSERT_EQ(cols.size(), 5);
  EXPECT_EQ(cols[0]->subColumnCount(), 2);
  EXPECT_EQ(cols[0]->findChildren<MetricRow*>().size(), 16);
  EXPECT_FALSE(banner->expandedPanel()->stacked());
  EXPECT_EQ(banner->expandedPanel()->scrollArea()->objectName(), "expandedMetricsScroll");
  auto* session = banner->findChild<QWidget*>("vpBreakdownBlock_wrSession");
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->findChild<MetricAddButton*>());  // placeholder with the add button
  EXPECT_TRUE(qobject_cast<MetricEmotionRTable*>(banner->findChild<QWidget*>("vpBreakdownBlock_wrEmotion")));
  EXPECT_TRUE(qobject_cast<MetricGroupPlaceholder*>(banner->findChild<QWidget*>("vpBreakdownBlock_ddMistake")));
  // Rows show their full label; the value cell follows the chip rules.
  EXPECT_EQ(row(M::maxLossSeq)->label(), "Max Loss Sequence");
  EXPECT_EQ(valueOf(row(M::tradesCount)), "1");
  grab("metrics_banner_expanded.png");

  window->resize(560, 760);
  test::settle();
  EXPECT_TRUE(banner->expandedPanel()->stacked());
  EXPECT_EQ(banner->expandedPanel()->columns()[0]->subColumnCount(), 2);
  grab("metrics_banner_expanded_narrow.png");
  // The panel scrolls within 55 % of the window's height.
  EXPECT_LE(banner->expandedPanel()->scrollArea()->height(), int(760 * 0.55));
  window->resize(560, 400);
  test::settle();
  EXPECT_LE(banner->expandedPanel()->scrollArea()->height(), int(400 * 0.55));

  // Picking the block's option adds nothing (the columns are there) and says nothing.
  const int before = int(count("SELECT COUNT(*) FROM template_columns"));
  banner->addColumnsForMetric(M::wrSession, metricRequirementOptions(M::wrSession)[0]);
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), before);
  EXPECT_FALSE(window->findChild<QLabel*>("vpSnackBar"));
}

TEST_F(BannerTest, PinEditingBadgesDragAndTheFifteenLimit) {
  pin("s1", {"tradesCount", "wrTrades", "totalR", "pnlNet"});
  show();
  expand();
  QTest::mouseClick(banner->pinButton(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(c().read(state::pinEditModeProvider));
  ASSERT_TRUE(banner->pinEditBar());
  EXPECT_EQ(banner->pinEditBar()->findChild<QLabel*>("vpPinEditCount")->text(), "4 / 15");
  grab("metrics_banner_editing.png");

  // Dragging the first chip past the third: reorder(0, 2).
  PinnedChip* a = chip(M::tradesCount);
  PinnedChip* third = chip(M::totalR);
  // Held 4 px from its left edge, dropped with its centre just past the third chip's centre.
  const QPoint thirdCentre = third->mapToGlobal(third->rect().center());
  const QPoint drop(thirdCentre.x() + 5 - (a->width() / 2 - 4), thirdCentre.y());
  QTest::mousePress(a, Qt::LeftButton, {}, QPoint(4, a->height() / 2));
  QTest::mouseMove(a, a->mapFromGlobal(drop));
  // The chip follows the pointer, so the drop point is taken where it stands now.
  EXPECT_GT(a->x(), 10);
  QTest::mouseRelease(a, Qt::LeftButton, {}, a->mapFromGlobal(drop));
  test::settle();
  EXPECT_EQ(pins(), (std::vector<M>{M::wrTrades, M::totalR, M::tradesCount, M::pnlNet}));

  // The remove badge unpins wherever the chip stands.
  click(chip(M::totalR)->removeBadge());
  EXPECT_EQ(pins(), (std::vector<M>{M::wrTrades, M::tradesCount, M::pnlNet}));

  // Fill up to 15: the unpinned rows go inert at 40 %.
  for (int i = 0; i < kMetricIdCount && pins().size() < 15; ++i) {
    const auto id = static_cast<M>(i);
    if (id != M::realR && id != M::maxLossSeq) c().notifier(state::pinnedMetricIdsProvider("s1")).toggle(id);
  }
  test::settle();
  ASSERT_EQ(pins().size(), 15u);
  MetricRow* spare = row(M::maxLossSeq);
  ASSERT_TRUE(spare);
  EXPECT_TRUE(spare->disabled());
  auto* fx = qobject_cast<QGraphicsOpacityEffect*>(spare->graphicsEffect());
  ASSERT_TRUE(fx);
  EXPECT_DOUBLE_EQ(fx->opacity(), 0.4);
  EXPECT_FALSE(spare->checkbox()->interactive());
  QTest::mouseClick(spare->checkbox(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(pins().size(), 15u);
  // A pinned row can still be unpinned, and the others come back.
  click(row(M::sharpe));
  EXPECT_EQ(pins().size(), 14u);
  EXPECT_FALSE(row(M::maxLossSeq)->disabled());

  // "Done" leaves editing; the banner stays expanded.
  click(banner->pinEditBar()->doneButton());
  EXPECT_FALSE(c().read(state::pinEditModeProvider));
  EXPECT_TRUE(banner->expanded());
  EXPECT_FALSE(banner->pinEditBar());
}

TEST_F(BannerTest, TooltipFollowsThePointerAndTheAddButtonsWithoutRecomputing) {
  pin("s1", {"tradesCount", "totalR"});
  show();
  const int rebuilds = banner->rebuildCount();
  QWidget* area = banner->copyArea();
  test::hover(area);
  ASSERT_TRUE(banner->tooltip());
  EXPECT_EQ(banner->tooltip()->text(), "Click to copy metrics");
  for (int x = 5; x < 200; x += 20) QTest::mouseMove(area, QPoint(x, 6));
  test::settle();
  const QPoint expected = window->mapFromGlobal(area->mapToGlobal(QPoint(185, 6)));
  EXPECT_EQ(banner->tooltip()->pos(), QPoint(std::max(8, expected.x() - 140), expected.y() + 22));

  auto* add = chip(M::totalR)->findChild<MetricAddButton*>();
  ASSERT_TRUE(add);
  test::hover(add);
  test::settle();
  EXPECT_EQ(c().read(state::metricAddHoverCountProvider), 1);
  EXPECT_EQ(banner->tooltip()->text(), "Click to add column");
  grab("metrics_banner_tooltip.png");
  test::unhover(add);
  test::settle();
  EXPECT_EQ(banner->tooltip()->text(), "Click to copy metrics");
  test::unhover(area);
  test::settle();
  EXPECT_FALSE(banner->tooltip());
  EXPECT_EQ(banner->rebuildCount(), rebuilds);  // pointer and tooltip never recompute
}

// Figures made on a worker: a change of the statistics rows builds the banner's body once,
// when its figures are in, not also when the holders of the currency are made again to the
// same value; a change of the currency still builds it.
// The model of a large list's chips is made on the worker with the figures: the banner
// shares it rather than making one on the UI thread, and a pin shows at once all the same.
TEST_F(BannerTest, TheBannerSharesTheModelMadeWithItsFiguresAndShowsAPinAtOnce) {
  state::BannerFiguresNotifier::setMinTradesOnWorker(0);
  addTrade("a", Json::object(), 10);
  conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, pnl_net, asset) "
             "VALUES ('a', ?, 's1', 5000, 5, 'USD')",
             std::string(kUser));
  show();
  auto& figures = c().notifier(state::bannerFiguresProvider);
  const auto settledWithModel = [&] {
    for (int i = 0; i < 5000 && !(figures.settled() && figures.state()->model &&
                                  vp::workerPool().activeThreadCount() == 0);
         ++i) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
    test::settle();
    return figures.settled() && figures.state()->model;
  };
  const auto pinnedIds = [&] {
    std::vector<M> ids;
    for (const auto& slot : banner->model().pinnedSlots) ids.push_back(slot.metric);
    return ids;
  };
  ASSERT_TRUE(settledWithModel());
  EXPECT_EQ(&banner->model(), figures.state()->model.get());
  EXPECT_EQ(pinnedIds(), pins());

  // The first metric with a value chip that is not pinned yet.
  const std::vector<M> before = pins();
  std::optional<M> unpinned;
  for (const auto& c : banner->model().chips)
    if (c.kind == 1 && std::count(before.begin(), before.end(), c.id) == 0) {
      unpinned = c.id;
      break;
    }
  ASSERT_TRUE(unpinned);
  const M added = *unpinned;
  c().notifier(state::pinnedMetricIdsProvider("s1")).toggle(added);
  QApplication::processEvents();
  EXPECT_EQ(pinnedIds(), pins()) << "the pin shows before the figures are made again";
  ASSERT_TRUE(settledWithModel());
  EXPECT_EQ(&banner->model(), figures.state()->model.get());
  EXPECT_EQ(pinnedIds(), pins());
  ASSERT_NE(chip(added), nullptr);
}

TEST_F(BannerTest, ChangedStatisticsRowsBuildTheBodyOnceTheirFiguresAreIn) {
  state::BannerFiguresNotifier::setMinTradesOnWorker(0);
  addTrade("a", Json::object(), 10);
  conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, pnl_net, asset) "
             "VALUES ('a', ?, 's1', 5000, 5, 'USD')",
             std::string(kUser));
  show();
  auto& figures = c().notifier(state::bannerFiguresProvider);
  const auto shows = [&](double total) {
    for (int i = 0; i < 5000; ++i) {
      if (figures.settled() && figures.state()->summary.totalPnlNet == total && vp::workerPool().activeThreadCount() == 0)
        break;
      QApplication::processEvents();
      QThread::msleep(1);
    }
    test::settle();
    return figures.state()->summary.totalPnlNet == total;
  };
  ASSERT_TRUE(shows(5));
  const int before = banner->rebuildCount();
  conn().run("UPDATE trade_stats_data SET pnl_net = 7 WHERE trade_id = 'a'");
  ASSERT_TRUE(shows(7));
  EXPECT_EQ(banner->rebuildCount(), before + 1);
  conn().run("UPDATE trade_stats_data SET asset = 'EUR', pnl_net = 8 WHERE trade_id = 'a'");
  ASSERT_TRUE(shows(8));
  EXPECT_EQ(c().read(state::activeCurrencySymbolProvider), std::optional<std::string>("EUR"));
  EXPECT_GE(banner->rebuildCount(), before + 2);
}

TEST_F(BannerTest, HiddenItKeepsOnlyItsValueChipsAndShownAgainItShowsThemUntilItsFiguresAreMade) {
  state::BannerFiguresNotifier::setMinTradesOnWorker(0);
  for (const char* id : {"a", "b"}) addTrade(id, Json::object(), 10);
  conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, pnl_net, r_value_net, setup, asset) "
             "VALUES ('a', ?, 's1', 5000, 5, 1, 'A', 'USD'), ('b', ?, 's1', 6000, 7, -1, 'B', 'USD')",
             std::string(kUser), std::string(kUser));
  show();
  auto settled = [&] {
    auto& figures = c().notifier(state::bannerFiguresProvider);
    for (int i = 0; i < 5000 && !(figures.settled() && figures.state()->model && vp::workerPool().activeThreadCount() == 0);
         ++i) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
    test::settle();
    return figures.settled() && figures.state()->model && &banner->model() == figures.state()->model.get();
  };
  auto groupChips = [&] {
    return std::count_if(banner->model().chips.begin(), banner->model().chips.end(),
                         [](const MetricChipData& chip) { return chip.kind == 2; });
  };
  auto stripTexts = [&] {
    std::vector<QString> texts;
    for (auto* ch : banner->pinnedStrip()->chips()) texts.push_back(valueOf(ch));
    return texts;
  };
  ASSERT_TRUE(settled());
  ASSERT_GT(groupChips(), 0);
  const std::vector<QString> shown = stripTexts();
  ASSERT_FALSE(shown.empty());
  const std::string copied = metricsCopyText(banner->copyList());

  window->hide();
  test::settle();
  EXPECT_EQ(groupChips(), 0) << "hidden, the banner holds no breakdown rows";
  EXPECT_EQ(metricsCopyText(banner->copyList()), copied);
  // The screen left lets go of the figures too: shown again, they are made anew on a
  // worker, held back here until the banner has had its turns.
  ASSERT_TRUE(c().releaseIfUnlistened(state::bannerFiguresProvider));
  // What the banner listens to besides its figures changes meanwhile (a pin there and back):
  // the hidden banner does not make its figures again for it.
  for (int i = 0; i < 2; ++i) c().notifier(state::pinnedMetricIdsProvider("s1")).toggle(M::realR);
  test::settle();
  EXPECT_EQ(groupChips(), 0);
  QSemaphore release;
  const int threads = vp::workerPool().maxThreadCount();
  for (int i = 0; i < threads; ++i) vp::workerPool().start([&release] { release.acquire(); });
  const int rebuilds = banner->rebuildCount();
  window->show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_FALSE(c().notifier(state::bannerFiguresProvider).settled()) << "made while hidden";
  EXPECT_EQ(stripTexts(), shown) << "the figures shown before, not dashes, until the new ones are made";
  EXPECT_EQ(banner->rebuildCount(), rebuilds);
  release.release(threads);
  ASSERT_TRUE(settled());
  EXPECT_GT(groupChips(), 0);
  EXPECT_EQ(stripTexts(), shown);
}

TEST_F(BannerTest, TheAddMenuAddsTheColumnAndSaysSo) {
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  addColumn("nr", "NET_RISK_RESULT", "number", 1);
  pin("s1", {"rSession"});
  show();
  auto* add = chip(M::rSession)->findChild<MetricAddButton*>();
  ASSERT_TRUE(add);
  click(add);
  ASSERT_TRUE(openAppMenuPanel());
  const auto rows = openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow");
  ASSERT_EQ(rows.size(), 2);
  click(rows[0]);  // Add: Session + Result + Net R
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'SESSION'"), 1);
  auto* snack = window->findChild<QLabel*>("vpSnackBar");
  ASSERT_TRUE(snack);
  EXPECT_EQ(snack->text(), "Added \"Session\" column");
  // The column reached the banner: the button gave way to the dimmed dash.
  EXPECT_FALSE(chip(M::rSession)->findChild<MetricAddButton*>());
  EXPECT_EQ(c().read(state::metricAddHoverCountProvider), 0);
}

}  // namespace
}  // namespace vp::ui_tests

namespace vp::ui_tests {
namespace {

class BannerInGridTest : public TradesGridTest {};

TEST_F(BannerInGridTest, TheBannerSitsAboveTheHeaderOnTheCanvas) {
  addTextColumns(2);
  show();
  ASSERT_TRUE(table());
  auto* banner = table()->findChild<TradesMetricsBanner*>();
  ASSERT_TRUE(banner);
  EXPECT_TRUE(table()->focusScope()->isAncestorOf(banner));
  EXPECT_LT(banner->mapTo(table(), QPoint(0, 0)).y(), table()->header()->mapTo(table(), QPoint(0, 0)).y());
  EXPECT_GT(banner->height(), 0);
  window->grab().toImage().save(test::screensDir() + "/trades_grid_with_metrics_banner.png");
}

}  // namespace
}  // namespace vp::ui_tests
