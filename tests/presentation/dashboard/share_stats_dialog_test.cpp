/*
 * Drives the share dialog for the statistics card from its mode chips to a saved image, and checks
 * the scaling of the card's small curve. A scripted file dialog answers with a path in a temporary
 * directory, so saving runs without user input. The fixture counts how often the dialog reports
 * that it closed. Some steps also write screenshots for viewing.
 */
#include <gtest/gtest.h>

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include "../pickers/screens_dir.h"
#include "presentation/screens/dashboard/share_stats_dialog.h"
#include "presentation/screens/trades/widgets/share_card_common.h"

namespace vp {
namespace {

// Pairs the two lists by index. pnls must be at least as long as rs, because its length is not
// checked.
std::vector<EquityCurvePoint> statsCurve(std::vector<double> rs, std::vector<double> pnls) {
  std::vector<EquityCurvePoint> out;
  for (size_t i = 0; i < rs.size(); ++i) {
    EquityCurvePoint p;
    p.tradeIndex = static_cast<int64_t>(i);
    p.cumulativeR = rs[i];
    p.cumulativePnl = pnls[i];
    out.push_back(p);
  }
  return out;
}

StatsCardInputs sampleStatsCard(bool money) {
  StatsCardInputs in;
  in.summary.tradesCount = 24;
  in.summary.winRateTrades = 58.3;
  in.summary.totalR = 6.75;
  in.summary.totalPnlNet = 1234.56;
  in.summary.profitFactor = 1.82;
  in.summary.profitFactorPnl = std::numeric_limits<double>::infinity();
  in.equity = statsCurve({0, 1, 0.5, 2, 3.5, 6.75}, {0, 150, 90, 400, 800, 1234.56});
  in.dateRange = QStringLiteral("Mar 1, 2024 – Mar 28, 2024");
  in.username = QStringLiteral("dana");
  in.currency = "USD";
  in.showPnl = money;
  return in;
}

TEST(StatsCurve, FewPointsFlatAndScaled) {
  EXPECT_TRUE(statsCurveYs(statsCurve({1}, {1}), 100, false).empty());
  // Equal values have no range to divide by, so the line is expected at half the height.
  EXPECT_EQ(statsCurveYs(statsCurve({2, 2, 2}, {0, 0, 0}), 100, false), (std::vector<double>{50, 50, 50}));
  // y grows downward and 8 is kept free at both ends of 100, so the lowest value lands at 92 and
  // the highest at 8. The last argument picks money, which falls from 5 to -5 and mirrors the
  // result.
  EXPECT_EQ(statsCurveYs(statsCurve({0, 10}, {5, -5}), 100, false), (std::vector<double>{92, 8}));
  EXPECT_EQ(statsCurveYs(statsCurve({0, 10}, {5, -5}), 100, true), (std::vector<double>{8, 92}));
}

class ShareStatsDialogTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShareStatsDialog> open(bool money) {
    auto d = std::make_unique<ShareStatsDialog>(sampleStatsCard(money), save, [this] { ++closed; });
    d->show();
    return d;
  }
  // Must stay declared before save, whose initializer asks dir for a path; members are initialized
  // in declaration order.
  QTemporaryDir dir;
  std::shared_ptr<ScriptedSaveFileDialog> save =
      std::make_shared<ScriptedSaveFileDialog>(dir.filePath(QStringLiteral("stats.png")).toStdString());
  int closed = 0;
};

TEST_F(ShareStatsDialogTest, ModeChipsKeepOneSideSelected) {
  auto d = open(false);
  EXPECT_TRUE(d->card()->inputs().showRisk);
  EXPECT_FALSE(d->card()->inputs().showPnl);
  d->tapRisk();  // the only selected chip stays
  EXPECT_TRUE(d->card()->inputs().showRisk);
  d->grab().save(test::screensDir() + QStringLiteral("/share_stats_dialog_r.png"));
  d->tapPnl();
  EXPECT_TRUE(d->card()->inputs().showRisk && d->card()->inputs().showPnl);
  // With both sides on, risk may be switched off, which leaves money alone.
  d->tapRisk();
  EXPECT_TRUE(d->card()->moneyAlone());
  EXPECT_EQ(d->chips()[0]->isSelected(), false);
  EXPECT_EQ(d->chips()[1]->isSelected(), true);
  d->card()->grab().save(test::screensDir() + QStringLiteral("/share_stats_card_money.png"));

  auto money = open(true);
  EXPECT_TRUE(money->card()->moneyAlone());
  EXPECT_EQ(money->card()->footerName(), "@dana");
}

TEST_F(ShareStatsDialogTest, FormatsAndSave) {
  auto d = open(false);
  d->chooseFormat(QStringLiteral("9:16"));
  // 480 × 16 / 9 is 853.33, cut to 853. The saved image is three times the card in each direction,
  // so its height is 853 × 3 = 2559 rather than 2560.
  EXPECT_EQ(d->card()->size(), QSize(480, 853));
  d->card()->grab().save(test::screensDir() + QStringLiteral("/share_stats_card_9x16.png"));
  d->save();
  // Saving finishes later, through the event loop, so the request, the file and the close count
  // are read after busy() clears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy(); }, 30000));
  ASSERT_EQ(save->requests.size(), 1u);
  EXPECT_EQ(save->requests[0].suggestedFileName, "vorn-plix-stats.png");
  EXPECT_EQ(save->requests[0].title, "Save Stats Card");
  EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("stats.png"))).size(), QSize(1440, 2559));
  EXPECT_EQ(closed, 1);

  auto in = sampleStatsCard(false);
  // Without a user name the footer must be empty, not a lone "@".
  in.username.clear();
  StatsCardContent card;
  card.setInputs(in);
  EXPECT_TRUE(card.footerName().isEmpty());
  in.summary.totalR = -3.25;
  card.setInputs(in);
  EXPECT_EQ(card.accent(), QColor(0xF0, 0x66, 0x66));
}

}  // namespace
}  // namespace vp
