/*
 * Tests the whole time-analysis page: which sections show data or a lock, their texts, layout and
 * scrolling, and the order in which their views are built. contentContainer() feeds generated
 * trades, a column set and a mode into the providers, and the page is built on that container.
 * Construction only starts the work: the sections appear in a later turn of the event loop and
 * their views after that, so tests let the loop run before they look. stateOf() and viewOf() then
 * read a section's placeholder, which says whether it is locked and holds the view.
 */
#include "presentation/screens/time_analysis/time_analysis_content.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <map>

#include "../kit_test_support.h"
#include "../worker_pool_hold.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/screens/time_analysis/day_of_week_views.h"
#include "presentation/screens/time_analysis/hold_time_charts.h"
#include "presentation/screens/time_analysis/hourly_views.h"
#include "presentation/screens/time_analysis/time_heatmap.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {
namespace {

using S = TimeAnalysisSection;
using Columns = std::set<std::string>;

// The full set, with which no section names a missing column. Tests erase entries from a copy to
// lock sections.
const Columns kContentColumns = {"ENTRY_DATETIME", "EXIT_DATETIME", "SESSION",     "NET_RISK_RESULT",
                             "PNL_NET",        "HOLDING_TIME",  "TRADE_RESULT"};

int64_t utcMs(int day, int hour, int minute) {
  // Monday 1 July 2024 00:00 UTC plus the given day, hour and minute.
  constexpr int64_t kMonday = 1719792000000;
  // The cast makes the whole product 64-bit. In milliseconds, day 25 is already 2,160,000,000,
  // more than a 32-bit int holds, and the sheet runs up to day 27.
  return kMonday + ((static_cast<int64_t>(day) * 24 + hour) * 60 + minute) * 60'000;
}

// Four weeks of weekday trades from 08:00 to 16:00 with mixed results, sessions and holds.
TradeList sheetOfTrades() {
  static const char* kSessions[] = {"London", "New York", "Asia"};
  static const char* kResults[] = {"take", "stop", "take", "breakeven", "stop", "manual_tp", "stop"};
  TradeList out;
  int n = 0;
  for (int day = 0; day < 28; ++day) {
    // Day 0 is a Monday, so remainders 5 and 6 are the weekend. That leaves 20 days of four
    // trades, 80 in all; n does not advance on skipped days, so the ids run from t0 to t79 without
    // gaps.
    if (day % 7 >= 5) continue;
    for (int k = 0; k < 4; ++k, ++n) {
      TradeStats t;
      t.tradeId = "t" + std::to_string(n);
      // Everything derives from n and day without randomness, so each call returns the same sheet.
      // Trade 1 on day 0 is entered at 8 + 5 = 13:13 and held for 3 + 37 = 40 minutes.
      const int hour = 8 + (n * 5 + day) % 9;
      const int minute = (n * 13) % 60;
      t.entryTime = utcMs(day, hour, minute);
      // Midnight of the entry day, kept apart from entryTime. Sections that need only the weekday
      // still work when a test removes the time.
      t.entryDate = utcMs(day, 0, 0);
      const int holdMinutes = 3 + (n * 37) % 180;
      t.exitTime = *t.entryTime + holdMinutes * 60'000;
      t.session = kSessions[n % 3];
      t.tradeResult = kResults[n % 7];
      const double sign = (*t.tradeResult == "stop") ? -1 : (*t.tradeResult == "breakeven" ? 0 : 1);
      // Sizes run from 0.5 to 2.9 before the sign: trade 1 is a stop, so −(0.5 + 0.7) = −1.2 R, or
      // −150 in money. Entries in the 11:00 hour lose a further 0.8, which makes even a breakeven
      // there negative.
      const double r = sign * (0.5 + ((n * 7) % 25) / 10.0) - (hour == 11 ? 0.8 : 0);
      t.rValueNet = r;
      t.rValue = r;
      t.pnlNet = r * 125;
      t.plannedRiskDollars = 125;
      out.push_back(std::move(t));
    }
  }
  return out;
}

// The time zone is pinned to UTC, so the hours written by utcMs() are the hours the page groups
// by, whatever the machine's own zone. Extra overrides are appended to the common ones. The mode
// goes in through its notifier, which lets a test switch it on a living page.
std::unique_ptr<state::ProviderContainer> contentContainer(const Columns& columns, TradeList trades, bool money,
                                                           std::vector<state::Override> extra = {}) {
  std::vector<state::Override> overrides{
      state::timeAnalysisColumnsProvider.overrideWithValue(columns),
      state::domainTradeStatsProvider.overrideWithValue(std::make_shared<const TradeList>(std::move(trades))),
      state::tzConverterProvider.overrideWithValue(timeAnalysisTzConverter(TimeAnalysisTzMode::utc, "", nullptr)),
      state::activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
  };
  for (auto& o : extra) overrides.push_back(std::move(o));
  auto c = std::make_unique<state::ProviderContainer>(std::move(overrides));
  c->notifier(state::timeAnalysisMetricModeProvider).set(money ? MetricMode::pnl : MetricMode::r);
  return c;
}

void showAt(QWidget& w, int width, int height) {
  // The selector limits the background to the page itself; a bare rule would be inherited by every
  // child widget. WA_StyledBackground is needed because a plain QWidget subclass does not paint a
  // style-sheet background by itself.
  w.setStyleSheet(QStringLiteral("#timeAnalysisContent { background: #0C0C0E; }"));
  w.setAttribute(Qt::WA_StyledBackground);
  w.resize(width, height);
  w.show();
  test::settle();
}

// The widget on the window's dark background, at its full size (past the viewport too).
bool saveDark(QWidget* w, const QString& name) {
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  // render() draws over what the image already holds, so this colour shows wherever the widget
  // paints nothing, and a fresh QImage would otherwise hold undefined pixels.
  img.fill(QColor(0x0C, 0x0C, 0x0E));
  w->render(&img);
  return img.save(test::screensDir() + "/" + name);
}

// "data", "lock" (no badge line) or "lock: <badges>" per section, in page order.
std::string stateOf(const TimeAnalysisContent& content, S s) {
  // Needs the section to exist, so call it only once the page stands; before that section() gives
  // null.
  const auto* p = content.section(s)->placeholder();
  if (p->hasData()) return "data";
  if (p->badgeText().isEmpty()) {
    // isHidden() looks at the widget's own flag. isVisible() would also be false merely because a
    // parent is not shown.
    EXPECT_TRUE(p->unlockLabel()->isHidden());
    return "lock";
  }
  return "lock: " + p->badgeText().toStdString();
}

// Starts with an empty list and can be set later, unlike a value override, so one page can be seen
// both gaining and losing its trades.
const state::NotifierProvider<state::ValueNotifier<state::TradeStatsListPtr>> testTradesProvider(
    "testTradesProvider", [](state::Ref&) {
      return std::make_shared<state::ValueNotifier<state::TradeStatsListPtr>>(std::make_shared<const TradeList>());
    });

TEST(TimeAnalysisContent, NoTradesShowsOnlyTheEmptyState) {
  // The trades are overridden with a function that watches testTradesProvider, so setting that one
  // reaches the page through the usual dependency.
  state::ProviderContainer c(std::vector<state::Override>{
      state::timeAnalysisColumnsProvider.overrideWithValue(kContentColumns),
      state::domainTradeStatsProvider.overrideWith([](state::Ref& ref) { return ref.watch(testTradesProvider); }),
      state::tzConverterProvider.overrideWithValue(timeAnalysisTzConverter(TimeAnalysisTzMode::utc, "", nullptr)),
  });
  TimeAnalysisContent content(c);
  showAt(content, 1000, 600);
  ASSERT_TRUE(content.showsEmptyState());
  auto* empty = qobject_cast<HubEmptyState*>(content.emptyState());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title(), QStringLiteral("No data for time analysis"));
  EXPECT_EQ(empty->hint(), QStringLiteral("Add trades to see time analysis"));
  // The empty state replaces the page instead of covering it: neither the scroll area nor any
  // placeholder exists meanwhile.
  EXPECT_EQ(content.scrollArea(), nullptr);
  EXPECT_TRUE(content.findChildren<DataPlaceholder*>().isEmpty());

  // Trades arriving build the page; their going brings the empty state back.
  c.notifier(testTradesProvider).set(std::make_shared<const TradeList>(sheetOfTrades()));
  test::settle();
  EXPECT_FALSE(content.showsEmptyState());
  ASSERT_NE(content.scrollArea(), nullptr);
  EXPECT_EQ(content.findChildren<DataPlaceholder*>().size(), kTimeAnalysisSectionCount);
  c.notifier(testTradesProvider).set(std::make_shared<const TradeList>());
  test::settle();
  EXPECT_TRUE(content.showsEmptyState());
  EXPECT_EQ(content.scrollArea(), nullptr);
}

TEST(TimeAnalysisContent, SectionsFollowTheColumnsTheTradesAndTheMode) {
  const TradeList sheet = sheetOfTrades();
  // Takes the set by value and returns the changed copy, so the shared constant stays whole for
  // the other cases.
  auto without = [](Columns cols, std::initializer_list<const char*> drop) {
    for (const char* d : drop) cols.erase(d);
    return cols;
  };
  // Leaves entryDate in place, which is why the weekday, totals and session sections keep their
  // data in that case while the other five lock.
  auto withoutEntryTimes = [](TradeStats& t) { t.entryTime.reset(); };
  // Both risk amounts go too, leaving nothing to divide the money result by. rValue stays set, so
  // the locks in R mode also show that it does not stand in for the net value.
  auto withoutNetR = [](TradeStats& t) {
    t.rValueNet.reset();
    t.plannedRiskDollars.reset();
    t.riskDollars.reset();
  };
  struct Case {
    const char* name;
    Columns columns;
    std::function<void(TradeStats&)> edit;
    bool money;
    std::array<std::string, 8> want;  // hourly, hour × day, weekday, totals, duration, scatter, session, sequence
  };
  // Badges name missing columns only. Where the columns are there but the trades lack the values,
  // the lock has no badge line, as it does for the two hold-time sections without EXIT_DATETIME.
  // "Entry Date, Time" is a single badge, as " + " is what separates them. An empty column set
  // locks everything although the trades themselves are complete.
  const std::vector<Case> cases = {
      {"everything", kContentColumns, nullptr, false, {"data", "data", "data", "data", "data", "data", "data", "data"}},
      {"trades without entry times", kContentColumns, withoutEntryTimes, false,
       {"lock", "lock", "data", "data", "lock", "lock", "data", "lock"}},
      {"R mode without net R", kContentColumns, withoutNetR, false,
       {"lock", "lock", "lock", "lock", "lock", "lock", "lock", "lock"}},
      {"money mode, same trades", kContentColumns, withoutNetR, true,
       {"data", "data", "data", "data", "data", "data", "data", "data"}},
      {"no entry column, no P&L column, money", without(kContentColumns, {"ENTRY_DATETIME", "PNL_NET"}), nullptr, true,
       {"lock: Entry Date, Time + Net PnL", "lock: Entry Date, Time + Net PnL", "lock: Entry Date, Time + Net PnL",
        "lock: Entry Date, Time + Net PnL", "lock: Net PnL + Entry Date, Time", "lock: Net PnL", "lock: Net PnL",
        "lock: Entry Date, Time + Net PnL"}},
      {"holding time without exit column", without(kContentColumns, {"EXIT_DATETIME"}), nullptr, false,
       {"data", "data", "data", "data", "lock", "lock", "data", "data"}},
      {"columns still loading", {}, nullptr, false,
       {"lock: Entry Date, Time + Net R", "lock: Entry Date, Time + Net R", "lock: Entry Date, Time + Net R",
        "lock: Entry Date, Time + Net R", "lock: Holding Time + Net R + Entry Date, Time", "lock: Holding Time + Net R",
        "lock: Session + Net R", "lock: Entry Date, Time + Net R"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh copy per case, because edit changes the trades in place and would otherwise carry
    // over into the next one.
    TradeList trades = sheet;
    if (tc.edit)
      for (auto& t : trades) tc.edit(t);
    auto c = contentContainer(tc.columns, std::move(trades), tc.money);
    TimeAnalysisContent content(*c);
    showAt(content, 1280, 900);
    ASSERT_FALSE(content.showsEmptyState());
    // The index is cast to the section, so the order of the expected strings must match the order
    // of the enum.
    for (int i = 0; i < kTimeAnalysisSectionCount; ++i)
      EXPECT_EQ(stateOf(content, static_cast<S>(i)), tc.want[static_cast<size_t>(i)]) << "section " << i;
  }
}

TEST(TimeAnalysisContent, UnlockLineTitlesAndQuestionsFollowTheMode) {
  Columns cols = kContentColumns;
  cols.erase("ENTRY_DATETIME");
  cols.erase("PNL_NET");
  // Starts in money mode with the money column missing. The later switch to R therefore changes
  // the titles and also drops a badge: the hourly section needs "Net PnL" before it and only
  // "Entry Date, Time" after it.
  auto c = contentContainer(cols, sheetOfTrades(), true);
  TimeAnalysisContent content(*c);
  showAt(content, 1280, 900);
  const auto* hourly = content.section(S::hourlyPerformance);
  EXPECT_EQ(hourly->titleLabel()->text(), QStringLiteral("Hourly Performance"));
  EXPECT_EQ(hourly->placeholder()->unlockLabel()->text(),
            QStringLiteral("To unlock Hourly Performance, add the missing columns:"));
  EXPECT_TRUE(hourly->placeholder()->unlockLabel()->isVisible());
  EXPECT_EQ(content.section(S::holdTimeScatter)->titleLabel()->text(), QStringLiteral("Hold Time vs PnL"));
  EXPECT_EQ(content.section(S::totalByDay)->titleLabel()->text(), QStringLiteral("Total PnL by Day"));
  EXPECT_EQ(content.section(S::totalByDay)->infoIcon(), nullptr);  // no question, no icon
  ASSERT_NE(content.section(S::hourByDay)->infoIcon(), nullptr);
  const QString money = content.section(S::hourByDay)->infoIcon()->text();
  EXPECT_TRUE(money.startsWith(QStringLiteral("Do my losses follow a pattern I haven’t noticed")));
  EXPECT_TRUE(money.contains(QStringLiteral("?\n\nLook for hours where Total PnL + Win % + Volume light all line up")));

  // The mode changes the same sections in place.
  auto* scatter = content.section(S::holdTimeScatter);
  c->notifier(state::timeAnalysisMetricModeProvider).set(MetricMode::r);
  test::settle();
  // The same pointer as before the switch: a mode change updates the sections and does not rebuild
  // them, so anything holding a section stays valid.
  EXPECT_EQ(content.section(S::holdTimeScatter), scatter);
  EXPECT_EQ(scatter->titleLabel()->text(), QStringLiteral("Hold Time vs Risk"));
  EXPECT_EQ(content.section(S::totalByDay)->titleLabel()->text(), QStringLiteral("Total Risk by Day"));
  const QString risk = content.section(S::hourByDay)->infoIcon()->text();
  EXPECT_TRUE(risk.contains(QStringLiteral("Look for hours where Total Risk + Win % + Volume light all line up — "
                                           "that’s your trading window.")));
  EXPECT_EQ(stateOf(content, S::hourlyPerformance), "lock: Entry Date, Time");
  EXPECT_EQ(stateOf(content, S::holdTimeScatter), "lock");  // no entry times, nothing to name

  // The question opens above its icon after the pointer rests there.
  auto* info = content.section(S::hourByDay)->infoIcon();
  EXPECT_EQ(info->bubble(), nullptr);
  // Built by hand and sent straight to the icon, so the test does not depend on where the real
  // pointer is. sendEvent() delivers before it returns, so the check after it shows that the
  // bubble waits for a delay.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(info, &enter);
  EXPECT_EQ(info->bubble(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return info->bubble() != nullptr; }, 1000));
  // Mapped to the page, as the bubble's geometry is compared in the page's coordinates.
  const QPoint iconTop = info->mapTo(&content, QPoint(0, 0));
  EXPECT_LT(info->bubble()->geometry().bottom(), iconTop.y());  // above the icon
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(info, &leave);
  EXPECT_EQ(info->bubble(), nullptr);
  // Opens the bubble without the delay, which the checks of its width and the picture do not need.
  info->showBubble();
  ASSERT_NE(info->bubble(), nullptr);
  EXPECT_TRUE(info->bubble()->isVisible());
  EXPECT_LE(info->bubble()->width(), 320);
  EXPECT_TRUE(content.grab().save(test::screensDir() + "/time_analysis_info_bubble.png"));
}

TEST(ResponsiveRow, StacksUpTo900PixelsAndPairsAbove) {
  struct Case {
    int width, leftFlex, rightFlex;
    bool side;
    QRect left, right;
  };
  // Stacked, the right widget starts at 100 + 32 = 132. Side by side, a 24 px gap is taken off
  // first: 901 leaves 877, split into 438 and 439 with the odd pixel on the right, and 1024 leaves
  // 1000, which 6 to 4 divides into 600 and 400.
  const Case cases[] = {
      {900, 1, 1, false, QRect(0, 0, 900, 100), QRect(0, 132, 900, 60)},
      {901, 1, 1, true, QRect(0, 0, 438, 100), QRect(462, 0, 439, 60)},
      {1024, 6, 4, true, QRect(0, 0, 600, 100), QRect(624, 0, 400, 60)},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.width);
    auto* left = new QWidget;
    left->setFixedHeight(100);
    auto* right = new QWidget;
    right->setFixedHeight(60);
    ResponsiveRow row(left, right, tc.leftFlex, tc.rightFlex);
    // Side by side the row is as tall as its taller child, 100. Stacked it needs both and the gap:
    // 100 + 32 + 60 = 192.
    EXPECT_EQ(row.heightForWidth(tc.width), tc.side ? 100 : 192);
    row.resize(tc.width, row.heightForWidth(tc.width));
    row.show();
    test::settle();
    EXPECT_EQ(row.sideBySide(), tc.side);
    EXPECT_EQ(left->geometry(), tc.left);
    EXPECT_EQ(right->geometry(), tc.right);
  }
}

// Lets the event loop turn until every view of the page is made.
void finishViews(TimeAnalysisContent& content) {
  (void)QTest::qWaitFor([&] { return !content.buildingViews(); }, 5000);
  // A timeout of the wait above is not reported there; it shows in the caller's checks, which then
  // miss their views.
  test::settle();
}

// Null while the section's view has not been made. The section itself must already exist, as its
// placeholder is dereferenced.
template <typename View>
View* viewOf(const TimeAnalysisContent& content, S s) {
  return content.section(s)->placeholder()->findChild<View*>();
}

// The page stands in the turn after the making, with its sections; their views follow one
// at a time, in page order, so a large sheet never holds the window for all of them.
TEST(TimeAnalysisContent, ViewsOfSectionsWithDataArriveOneAtATimeTopFirst) {
  auto c = contentContainer(kContentColumns, sheetOfTrades(), false);
  TimeAnalysisContent content(*c);
  // No event has been processed since the constructor, so the page is known to be unfinished and
  // section() still gives null.
  EXPECT_TRUE(content.buildingViews());
  EXPECT_EQ(content.section(S::hourlyPerformance), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return content.section(S::hourlyPerformance) != nullptr; }, 2000));
  // The sections all appear together, in contrast to their views, so one that is there means the
  // rest can be used as well.
  for (int i = 0; i < kTimeAnalysisSectionCount; ++i) EXPECT_NE(content.section(static_cast<S>(i)), nullptr) << i;
  EXPECT_EQ(viewOf<HourlyPerformanceView>(content, S::hourlyPerformance), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewOf<HourlyPerformanceView>(content, S::hourlyPerformance); }, 2000));
  // qWaitFor() tests its condition between rounds of events. Catching the first view without the
  // second is what shows that they are made in separate turns.
  EXPECT_EQ(viewOf<TimeHeatmap>(content, S::hourByDay), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewOf<TimeHeatmap>(content, S::hourByDay); }, 2000));
  EXPECT_EQ(viewOf<TradeSequenceTable>(content, S::tradeSequence), nullptr);
  finishViews(content);
  EXPECT_FALSE(content.buildingViews());
  EXPECT_NE(viewOf<DayOfWeekTable>(content, S::dayOfWeek), nullptr);
  EXPECT_NE(viewOf<DayOfWeekChart>(content, S::totalByDay), nullptr);
  EXPECT_NE(viewOf<TradeDurationChart>(content, S::tradeDuration), nullptr);
  EXPECT_NE(viewOf<HoldTimeScatterChart>(content, S::holdTimeScatter), nullptr);
  EXPECT_NE(viewOf<SessionPerformanceTable>(content, S::sessionPerformance), nullptr);
  EXPECT_NE(viewOf<TradeSequenceTable>(content, S::tradeSequence), nullptr);

  // Destroyed while views are still to be made: nothing is made after it is gone.
  auto again = contentContainer(kContentColumns, sheetOfTrades(), false);
  // Held by pointer so that it can be destroyed in the middle of its work. The settle() after the
  // reset gives a turn still queued the chance to run, and it must not touch the page that is
  // gone.
  auto content2 = std::make_unique<TimeAnalysisContent>(*again);
  EXPECT_TRUE(content2->buildingViews());
  content2.reset();
  test::settle();
}

// Locked sections wait for their turn too (a sheet without R locks every section in R
// mode); each blurred picture is taken again from its view once the view is there.
TEST(TimeAnalysisContent, LockedSectionsGetTheirViewsInTurnAndBlurThem) {
  TradeList trades = sheetOfTrades();
  // Takes away the same three fields as the R-mode case above, which locks all eight sections
  // although no column is missing.
  for (auto& t : trades) {
    t.rValueNet.reset();
    t.plannedRiskDollars.reset();
    t.riskDollars.reset();
  }
  auto c = contentContainer(kContentColumns, std::move(trades), false);
  TimeAnalysisContent content(*c);
  EXPECT_TRUE(content.buildingViews());
  ASSERT_TRUE(QTest::qWaitFor([&] { return content.section(S::hourlyPerformance) != nullptr; }, 2000));
  EXPECT_EQ(viewOf<HourlyPerformanceView>(content, S::hourlyPerformance), nullptr);
  EXPECT_EQ(viewOf<TradeSequenceTable>(content, S::tradeSequence), nullptr);
  showAt(content, 1280, 900);
  finishViews(content);
  content.scrollArea()->widget()->grab();  // the whole page, below the fold too
  (void)QTest::qWaitFor(
      [&] {
        // One picture still in the making keeps the wait going. Its result is dropped, since the
        // loop below reports by number each section that has no picture.
        for (const auto* p : content.findChildren<DataPlaceholder*>())
          if (p->blurPending()) return false;
        return true;
      },
      5000);
  for (int i = 0; i < kTimeAnalysisSectionCount; ++i) {
    const DataPlaceholder* p = content.section(static_cast<S>(i))->placeholder();
    EXPECT_FALSE(p->hasData()) << i;
    EXPECT_FALSE(p->blurredChild().isNull()) << i;
  }
  EXPECT_NE(viewOf<HourlyPerformanceView>(content, S::hourlyPerformance), nullptr);
  EXPECT_NE(viewOf<TradeSequenceTable>(content, S::tradeSequence), nullptr);
  // The picture is of the view: something is drawn in it.
  const QImage& picture = content.section(S::dayOfWeek)->placeholder()->blurredChild();
  // Stops at the first pixel that is not fully transparent. A picture taken before the view was
  // there would have none.
  bool drawn = false;
  for (int y = 0; y < picture.height() && !drawn; ++y)
    for (int x = 0; x < picture.width() && !drawn; ++x) drawn = qAlpha(picture.pixel(x, y)) > 0;
  EXPECT_TRUE(drawn);
}

TEST(TimeAnalysisContent, ScrollsThroughASheetAt1280Pixels) {
  auto c = contentContainer(kContentColumns, sheetOfTrades(), false);
  TimeAnalysisContent content(*c);
  showAt(content, 1280, 800);
  finishViews(content);
  ASSERT_NE(content.scrollArea(), nullptr);
  QWidget* page = content.scrollArea()->widget();
  EXPECT_GT(page->height(), content.scrollArea()->viewport()->height());
  EXPECT_GT(content.scrollArea()->verticalScrollBar()->maximum(), 0);
  // The page is wider than the 900 px limit of a row, so each pair stands side by side with its
  // tops level.
  for (auto* row : content.pairedRows()) {
    EXPECT_TRUE(row->sideBySide());
    EXPECT_EQ(row->left()->y(), row->right()->y());
  }
  // Sections follow one another 32 px apart, in page order, none overlapping.
  const auto* hourly = content.section(S::hourlyPerformance);
  const auto* heatmap = content.section(S::hourByDay);
  // Plus 1 because QRect::bottom() is the last pixel row inside the section, then the gap of 32.
  EXPECT_EQ(heatmap->y(), hourly->geometry().bottom() + 1 + 32);
  EXPECT_GE(content.pairedRows()[0]->y(), heatmap->geometry().bottom() + 1 + 32);
  for (int i = 0; i < kTimeAnalysisSectionCount; ++i)
    EXPECT_TRUE(content.section(static_cast<S>(i))->placeholder()->hasData()) << i;
  EXPECT_TRUE(saveDark(page, "time_analysis_tab_1280.png"));

  // Scrolled to the end, the last row is in view.
  content.scrollArea()->verticalScrollBar()->setValue(content.scrollArea()->verticalScrollBar()->maximum());
  test::settle();
  // The point (0, height) lies just below the row's last pixel, so a mapped y no larger than the
  // viewport's height means that the row is visible down to its lower edge.
  const QPoint lastBottom =
      content.pairedRows()[2]->mapTo(content.scrollArea()->viewport(), QPoint(0, content.pairedRows()[2]->height()));
  EXPECT_LE(lastBottom.y(), content.scrollArea()->viewport()->height());

  // A narrow window stacks every pair and shows the hourly table alone.
  content.resize(640, 800);
  test::settle();
  for (auto* row : content.pairedRows()) {
    EXPECT_FALSE(row->sideBySide());
    EXPECT_GT(row->right()->y(), row->left()->geometry().bottom());
  }
  auto* hourlyView = viewOf<HourlyPerformanceView>(content, S::hourlyPerformance);
  ASSERT_NE(hourlyView, nullptr);
  EXPECT_FALSE(hourlyView->bars()->isVisible());
  EXPECT_TRUE(saveDark(content.scrollArea()->widget(), "time_analysis_tab_640.png"));

  // The same sheet whose template lacks the entry and session columns.
  Columns cols = kContentColumns;
  cols.erase("ENTRY_DATETIME");
  cols.erase("SESSION");
  auto missing = contentContainer(cols, sheetOfTrades(), false);
  TimeAnalysisContent locked(*missing);
  showAt(locked, 1280, 800);
  // Only the session column is named, as net R is still in the set. No finishViews() is needed for
  // this: the state is read from the placeholder and not from the view.
  EXPECT_EQ(stateOf(locked, S::sessionPerformance), "lock: Session");
  EXPECT_EQ(stateOf(locked, S::holdTimeScatter), "lock");
  EXPECT_TRUE(saveDark(locked.scrollArea()->widget(), "time_analysis_tab_missing_1280.png"));
}

// A large sheet's figures are worked out on workers: with every worker held, each section
// keeps its empty frame below its header; once the figures land each view looks exactly as
// one made on the UI thread.
TEST(TimeAnalysisContent, LargeSheetViewsWaitInTheirFramesForTheWorkersFigures) {
  // The override is the number of trades up to which figures are worked out in place. SIZE_MAX
  // keeps this sheet of 80 on the UI thread and 0 sends the same sheet to the workers, so one
  // small sheet covers both ways.
  auto onUi = contentContainer(kContentColumns, sheetOfTrades(), false,
                               {state::timeAnalysisInlineTradesProvider.overrideWithValue(SIZE_MAX)});
  auto onWorkers = contentContainer(kContentColumns, sheetOfTrades(), false,
                                    {state::timeAnalysisInlineTradesProvider.overrideWithValue(size_t(0))});
  TimeAnalysisContent reference(*onUi);
  showAt(reference, 1280, 900);
  // Finished before the pool is held, so the reference cannot be stalled by the hold.
  finishViews(reference);

  test::WorkerPoolHold hold;
  TimeAnalysisContent content(*onWorkers);
  showAt(content, 1280, 900);
  QTest::qWait(400);  // every turn of a page made on the UI thread has been taken by now
  test::settle();
  EXPECT_EQ(viewOf<HourlyPerformanceView>(content, S::hourlyPerformance), nullptr);
  EXPECT_EQ(viewOf<TimeHeatmap>(content, S::hourByDay), nullptr);
  EXPECT_EQ(viewOf<DayOfWeekTable>(content, S::dayOfWeek), nullptr);
  EXPECT_EQ(viewOf<DayOfWeekChart>(content, S::totalByDay), nullptr);
  EXPECT_EQ(viewOf<TradeSequenceTable>(content, S::tradeSequence), nullptr);
  EXPECT_EQ(viewOf<SessionPerformanceTable>(content, S::sessionPerformance), nullptr);
  EXPECT_EQ(viewOf<TradeDurationChart>(content, S::tradeDuration), nullptr);
  EXPECT_EQ(viewOf<HoldTimeScatterChart>(content, S::holdTimeScatter), nullptr);
  for (int i = 0; i < kTimeAnalysisSectionCount; ++i)
    EXPECT_TRUE(content.section(static_cast<S>(i))->isVisible()) << i;  // the frame stands
  // The missing figures count as unfinished building, so the wait after the release has something
  // to wait for.
  EXPECT_TRUE(content.buildingViews());

  hold.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !content.buildingViews(); }, 5000));
  test::settle();
  // The figures are compared before the pictures: if one of these fails the calculation differs,
  // and if only the pictures below differ the fault lies in how the views were filled.
  EXPECT_EQ(onWorkers->read(state::timeAnalysisProvider), onUi->read(state::timeAnalysisProvider));
  EXPECT_EQ(onWorkers->read(state::heatmapProvider), onUi->read(state::heatmapProvider));
  EXPECT_EQ(onWorkers->read(state::dayOfWeekProvider), onUi->read(state::dayOfWeekProvider));
  EXPECT_EQ(onWorkers->read(state::tradeSequenceProvider), onUi->read(state::tradeSequenceProvider));
  EXPECT_EQ(onWorkers->read(state::sessionPerformanceProvider), onUi->read(state::sessionPerformanceProvider));
  EXPECT_EQ(onWorkers->read(state::holdTimeBySlotProvider), onUi->read(state::holdTimeBySlotProvider));
  EXPECT_EQ(onWorkers->read(state::holdTimeScatterProvider), onUi->read(state::holdTimeScatterProvider));
  for (int i = 0; i < kTimeAnalysisSectionCount; ++i) {
    const S s = static_cast<S>(i);
    // An exact pixel comparison. It can hold because both pages were shown at 1280 × 900 with the
    // same style, so their sections have equal sizes.
    EXPECT_EQ(content.section(s)->grab().toImage(), reference.section(s)->grab().toImage()) << i;
  }
}

}  // namespace
}  // namespace vp
