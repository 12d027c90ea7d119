/*
 * Checks the picture a trader shares of a trade, from the card widget up to the dialog that saves
 * it. Helpers build sample inputs and write throwaway images, and exportCard() runs a real PNG
 * export with a scripted save dialog in place of the system one. The card tests then read sizes,
 * text and the QR code back from the widget or the saved file. The dialog tests go one level
 * higher: the fixture opens a dialog over one trade, waits until it is no longer busy, and looks
 * at the requests the scripted save dialog recorded and at how often the close callback ran.
 * Exports and saves finish through callbacks, so the event loop has to run before their results
 * can be checked.
 */
#include <gtest/gtest.h>

#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../pickers/screens_dir.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "services/images/confined_image_path.h"
#include "presentation/screens/trades/widgets/share_trade_card.h"
#include "presentation/screens/trades/widgets/share_trade_dialog.h"
#include "presentation/widgets/primary_button.h"

namespace vp {
namespace {

db::TemplateColumn shareCol(std::string id, std::string name, std::optional<std::string> sem, int64_t order = 0) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.semanticType = std::move(sem);
  c.sortOrder = order;
  c.isVisible = true;
  return c;
}

// A complete, winning card in one place, so that a test changes just the field it is about. The
// metrics and the hero are ready-made text here; nothing is computed from a trade, unlike in the
// dialog tests below.
TradeCardInputs sampleCard(QString format = QStringLiteral("1:1")) {
  TradeCardInputs in;
  in.dateTimeLine = QStringLiteral("Mar 5, 2024 · 09:30:00 — 10:15:00 UTC+2");
  in.ticker = QStringLiteral("ES");
  in.direction = QStringLiteral("BUY");
  in.metrics = {{QStringLiteral("Avg Entry Price"), QStringLiteral("5,120.25"), QColor(0xF5, 0xF5, 0xF7), 400},
                {QStringLiteral("Avg Exit Price"), QStringLiteral("5,131.5"), QColor(0xF5, 0xF5, 0xF7), 400}};
  // The amount is held twice, as text and as a number, and the two are independent. A test that
  // turns the trade into a loss has to change both.
  in.hero = PnlHeroData{QStringLiteral("Net P&L"), QStringLiteral("+562.50"), 562.5, QStringLiteral("+2.25R")};
  in.format = std::move(format);
  in.displayName = QStringLiteral("Dana");
  in.asset = QStringLiteral("USD");
  in.sourceLine = QStringLiteral("Interactive Brokers · Demo");
  return in;
}

// The image is a single flat colour because the tests depend on its size alone. QImage::save()
// picks the file format from the extension in the name.
QString writeImage(const QString& dir, const QString& name, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x30, 0x50, 0x70));
  const QString path = dir + QLatin1Char('/') + name;
  image.save(path);
  return path;
}

void grab(QWidget* w, const QString& name) {
  w->grab().save(test::screensDir() + QStringLiteral("/share_") + name + QStringLiteral(".png"));
}

// Reads the code back with an outside tool, so the test does not rely on the code that drew it.
// Without the tool the placeholder text comes back, which cannot equal a link, so the comparison
// fails visibly instead of passing. The --raw option leaves out the symbol type, and trimmed()
// removes the closing line break.
QString decodeQr(const QString& png) {
  if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) return QStringLiteral("<no zbarimg>");
  QProcess p;
  p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs the export and waits for its outcome.
ExportOutcome exportCard(QWidget* card, const QString& path) {
  // Answers the file question with the given path, so no window waits for a user.
  auto dialog = std::make_shared<ScriptedSaveFileDialog>(path.toStdString());
  std::optional<ExportOutcome> outcome;
  QWidget owner;
  exportShareCardPng(&owner, card, dialog, "Save Trade Card", "x.png", "Trade card saved",
                     [&](const ExportOutcome& o) { outcome = o; });
  // An EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one. After a timeout the caller gets a default outcome and its own
  // checks go on from there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
  return outcome.value_or(ExportOutcome{});
}

TEST(TradeCard, FormatsSizesAndPixelRatioThreeExport) {
  QTemporaryDir dir;
  // Each case gives the format, the widget size and the saved size. The width stays 480 and the
  // height follows the ratio: 4:5 gives 480 * 5 / 4 = 600, and 9:16 gives 853.33, cut to 853. The
  // export triples the widget's whole-pixel size, so the tall card is 853 * 3 = 2559 high and not
  // 2560. An unknown format falls back to the square.
  const std::vector<std::tuple<QString, QSize, QSize>> cases = {
      {"1:1", {480, 480}, {1440, 1440}}, {"4:5", {480, 600}, {1440, 1800}}, {"9:16", {480, 853}, {1440, 2559}},
      {"bogus", {480, 480}, {1440, 1440}}};
  for (const auto& [format, logical, saved] : cases) {
    TradeCardContent card;
    card.setInputs(sampleCard(format));
    EXPECT_EQ(card.size(), logical) << format.toStdString();
    const QString path = dir.filePath(QStringLiteral("card.png"));
    const auto outcome = exportCard(&card, path);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::exported);
    EXPECT_EQ(outcome.message, "Trade card saved");
    EXPECT_EQ(QImageReader(path).size(), saved) << format.toStdString();
    if (format == "9:16") QFile::copy(path, test::screensDir() + QStringLiteral("/share_trade_card_9x16.png"));
  }
  TradeCardContent square;
  square.setInputs(sampleCard());
  grab(&square, QStringLiteral("trade_card_1x1"));
  auto four = sampleCard(QStringLiteral("4:5"));
  four.hero->value = -120;
  four.hero->amountText = QStringLiteral("-120.00");
  four.direction = QStringLiteral("Short");
  square.setInputs(four);
  grab(&square, QStringLiteral("trade_card_4x5_loss"));
}

TEST(TradeCard, HeroAmountByAssetAndDirectionBadge) {
  TradeCardContent card;
  // The currency sign goes between the plus and the digits, so "+562.50" becomes "+$562.50". JPY
  // leaves the amount as it was and appears as a suffix instead, so a currency is shown in one of
  // the two places and not in both.
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {"USDT", "+₮562.50", ""}, {"JPY", "+562.50", "JPY"}, {"", "+562.50", ""}, {"USD", "+$562.50", ""}};
  for (const auto& [asset, amount, suffix] : cases) {
    auto in = sampleCard();
    in.asset = asset;
    card.setInputs(in);
    EXPECT_EQ(card.heroAmountText(), amount) << asset.toStdString();
    EXPECT_EQ(card.heroSuffix(), suffix);
  }
  // With no result at all the card still needs an amount text and a colour: it shows dashes and
  // takes the winning side's accent.
  auto none = sampleCard();
  none.hero.reset();
  card.setInputs(none);
  EXPECT_EQ(card.heroAmountText(), "--");
  EXPECT_TRUE(card.winning());
  EXPECT_EQ(card.accent(), QColor(0x4D, 0x9C, 0x76));
}

TEST(TradeCard, ScreenshotIsFittedToTheWidthAndUnreadableLeavesAGap) {
  QTemporaryDir dir;
  TradeCardContent card;
  auto in = sampleCard();
  in.screenshotPath = writeImage(dir.path(), QStringLiteral("shot.png"), {1000, 500});
  card.setInputs(in);
  // The picture is scaled to the card's full width and keeps its ratio: 1000 x 500 becomes 480 x
  // 240.
  EXPECT_EQ(card.screenshotRect().size(), QSizeF(480, 240));
  EXPECT_EQ(card.width(), 480);
  // A lower bound is enough here: the card must be taller than its picture by more than 150
  // pixels, which leaves the exact height of the text rows free to change.
  EXPECT_GT(card.height(), 240 + 150);
  grab(&card, QStringLiteral("trade_card_screenshot"));
  in.screenshotPath = dir.filePath(QStringLiteral("missing.png"));
  card.setInputs(in);
  // The same card had a picture a moment ago, so this also shows that the old one is dropped. A
  // file that cannot be read leaves a gap of fixed height instead of collapsing the layout.
  EXPECT_EQ(card.screenshotRect().height(), 180);
}

TEST(TradeCard, VerifiedStampKeepsTheTopRowsShortAndTheQrDecodes) {
  QTemporaryDir dir;
  TradeCardContent card;
  auto in = sampleCard();
  card.setInputs(in);
  // Measured before a link is set, as the reference for how far the top rows reach when no stamp
  // takes up space.
  const double fullRight = card.topRowsRight();
  EXPECT_TRUE(card.stampRect().isNull());
  in.verificationUrl = QStringLiteral("https://verify.example.test/c/abc123");
  card.setInputs(in);
  // Two separate conditions: the rows must end before the stamp begins, and they must really have
  // become shorter than on the card without a stamp.
  EXPECT_LT(card.topRowsRight(), card.stampRect().left());
  EXPECT_LT(card.topRowsRight(), fullRight);
  const QString path = dir.filePath(QStringLiteral("verified.png"));
  ASSERT_EQ(exportCard(&card, path).kind, ExportOutcome::Kind::exported);
  QFile::copy(path, test::screensDir() + QStringLiteral("/share_trade_card_verified.png"));
  // Decoding the exported file and not the widget proves that the code survives the export at
  // three times the size.
  EXPECT_EQ(decodeQr(path), in.verificationUrl);
}

TEST(TradeCard, ExportFailuresAreReported) {
  TradeCardContent card;
  card.setInputs(sampleCard());
  // exportCard() cannot be used for this case, because the scripted dialog has to be told to fail
  // before the export starts.
  auto throwing = std::make_shared<ScriptedSaveFileDialog>(std::string("/tmp/x.png"));
  throwing->failWith("portal unavailable");
  std::optional<ExportOutcome> outcome;
  QWidget owner;
  exportShareCardPng(&owner, &card, throwing, "t", "x.png", "ok", [&](const ExportOutcome& o) { outcome = o; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
  EXPECT_EQ(outcome->message, "Export failed: portal unavailable");
  QTemporaryDir dir;
  // The folders in this path are not created, so the dialog succeeds and the failure comes from
  // writing the file. Only the start of the message is compared.
  const auto unwritable = exportCard(&card, dir.filePath(QStringLiteral("no/such/folder/x.png")));
  EXPECT_EQ(unwritable.kind, ExportOutcome::Kind::failed);
  EXPECT_TRUE(QString::fromStdString(unwritable.message).startsWith("Export failed: "));
}

TEST(ShareScreenshotPaths, ConfinedToTheImagesFolder) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("images/t1"));
  QDir(dir.path()).mkpath(QStringLiteral("outside"));
  const QString root = dir.filePath(QStringLiteral("images"));
  writeImage(root + QStringLiteral("/t1"), QStringLiteral("a.png"), {10, 10});
  // This file really exists, so when it is refused below the reason is its place outside the root
  // and not a missing file.
  const QString outside = writeImage(dir.filePath(QStringLiteral("outside")), QStringLiteral("b.png"), {10, 10});
  const std::string r = root.toStdString();
  // A stored absolute path may come from another home folder. The part after "images/" is looked
  // up under the current root, so "/old/home/images/t1/a.png" becomes root + "/t1/a.png". A
  // relative path is taken from the root directly.
  EXPECT_EQ(resolveConfinedImagePath("/old/home/images/t1/a.png", r).value_or("").string(), r + "/t1/a.png");
  EXPECT_EQ(resolveConfinedImagePath("t1/a.png", r).value_or("").string(), r + "/t1/a.png");
  EXPECT_FALSE(resolveConfinedImagePath(outside.toStdString(), r));
  EXPECT_FALSE(resolveConfinedImagePath("../outside/b.png", r));
  EXPECT_FALSE(resolveConfinedImagePath("/x/images/t1/missing.png", r));
  EXPECT_FALSE(resolveConfinedImagePath("", r));
}

// Opens the dialog over one imported trade and records what it does. The close callback just
// counts, so the dialog object stays alive and can still be questioned after it has asked to be
// closed.
class ShareTradeDialogTest : public ::testing::Test {
 protected:
  ShareTradeDialogInputs inputs(std::vector<QString> shots = {}) {
    ShareTradeDialogInputs in;
    in.trade.id = "t1";
    in.trade.source = "csv_import";
    // The keys are the ids of the columns below, and the dialog finds the ticker, prices and
    // results through each column's semantic type. Gross sorts before net on purpose, so a hero
    // labelled "Net" shows that net is preferred and not simply met first.
    in.trade.data = {{"tk", "EUR/USD"}, {"n", 150.5}, {"g", 160}, {"r", 1.5}, {"e", "1.0850"}, {"x", "1.0871"}};
    in.columns = {shareCol("tk", "Ticker", "TICKER"), shareCol("g", "Gross", "PNL_GROSS", 1), shareCol("n", "Net", "PNL_NET", 2),
                  shareCol("r", "R", "RISK_RESULT", 3), shareCol("e", "Entry", "ENTRY_PRICE", 4), shareCol("x", "Exit", "EXIT_PRICE", 5)};
    in.screenshots = std::move(shots);
    in.sourceLine = QStringLiteral("CSV import · unverifiable");
    return in;
  }
  std::unique_ptr<ShareTradeDialog> open(ShareTradeDialogInputs in, std::shared_ptr<SaveFileDialog> save = {},
                                         VerificationUrlIssuer issuer = {}) {
    if (!save) save = saveDialog;
    auto d = std::make_unique<ShareTradeDialog>(std::move(in), save, std::move(issuer), [this] { ++closed; });
    d->show();
    return d;
  }
  bool waitIdle(ShareTradeDialog* d) {
    return QTest::qWaitFor([d] { return !d->busy(); }, 30000);
  }

  QTemporaryDir dir;
  // Must stay below dir, because members are initialised in the order of their declaration and
  // this path is made from it.
  std::shared_ptr<ScriptedSaveFileDialog> saveDialog =
      std::make_shared<ScriptedSaveFileDialog>(dir.filePath(QStringLiteral("out.png")).toStdString());
  int closed = 0;
};

TEST_F(ShareTradeDialogTest, ScreenshotOptionsAndCardSize) {
  auto plain = open(inputs());
  EXPECT_EQ(plain->chosenFormat(), "1:1");
  EXPECT_TRUE(plain->cardSizeShown());
  EXPECT_FALSE(plain->screenshotRowShown());
  EXPECT_TRUE(plain->rOptionShown());
  // The label is the column's own display name, and the text below is formatted from the plain
  // number 1.5.
  EXPECT_EQ(plain->card()->inputs().hero->label, "Net");
  EXPECT_EQ(plain->card()->inputs().hero->rText, QStringLiteral("+1.5R"));
  plain->setShowR(false);
  EXPECT_FALSE(plain->card()->inputs().hero->rText);
  grab(plain.get(), QStringLiteral("trade_dialog_plain"));

  const QString a = writeImage(dir.path(), QStringLiteral("a.png"), {1000, 500});
  auto one = open(inputs({a}));
  EXPECT_EQ(one->selectedScreenshot(), 0);
  EXPECT_FALSE(one->cardSizeShown());
  EXPECT_EQ(one->card()->inputs().screenshotPath, a);
  grab(one.get(), QStringLiteral("trade_dialog_screenshot"));

  const QString b = writeImage(dir.path(), QStringLiteral("b.png"), {800, 800});
  auto several = open(inputs({a, b}));
  // The order matters: a format is chosen while no screenshot is selected, then a screenshot takes
  // over the card size, then it is removed. The earlier 4:5 must come back, which the size 480 x
  // 600 confirms.
  several->selectScreenshot(std::nullopt);
  several->chooseFormat(QStringLiteral("4:5"));
  several->selectScreenshot(1);
  EXPECT_FALSE(several->cardSizeShown());
  several->selectScreenshot(std::nullopt);
  EXPECT_TRUE(several->cardSizeShown());
  EXPECT_EQ(several->chosenFormat(), "4:5");
  EXPECT_EQ(several->card()->size(), QSize(480, 600));
}

TEST_F(ShareTradeDialogTest, SavesWithASafeNameAndCloses) {
  auto d = open(inputs());
  d->save();
  ASSERT_TRUE(waitIdle(d.get()));
  ASSERT_EQ(saveDialog->requests.size(), 1u);
  // The ticker EUR/USD is put in lower case and its slash replaced, since a slash would be read as
  // a folder separator.
  EXPECT_EQ(saveDialog->requests[0].suggestedFileName, "vorn-plix-eur_usd.png");
  EXPECT_EQ(saveDialog->requests[0].title, "Save Trade Card");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("out.png"))).size(), QSize(1440, 1440));

  auto failing = std::make_shared<ScriptedSaveFileDialog>();
  failing->failWith("denied");
  auto f = open(inputs(), failing);
  f->save();
  ASSERT_TRUE(waitIdle(f.get()));
  // The count is shared by both dialogs, so it stays at the 1 left by the first.
  EXPECT_EQ(closed, 1) << "a failed export keeps the dialog open";
}

TEST_F(ShareTradeDialogTest, HistoricalTradeShowsTheNote) {
  auto in = inputs();
  in.status = TradeVerificationStatus::historical;
  auto d = open(in);
  EXPECT_TRUE(d->historicalNoteShown());
  grab(d.get(), QStringLiteral("trade_dialog_historical"));
}

TEST_F(ShareTradeDialogTest, VerifiedFlow) {
  const QString url = QStringLiteral("https://verify.example.test/v/42");
  auto in = inputs();
  in.status = TradeVerificationStatus::verified;
  // This issuer answers within the call itself, while the one at the end of the test answers late.
  // The dialog has to cope with both.
  auto d = open(in, {}, [&](const std::string& id, auto done) {
    EXPECT_EQ(id, "t1");
    done(url, {});
  });
  d->save();
  ASSERT_TRUE(waitIdle(d.get()));
  ASSERT_EQ(saveDialog->requests.size(), 1u);
  EXPECT_EQ(saveDialog->requests[0].suggestedFileName, "vorn-plix-eur_usd-verified.png");
  EXPECT_EQ(decodeQr(dir.filePath(QStringLiteral("out.png"))), url);
  // The link is on the card just for the export: the saved file carries it, and the card in the
  // dialog is clear of it again afterwards.
  EXPECT_TRUE(d->card()->inputs().verificationUrl.isEmpty());

  // A failed issue leaves no stamp and asks for no file.
  auto e = open(in, {}, [](const std::string&, auto done) { done(std::nullopt, QStringLiteral("no url")); });
  e->save();
  ASSERT_TRUE(waitIdle(e.get()));
  // Still the one request from the first dialog, so the second ended before asking for a file.
  EXPECT_EQ(saveDialog->requests.size(), 1u);
  EXPECT_TRUE(e->card()->inputs().verificationUrl.isEmpty());

  // Closed while the server answers: nothing more happens.
  std::function<void(std::optional<QString>, QString)> pending;
  auto g = open(in, {}, [&](const std::string&, auto done) { pending = done; });
  g->save();
  // The dialog is destroyed while its callback is still held. Calling that callback afterwards
  // must not reach into the destroyed object, and the short wait gives any work it queued the time
  // to show itself as a second request.
  g.reset();
  pending(url, {});
  QTest::qWait(300);
  EXPECT_EQ(saveDialog->requests.size(), 1u);
}

}  // namespace
}  // namespace vp
