#include "presentation/screens/analytics_hub/edge_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QThread>

#include "../pickers/screens_dir.h"
#include "presentation/screens/analytics_hub/hyper_edge_view.h"
#include "state/providers/hyper_edge_provider.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::edge_card_tests {
namespace {

using namespace vp::state;

CombinatorialEdge edge(std::vector<std::string> values, double winRate, double pf, int64_t n, double avgWin,
                       double avgLoss, double expectancy) {
  CombinatorialEdge e;
  for (size_t i = 0; i < values.size(); ++i) e.factors.push_back({i ? "Style" : "Session", values[i]});
  e.winRate = winRate;
  e.profitFactor = pf;
  e.tradeCount = n;
  e.avgWin = avgWin;
  e.avgLoss = avgLoss;
  e.expectancy = expectancy;
  return e;
}

TEST(EdgeCardTexts, LinesOfACard) {
  struct Case {
    CombinatorialEdge e;
    int rank;
    const char *title, *stats, *r;
  };
  const Case cases[] = {
      {edge({"London", "Breakout"}, 62.5, 2.4, 16, 1.8, -0.95, 0.77), 1, "#1  London + Breakout",
       "Win Rate: 62.5%  |  PF: 2.4  |  16 trades", "Avg Win: +1.8R  |  Avg Loss: -0.95R  |  Expected: +0.77R/trade"},
      {edge({"NQ"}, 50, 1, 10, 1, -1, 0), 3, "#3  NQ", "Win Rate: 50%  |  PF: 1  |  10 trades",
       "Avg Win: +1R  |  Avg Loss: -1R  |  Expected: +0R/trade"},
      {edge({"ES"}, 33.333, 0.456, 2, 0, 0, -0.125), 12, "#12  ES", "Win Rate: 33.3%  |  PF: 0.46  |  2 trades",
       "Avg Win: +0R  |  Avg Loss: +0R  |  Expected: -0.13R/trade"},
      {edge({"CL"}, 99.96, 12.346, 7, 2.006, -0.004, 1.5), 2, "#2  CL", "Win Rate: 100%  |  PF: 12.35  |  7 trades",
       "Avg Win: +2.01R  |  Avg Loss: -0R  |  Expected: +1.5R/trade"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edgeCardTitle(c.e, c.rank), c.title);
    EXPECT_EQ(edgeCardStatsLine(c.e), c.stats);
    EXPECT_EQ(edgeCardRLine(c.e), c.r);
  }
  CombinatorialResult r;
  r.evaluatedCount = 120;
  r.qualifiedCount = 35;
  EXPECT_EQ(hyperEdgeFooter(r), "Evaluated 120 combinations (35 met min trades filter)");
}

TEST(MinTradesSliderTest, StopsAtTwoAndFiftyAndStartsAtTen) {
  ProviderContainer c;
  MinTradesSlider slider(c);
  EXPECT_EQ(slider.valueText(), "10");
  EXPECT_EQ(slider.slider()->value(), 10);
  slider.slider()->setValue(1);
  EXPECT_EQ(c.read(minTradesFilterProvider), 2);
  EXPECT_EQ(slider.valueText(), "2");
  slider.slider()->setValue(80);
  EXPECT_EQ(c.read(minTradesFilterProvider), 50);
  EXPECT_EQ(slider.valueText(), "50");
  c.notifier(minTradesFilterProvider).set(17);  // a write from elsewhere moves the slider
  EXPECT_EQ(slider.slider()->value(), 17);
}

template <class Done>
void pumpUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

CombinatorialResult sample() {
  CombinatorialResult r;
  r.edges = {edge({"London", "Breakout"}, 62.5, 2.4, 16, 1.8, -0.95, 0.77), edge({"NY"}, 55, 1.8, 20, 1.2, -0.9, 0.3)};
  r.holes = {edge({"Asia", "Fade"}, 20, 0.3, 12, 0.5, -1, -0.7), edge({"Asia"}, 30, 0.5, 15, 0.6, -1, -0.5)};
  r.evaluatedCount = 120;
  r.qualifiedCount = 35;
  return r;
}

TradeStatsListPtr someTrades() {
  auto out = std::make_shared<TradeStatsList>();
  for (int i = 0; i < 5; ++i) out->push_back(TradeStats{});
  return out;
}

OptimizerRunner::Search returning(CombinatorialResult r) {
  return [r](const std::vector<TradeStats>&, int64_t, const std::atomic<bool>&) {
    return std::optional<CombinatorialResult>(r);
  };
}

TEST(HyperEdgeViewTest, ListsBothKindsOfCardsAndTheFooter) {
  ProviderContainer c({domainTradeStatsProvider.overrideWithValue(someTrades()),
                       hyperEdgeSearchProvider.overrideWithValue(returning(sample()))});
  HyperEdgeView view(c);
  view.resize(900, 700);
  pumpUntil([&] { return view.shown() != HyperEdgeView::Shown::loading; });
  ASSERT_EQ(view.shown(), HyperEdgeView::Shown::list);
  const auto cards = view.cards();
  ASSERT_EQ(cards.size(), 4);
  const int ranks[] = {1, 2, 1, 2};
  const bool edges[] = {true, true, false, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cards[i]->rank(), ranks[i]);
    EXPECT_EQ(cards[i]->isEdge(), edges[i]);
    EXPECT_EQ(cards[i]->borderColor(), edges[i] ? QColor(0x4D, 0x9C, 0x76) : QColor(0xF0, 0x66, 0x66));
  }
  const auto texts = view.texts();
  EXPECT_EQ(texts.front(), "YOUR BEST EDGE");
  EXPECT_TRUE(texts.contains("AVOID"));
  EXPECT_TRUE(texts.contains("#1  Asia + Fade"));
  EXPECT_EQ(texts.back(), "Evaluated 120 combinations (35 met min trades filter)");
  view.show();
  QApplication::processEvents();
  EXPECT_TRUE(view.grab().save(test::screensDir() + "/hyper_edge_list.png"));
}

TEST(HyperEdgeViewTest, StatesOfTheSearch) {
  {  // no trades: the empty state at once
    ProviderContainer c({domainTradeStatsProvider.overrideWithValue(std::make_shared<TradeStatsList>())});
    HyperEdgeView view(c);
    EXPECT_EQ(view.shown(), HyperEdgeView::Shown::empty);
    EXPECT_TRUE(view.texts().contains("Not enough data"));
    EXPECT_TRUE(view.texts().contains("Add more trades to discover your edge"));
  }
  {  // a slow search shows its progress, then the result
    OptimizerRunner::Search slow = [](const std::vector<TradeStats>&, int64_t, const std::atomic<bool>&) {
      QThread::msleep(50);
      return std::optional<CombinatorialResult>(CombinatorialResult{});
    };
    ProviderContainer c({domainTradeStatsProvider.overrideWithValue(someTrades()),
                         hyperEdgeSearchProvider.overrideWithValue(slow)});
    HyperEdgeView view(c);
    EXPECT_EQ(view.shown(), HyperEdgeView::Shown::loading);
    EXPECT_TRUE(view.texts().contains("Analyzing combinations..."));
    pumpUntil([&] { return view.shown() != HyperEdgeView::Shown::loading; });
    EXPECT_EQ(view.shown(), HyperEdgeView::Shown::empty);
  }
  {  // a failing search
    OptimizerRunner::Search failing = [](const std::vector<TradeStats>&, int64_t,
                                         const std::atomic<bool>&) -> std::optional<CombinatorialResult> {
      throw std::runtime_error("out of memory");
    };
    ProviderContainer c({domainTradeStatsProvider.overrideWithValue(someTrades()),
                         hyperEdgeSearchProvider.overrideWithValue(failing)});
    HyperEdgeView view(c);
    pumpUntil([&] { return view.shown() != HyperEdgeView::Shown::loading; });
    EXPECT_EQ(view.shown(), HyperEdgeView::Shown::error);
    EXPECT_EQ(view.texts(), QStringList{"Error: out of memory"});
  }
}

}  // namespace
}  // namespace vp::edge_card_tests
