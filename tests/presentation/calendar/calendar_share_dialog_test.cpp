/*
 * Runs the share dialog and its card as real widgets: mouse clicks on chips and metric rows change
 * the card's inputs, and saving writes a PNG whose size is read back from disk. A scripted file
 * dialog answers with a path, a cancel or an error, and records what it was asked. The fixture
 * owns a host window that carries both the dialog and the message bars, so bars can still be found
 * after a dialog is gone. Export finishes later through the event loop, so tests wait for it
 * before they look at results. The last test also builds cards without a dialog and saves pictures
 * of them.
 */
#include <gtest/gtest.h>

#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_share_dialog.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"

namespace vp {
namespace {

using calendar::CardMetricSwitches;

int64_t monthAt(int y, int m) {
  DateTimeFields f;
  f.year = y;
  f.month = m;
  f.day = 1;
  return epochMsFromFields(f, localZone());
}

CalendarDay day(int64_t trades, double r, double pnl, int64_t wins, int64_t losses) {
  CalendarDay d;
  d.tradesCount = trades;
  d.totalR = r;
  d.totalPnlNet = pnl;
  d.winCount = wins;
  d.lossCount = losses;
  return d;
}

// March 2025 with a mixed month: +6.25R, +$612.40 over eight days.
CalendarCardInputs sampleCalendarCard(bool money = false) {
  CalendarCardInputs in;
  in.month = monthAt(2025, 3);
  in.days = {{3, day(2, 1.25, 125, 1, 1)},  {5, day(1, -0.5, -40, 0, 1)}, {6, day(3, 2, 260, 2, 1)},
             {12, day(2, 0, 12.4, 1, 1)},   {13, day(1, -1, -95, 0, 1)},  {18, day(4, 3.5, 310, 3, 1)},
             {20, day(1, 0.75, 75, 1, 0)},  {27, day(2, 0.25, -35, 1, 1)}};
  // Sums of the days above, entered by hand: R 1.25 - 0.5 + 2 + 0 - 1 + 3.5 + 0.75 + 0.25 = 6.25,
  // with 16 trades on 8 days. The card takes these totals as given, so a change to a day has to be
  // carried over here.
  in.monthSummary = {6.25, 612.4, 16, 8};
  in.metrics.tradesCount = 16;
  // 9 winning trades of 16 are 56.25 %. The money-based rate below differs on purpose of telling
  // the two apart.
  in.metrics.winRateTrades = 56.25;
  in.metrics.winRatePnl = 50;
  in.metrics.profitFactor = 2.14;
  in.metrics.profitFactorPnl = 2.8;
  in.metrics.expectancy = 0.39;
  in.metrics.expectancyPnl = 38.27;
  in.metrics.avgWin = 1.1;
  in.metrics.avgWinPnl = 110;
  in.metrics.avgLoss = -0.8;
  in.metrics.avgLossPnl = -70;
  in.metrics.maxDrawdown = 1.5;
  in.username = "dana";
  in.isPnl = money;
  in.currency = "USD";
  return in;
}

// Reads the size from the PNG header with a Python script, independent of Qt. Two outcomes must
// not be mixed up: nullopt means that there is no python3 and the caller may use another reader,
// while an invalid QSize means that the script failed, so the caller's comparison fails too.
std::optional<QSize> ihdrSize(const QString& file) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) return std::nullopt;
  QProcess run;
  run.start(python, {QString::fromUtf8(VP_SOURCE_DIR) + QStringLiteral("/tests/presentation/calendar/png_ihdr.py"),
                     file});
  if (!run.waitForFinished(30000) || run.exitCode() != 0) {
    ADD_FAILURE() << run.readAllStandardError().toStdString();
    return QSize();
  }
  // The script has to print width and height with one space between them; other output gives the
  // invalid size.
  const QStringList parts = QString::fromUtf8(run.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
  if (parts.size() != 2) return QSize();
  return QSize(parts[0].toInt(), parts[1].toInt());
}

class ShareCalendarDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(900, 1200);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, colors::windowBackground);
    host.setPalette(pal);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
  }
  // Removes the dialog while the host is still alive, then lets pending events run so that none
  // reach the next test. If a test has already deleted the dialog, the pointer is null and the
  // delete does nothing.
  void TearDown() override {
    delete dialog.data();
    test::settle();
  }
  ShareCalendarDialog* open(std::shared_ptr<SaveFileDialog> save, CalendarCardInputs in = sampleCalendarCard()) {
    // The close callback counts and hides but does not delete, so a test can still question the
    // dialog after an export has closed it.
    dialog = new ShareCalendarDialog(std::move(in), std::move(save), [this] {
      ++closed;
      if (dialog) dialog->hide();
    }, &host);
    dialog->setMaxCardViewport(900);
    dialog->adjustSize();
    dialog->show();
    test::settle();
    return dialog;
  }
  std::vector<QLabel*> snackBars() const {
    std::vector<QLabel*> out;
    // Searches the host and not the dialog, by object name, because bars have to be found when the
    // dialog is hidden or deleted.
    for (auto* l : host.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) out.push_back(l);
    return out;
  }
  // A deleted dialog counts as idle. The result is false after 30 seconds, so callers assert on it
  // before they read any outcome.
  bool waitIdle() { return QTest::qWaitFor([&] { return !dialog || !dialog->exporting(); }, 30000); }

  QWidget host;
  // Becomes null by itself when the dialog is deleted, whether by a test or by the host as its
  // parent. The raw pointer from open() does not, and is dangling after a delete.
  QPointer<ShareCalendarDialog> dialog;
  QTemporaryDir dir;
  int closed = 0;
};

TEST_F(ShareCalendarDialogTest, MetricLimitFollowsTheFormatAndNeverSwitchesOff) {
  auto* d = open(std::make_shared<ScriptedSaveFileDialog>());
  // The default card is full: nine metrics on and nine allowed, so the two rows that are off are
  // locked.
  EXPECT_EQ(d->metricCounterText(), "9 / 9");
  EXPECT_EQ(d->cellCounterText(), "4 / 4");
  EXPECT_FALSE(d->metricRow("Avg Loss")->rowEnabled());
  EXPECT_FALSE(d->metricRow("Max DD")->rowEnabled());
  EXPECT_TRUE(d->metricRow("Total R")->rowEnabled());
  d->grab().save(test::screensDir() + QStringLiteral("/calendar_share_dialog.png"));

  // A tap on a disabled row does nothing.
  QTest::mouseClick(d->metricRow("Avg Loss"), Qt::LeftButton);
  EXPECT_FALSE(d->card()->inputs().metricSwitches.avgLoss);
  // Switching one off enables both.
  QTest::mouseClick(d->metricRow("Trades"), Qt::LeftButton);
  EXPECT_FALSE(d->card()->inputs().metricSwitches.trades);
  EXPECT_EQ(d->metricCounterText(), "8 / 9");
  EXPECT_TRUE(d->metricRow("Avg Loss")->rowEnabled());
  EXPECT_TRUE(d->metricRow("Max DD")->rowEnabled());
  // "Max DD" takes the place that "Trades" left free. The count is back at the limit, and the rows
  // now off are "Trades" and "Avg Loss".
  QTest::mouseClick(d->metricRow("Max DD"), Qt::LeftButton);
  EXPECT_TRUE(d->card()->inputs().metricSwitches.maxDrawdown);
  EXPECT_EQ(d->metricCounterText(), "9 / 9");
  EXPECT_FALSE(d->metricRow("Trades")->rowEnabled());
  EXPECT_FALSE(d->metricRow("Avg Loss")->rowEnabled());

  // "1:1" with nine on: 9 / 7, every off row disabled, the card keeps all nine.
  d->chooseAspect(QStringLiteral("1:1"));
  EXPECT_EQ(d->metricCounterText(), "9 / 7");
  EXPECT_EQ(d->card()->tiles().size(), 9u);
  EXPECT_EQ(d->card()->size(), QSize(640, 640));
  for (const char* off : {"Trades", "Avg Loss"}) EXPECT_FALSE(d->metricRow(off)->rowEnabled()) << off;
  for (const char* on : {"Total R", "Max DD", "Avg Win"}) EXPECT_TRUE(d->metricRow(on)->rowEnabled()) << on;
  QColor faded(0x9E, 0x9E, 0xA3);
  faded.setAlphaF(0.4);
  EXPECT_EQ(d->metricRow("Trades")->labelColor(), faded);
  // Down to 7: the off rows stay disabled until the count falls below 7.
  QTest::mouseClick(d->metricRow("Max DD"), Qt::LeftButton);
  QTest::mouseClick(d->metricRow("Avg Win"), Qt::LeftButton);
  EXPECT_EQ(d->metricCounterText(), "7 / 7");
  EXPECT_FALSE(d->metricRow("Trades")->rowEnabled());
  QTest::mouseClick(d->metricRow("Expectancy"), Qt::LeftButton);
  EXPECT_TRUE(d->metricRow("Trades")->rowEnabled());
  // The day-cell rows have no limit.
  for (const char* row : {"R Result", "PnL", "Trades", "Win Rate"}) EXPECT_TRUE(d->cellRow(row)->rowEnabled());
}

TEST_F(ShareCalendarDialogTest, TheCardFollowsEveryChipAndBox) {
  auto* d = open(std::make_shared<ScriptedSaveFileDialog>());
  EXPECT_FALSE(d->card()->inputs().isPnl);
  EXPECT_TRUE(d->chips()[0]->isSelected());
  // Chips are addressed by position: 0 and 1 choose the mode, and 4 is the "4:5" format. A new
  // chip in front of them would shift these numbers.
  QTest::mouseClick(d->chips()[1], Qt::LeftButton);  // "$"
  EXPECT_TRUE(d->card()->inputs().isPnl);
  EXPECT_TRUE(d->chips()[1]->isSelected());
  EXPECT_FALSE(d->chips()[0]->isSelected());
  EXPECT_EQ(d->card()->tiles()[0].label, "Total PnL");
  QTest::mouseClick(d->chips()[4], Qt::LeftButton);  // "4:5"
  EXPECT_EQ(d->card()->inputs().aspect, "4:5");
  EXPECT_EQ(d->card()->size(), QSize(640, 800));
  EXPECT_FALSE(d->card()->showsWeekColumn());
  // Off and on again, to show that the click toggles the switch and reaches the card both ways.
  QTest::mouseClick(d->cellRow("PnL"), Qt::LeftButton);
  EXPECT_FALSE(d->card()->inputs().cellSwitches.pnl);
  EXPECT_EQ(d->cellCounterText(), "3 / 4");
  QTest::mouseClick(d->cellRow("PnL"), Qt::LeftButton);
  EXPECT_TRUE(d->card()->inputs().cellSwitches.pnl);
  QTest::mouseClick(d->metricRow("Win Rate"), Qt::LeftButton);
  EXPECT_FALSE(d->card()->inputs().metricSwitches.winRate);
  QTest::mouseClick(d->chips()[0], Qt::LeftButton);  // "Risk"
  EXPECT_FALSE(d->card()->inputs().isPnl);
}

TEST_F(ShareCalendarDialogTest, ExportWritesEachSizeAndClosesWithTheGreenBar) {
  struct Case {
    // The file is three times the card's size on screen: 640 x 480 becomes 1920 x 1440, and 640 x
    // 800 becomes 1920 x 2400.
    const char* aspect;
    QSize size;
  } cases[] = {{"4:3", {1920, 1440}}, {"1:1", {1920, 1920}}, {"4:5", {1920, 2400}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    // The colon is dropped from the name, "4:3" giving card_43.png, because some file systems do
    // not allow it.
    const QString path = dir.filePath(QStringLiteral("card_%1.png").arg(QString::fromLatin1(c.aspect).remove(':')));
    auto save = std::make_shared<ScriptedSaveFileDialog>(path.toStdString());
    // The fixture lives through all three rounds, so the counter starts again for each.
    closed = 0;
    auto* d = open(save);
    d->chooseAspect(QString::fromLatin1(c.aspect));
    d->save();
    // The busy state is set before save() returns, without a turn of the event loop. The second
    // call relies on that, and the single recorded request below confirms it.
    EXPECT_TRUE(d->exporting());
    EXPECT_TRUE(d->saveButton()->isLoading());
    d->save();  // a second press while the export runs does nothing
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(save->requests.size(), 1u);
    EXPECT_EQ(save->requests[0].title, "Save Calendar Card");
    EXPECT_EQ(save->requests[0].suggestedFileName, "vorn-plix-calendar-2025-03.png");
    EXPECT_EQ(save->requests[0].allowedExtensions, (std::vector<std::string>{"png"}));
    EXPECT_EQ(closed, 1);
    // Python reads the header apart from Qt; without python3 Qt's reader has to do.
    if (auto size = ihdrSize(path))
      EXPECT_EQ(*size, c.size);
    else
      EXPECT_EQ(QImageReader(path).size(), c.size);
    ASSERT_FALSE(snackBars().empty());
    EXPECT_EQ(snackBars().back()->text(), "Calendar card saved");
    EXPECT_TRUE(snackBars().back()->styleSheet().contains(QStringLiteral("#4d9c76")));
    // Clears the bars and the dialog by hand before the next round. Otherwise the old bars would
    // still hang on the host and could pass for the new result.
    for (auto* bar : snackBars()) delete bar;
    delete dialog.data();
  }
}

TEST_F(ShareCalendarDialogTest, CancelAndFailuresKeepTheDialogAndItsChoices) {
  // Cancelled: nothing shown, the dialog stays with its choices.
  auto cancel = std::make_shared<ScriptedSaveFileDialog>(std::nullopt);
  auto* d = open(cancel);
  d->chooseAspect(QStringLiteral("1:1"));
  QTest::mouseClick(d->metricRow("Trades"), Qt::LeftButton);
  d->save();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(cancel->requests.size(), 1u);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(snackBars().empty());
  EXPECT_EQ(d->card()->inputs().aspect, "1:1");
  EXPECT_FALSE(d->card()->inputs().metricSwitches.trades);
  EXPECT_FALSE(d->exporting());

  // An unwritable path and a throwing dialog: the red bar, never the green one.
  struct Case {
    std::shared_ptr<ScriptedSaveFileDialog> save;
    std::string expected;
  };
  // The folder "gone/deeper" does not exist in the temporary directory, so the file cannot be
  // created there.
  auto unwritable =
      std::make_shared<ScriptedSaveFileDialog>(dir.filePath(QStringLiteral("gone/deeper/card.png")).toStdString());
  auto throwing = std::make_shared<ScriptedSaveFileDialog>(std::string("/tmp/x.png"));
  throwing->failWith("the dialog broke");
  // An empty expected text means that just the "Export failed: " prefix is checked, since the rest
  // depends on why the write failed.
  for (auto& [save, expected] : {Case{unwritable, ""}, Case{throwing, "Export failed: the dialog broke"}}) {
    // From here on the pointer d of the first part is no longer valid.
    delete dialog.data();
    auto* failing = open(save);
    failing->save();
    ASSERT_TRUE(waitIdle());
    // Exactly one bar shows that no success bar came along with the failure; it holds in the
    // second round because the loop deletes the bars at its end.
    ASSERT_EQ(snackBars().size(), 1u);
    const QString text = snackBars()[0]->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Export failed: "))) << text.toStdString();
    if (!expected.empty()) {
      EXPECT_EQ(text.toStdString(), expected);
    }
    EXPECT_TRUE(snackBars()[0]->styleSheet().contains(QStringLiteral("#f06666")));
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(failing->exporting());
    EXPECT_TRUE(failing->isVisible());
    for (auto* bar : snackBars()) delete bar;
  }
}

TEST_F(ShareCalendarDialogTest, ClosedDuringTheExportShowsAndChangesNothing) {
  auto save = std::make_shared<ScriptedSaveFileDialog>(dir.filePath(QStringLiteral("late.png")).toStdString());
  auto* d = open(save);
  d->save();
  // Deleted right after save(), before the event loop has turned. The file dialog is opened later
  // than that, which is why no request may be recorded.
  delete d;
  // A fixed wait and not waitIdle(), which would return at once for a deleted dialog and run into
  // its time limit for the hidden one, whose busy state stays on.
  QTest::qWait(300);
  test::settle();
  EXPECT_TRUE(save->requests.empty());
  EXPECT_TRUE(snackBars().empty());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("late.png"))));

  // Hidden (the layer closes before it goes) counts as closed too.
  auto* hidden = open(save);
  hidden->save();
  hidden->hide();
  QTest::qWait(300);
  test::settle();
  EXPECT_TRUE(save->requests.empty());
  EXPECT_TRUE(snackBars().empty());
  EXPECT_TRUE(hidden->exporting());  // no state change once closed
}

TEST_F(ShareCalendarDialogTest, CardsInEveryFormatAndMode) {
  for (bool money : {false, true}) {
    for (const auto& a : calendar::cardAspectSizes()) {
      auto in = sampleCalendarCard(money);
      in.aspect = QString::fromLatin1(a.key);
      in.isRithmic = true;
      // The card needs no dialog around it; it takes its size from the format in its inputs.
      CalendarCardContent card(in);
      EXPECT_EQ(card.size(), QSize(a.width, a.height));
      EXPECT_EQ(card.title(), "March 2025");
      EXPECT_EQ(card.footerName(), "@dana");
      EXPECT_NE(card.strip(), nullptr);
      const QString name = QStringLiteral("/calendar_card_%1_%2.png")
                               .arg(QString::fromLatin1(a.key).replace(QLatin1Char(':'), QLatin1Char('x')),
                                    money ? QStringLiteral("money") : QStringLiteral("r"));
      EXPECT_TRUE(captureShareCard(&card).save(test::screensDir() + name));
    }
  }
  // Glow and dividers follow the month value, the watermark total R.
  auto in = sampleCalendarCard(true);
  // R and money have opposite signs here. In money mode +150 makes the sign colour green while -2
  // R gives the weaker watermark; in R mode the same month turns red.
  in.monthSummary = {-2, 150, 4, 2};
  CalendarCardContent card(in);
  EXPECT_EQ(card.signColor(), calendar::color::positive);
  EXPECT_DOUBLE_EQ(card.watermarkOpacity(), 0.04);
  in.isPnl = false;
  card.setInputs(in);
  EXPECT_EQ(card.signColor(), calendar::color::negative);
  // Exactly 0 R counts as positive for both the colour and the watermark, although the P&L is
  // negative.
  in.monthSummary = {0, -3, 1, 1};
  card.setInputs(in);
  EXPECT_EQ(card.signColor(), calendar::color::positive);
  EXPECT_DOUBLE_EQ(card.watermarkOpacity(), 0.05);

  // Without a profile or with an empty name there is no handle; year-month-day order.
  in.username.reset();
  card.setInputs(in);
  EXPECT_TRUE(card.footerName().isEmpty());
  in.username = "";
  in.formatter = DateTimeFormatter(ResolvedDateFormat::yyyymmdd, ResolvedTimeFormat::twentyFourHour, localZone());
  in.aspect = QStringLiteral("9:16");  // unknown: the "4:3" size
  card.setInputs(in);
  EXPECT_TRUE(card.footerName().isEmpty());
  EXPECT_EQ(card.title(), "2025 March");
  EXPECT_EQ(card.size(), QSize(640, 480));
  EXPECT_FALSE(card.showsWeekColumn());  // not "4:3" by key
}

}  // namespace
}  // namespace vp
