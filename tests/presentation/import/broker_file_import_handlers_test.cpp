/*
 * Runs the import handlers on a file path, without the pick dialog, and answers whichever dialogs
 * come up. A fake importer factory decides which importers accept the file and records each run,
 * so a test can check the choice of importer along with the content, zone, plan and sheet it was
 * given. Control goes from reading through validation to the run, then to a question about
 * duplicates if there are candidates, and ends in a result or an error. The run happens off the UI
 * thread, which lets some tests hold it with an atomic flag. A second fixture covers the account
 * check that comes before a Flex run.
 */
#include "presentation/screens/import/broker_file_import_handlers.h"

#include "../pickers/screens_dir.h"
#include "broker_import_test_support.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/broker_import_options_provider.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp::state_tests {
namespace {

using K = BrokerImporterKind;
using Rows = QList<QPair<QString, qlonglong>>;

class BrokerFileImportHandlersTest : public BrokerImportFixture {
 protected:
  // Builds the answer of a fake importer. resultWith(3, 5) reports 3 imported, 5 duplicates and a
  // total of 8, with keys row_0 to row_4. Nothing is written to the database here, so in these
  // tests rows in the trades table come from forced candidates alone.
  ImportResult resultWith(int imported, int candidates) {
    ImportResult r;
    r.imported = imported;
    r.total = imported + candidates;
    for (int i = 0; i < candidates; ++i) {
      ImportDuplicateCandidate d;
      d.key = "row_" + std::to_string(i);
      d.displayLine = "ES · 01/05 09:3" + std::to_string(i);
      d.fingerprint = "fp" + std::to_string(i);
      r.duplicateCandidates.push_back(d);
    }
    r.duplicates = candidates;
    return r;
  }
  // Rows are zero-based and start out unticked, so toggling {1, 3} forces exactly those two. A
  // dialog that does not appear fails the test, but the ASSERT leaves only this helper.
  void acceptDuplicates(const std::vector<int>& rows) {
    auto* dialog = waitFor<ImportDuplicatesDialog>();
    ASSERT_NE(dialog, nullptr);
    for (int row : rows) dialog->toggle(row);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
  }
  // After a successful run the result dialog has to be dismissed before waitDone can be expected
  // to succeed, so tests call this first. It clicks the first visible primary button and stops, as
  // the click can delete others in the list.
  void closeResult() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty(); }, 10000));
    QTest::qWait(50);
    for (auto* b : window->findChildren<PrimaryButton*>())
      if (b->isVisible()) {
        QTest::mouseClick(b, Qt::LeftButton);
        break;
      }
  }
};

// Every member: a file its importers refuse, an empty file, FF FE and a missing file.
TEST_F(BrokerFileImportHandlersTest, EveryMemberRefusesFilesItCannotTake) {
  // Readable text that no importer accepts, since this test marks none as valid. The handler must
  // answer with the member's own help text.
  const std::string other = file("other.csv", "a,b\n1,2\n");
  const std::string empty = file("empty.csv", "");
  // Neither FF nor FE can occur in valid UTF-8, so this file separates the ways of reading: plain
  // text fails to read, decoded bytes fail to decode, and raw bytes get as far as validation and
  // are refused there.
  const std::string bom = file("bom.txt", std::string("\xFF\xFE", 2));
  const std::string missing = (root / "gone.csv").string();
  for (const auto& member : brokerImportMembers()) {
    SCOPED_TRACE(member.key);
    // This is true for decodedBytes as well, so the expected message for the FF FE file has to
    // test for that reading first.
    const bool text = member.reading != BrokerFileReading::bytes;
    const struct {
      std::string path;
      QString message;
    } cases[] = {
        {other, QString::fromStdString(member.helpText)},
        {empty, "Could not read file."},
        {missing, "Could not read file."},
        {bom, member.reading == BrokerFileReading::decodedBytes ? QString("Could not decode file.")
              : text                                              ? QString("Could not read file.")
                                                                  : QString::fromStdString(member.helpText)},
    };
    for (const auto& c : cases) {
      start(member.key, c.path);
      ASSERT_TRUE(waitDone()) << c.path;
      EXPECT_EQ(errorMessage(), c.message) << c.path;
      EXPECT_TRUE(hasText("Import Error"));
      // The progress dialog must be gone by the time the error shows, or it would stay on the
      // window with nothing left to close it.
      EXPECT_EQ(window->findChild<BrokerImportLoadingDialog*>(), nullptr);
      clearDialogs();
    }
  }
  EXPECT_TRUE(fake->runs().empty());
}

// The file is marked both as a summary and as valid, so only the order of the checks decides. The
// summary check must win before validation is asked at all.
TEST_F(BrokerFileImportHandlersTest, TdDirectSummaryExportIsRefusedFirst) {
  fake->summary = {K::tdDirect};
  fake->valid = {K::tdDirect};
  start("td_direct", file("summary.csv", "As of Date,x\n1,2\n"));
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(errorMessage().toStdString(), *brokerImportMemberForKey("td_direct")->summaryHelpText);
  EXPECT_FALSE(fake->asked(K::tdDirect, "validate"));
  EXPECT_TRUE(fake->runs().empty());
}

TEST_F(BrokerFileImportHandlersTest, TradovatePositionHistoryWinsWithPlanAndZoneAndLabelsForcedTrades) {
  // The options are set before the start, because the handler takes plan and zone from these
  // providers and not from its arguments.
  c().notifier(state::tradovateImportOptionsProvider).setPlan(TradovatePlan::monthly);
  c().notifier(state::tradovateImportOptionsProvider).setTimezone(std::string("America/Chicago"));
  // Both kinds would accept the file, so the recorded run shows which one the handler prefers.
  fake->valid = {K::tradovatePositionHistory, K::tradovateOrders};
  fake->onRun = [this](const BrokerImporterRun&) { return resultWith(1, 2); };
  start("tradovate", file("ph.csv", "Position History"));
  // The progress dialog is open at once.
  EXPECT_NE(window->findChild<BrokerImportLoadingDialog*>(), nullptr);
  // Forces one of the two candidates. The fake inserts nothing itself, so the single trade found
  // below is the forced one, and its label shows that forced trades get the importer's source
  // label too.
  acceptDuplicates({0});
  closeResult();
  ASSERT_TRUE(waitDone());
  const auto runs = fake->runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, K::tradovatePositionHistory);
  EXPECT_EQ(runs[0].content, "Position History");
  EXPECT_EQ(runs[0].zone, "America/Chicago");
  EXPECT_EQ(runs[0].tradovatePlan, TradovatePlan::monthly);
  EXPECT_EQ(runs[0].sheetId, "s1");
  EXPECT_EQ(runs[0].userId, kUser);
  EXPECT_EQ(conn().queryText("SELECT source_label FROM trades"), "Tradovate Position History");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
}

TEST_F(BrokerFileImportHandlersTest, ChoiceAndOptionsOfTheMembersWithSeveralImporters) {
  c().notifier(state::ninjatraderImportOptionsProvider).setPlan(NinjaTraderPlan::lifetime);
  c().notifier(state::tradovateImportOptionsProvider).setPlan(TradovatePlan::free);
  // The display zone is read from the provider rather than written out, so the expectations hold
  // whatever zone the container yields.
  const std::string display = c().read(state::userTimezoneNameProvider);
  // One row of the choice table: which importers accept the file, which of them must run, and
  // whether a zone and a plan reach it. An empty zone means that none may be passed.
  struct Case {
    const char* key;
    std::set<K> valid;
    K runs;
    std::optional<std::string> zone;
    bool plan;
    // Importers whose validation must not be reached, because an earlier one has already accepted
    // the file. An empty list means that nothing is checked, not that each importer was asked.
    std::vector<K> notAsked;
  };
  const Case cases[] = {
      // Orders win over the grid and run without options.
      {"ninjatrader", {K::ninjaTraderOrders, K::ninjaTraderGrid}, K::ninjaTraderOrders, std::nullopt, false,
       {K::ninjaTraderPositionHistory, K::ninjaTraderGrid}},
      {"ninjatrader", {K::ninjaTraderGrid}, K::ninjaTraderGrid, display, false, {}},
      {"ninjatrader", {K::ninjaTraderPositionHistory}, K::ninjaTraderPositionHistory, display, true, {}},
      {"tradovate", {K::tradovateOrders}, K::tradovateOrders, display, false, {}},  // its zone, not its plan
      {"topstep", {K::topStepOrders, K::topStepTrades}, K::topStepOrders, std::nullopt, false, {K::topStepTrades}},
      {"topstepx", {K::topStepTrades}, K::topStepTrades, std::nullopt, false, {}},
      {"ctrader", {K::ctraderCsv, K::ctraderHtml}, K::ctraderCsv, std::nullopt, false, {K::ctraderHtml}},
      {"ctrader", {K::ctraderHtml}, K::ctraderHtml, std::nullopt, false, {}},
      {"oanda", {K::oanda}, K::oanda, display, false, {}},
      {"mt4", {K::mt4}, K::mt4, display, false, {}},
      {"thinkorswim", {K::thinkorswim}, K::thinkorswim, display, false, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.key);
    // A fresh factory for each case keeps the count of runs at one. The old container still holds
    // the previous factory, so it is dropped, and the override list is replaced instead of
    // extended.
    fake = std::make_shared<FakeImporterFactory>();
    container.reset();
    extraOverrides = {state::brokerImporterFactoryProvider.overrideWithValue(std::shared_ptr<BrokerImporterFactory>(fake))};
    fake->valid = cs.valid;
    start(cs.key, file("f.csv", "content"));
    closeResult();
    ASSERT_TRUE(waitDone());
    const auto runs = fake->runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, cs.runs);
    EXPECT_EQ(runs[0].zone, cs.zone);
    // Asks only whether one of the two plans was passed, not which one or with what value.
    EXPECT_EQ(runs[0].tradovatePlan.has_value() || runs[0].ninjaTraderPlan.has_value(), cs.plan);
    for (K k : cs.notAsked) EXPECT_FALSE(fake->asked(k, "validate")) << int(k);
    clearDialogs();
  }
}

// The total comes from the importer's result, here 4 + 0, and not from counting rows in the
// database, where this fake writes nothing.
TEST_F(BrokerFileImportHandlersTest, TopStepResultHasItsTitleAndRowTotal) {
  fake->valid = {K::topStepOrders, K::topStepTrades};
  fake->onRun = [this](const BrokerImporterRun&) { return resultWith(4, 0); };
  start("topstep", file("t.csv", "x"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty(); }, 10000));
  EXPECT_TRUE(hasText("TopStep Import"));
  EXPECT_TRUE(resultTotal().startsWith("Total rows: 4"));
  // No candidates: no duplicates dialog, and the skipped row still shows 0.
  EXPECT_EQ(window->findChild<ImportDuplicatesDialog*>(), nullptr);
  EXPECT_EQ(resultRows(), (Rows{{"Imported", 4}, {"Duplicates skipped", 0}}));
  closeResult();
  ASSERT_TRUE(waitDone());
}

// Works through the sums of the result dialog. From 3 imported and 5 candidates, forcing rows 1
// and 3 gives 3 + 2 = 5 imported, 2 forced and 5 - 2 = 3 skipped. The table holds just the 2
// forced trades.
TEST_F(BrokerFileImportHandlersTest, ForcingTwoOfFiveCandidates) {
  fake->valid = {K::quantower};
  fake->onRun = [this](const BrokerImporterRun&) { return resultWith(3, 5); };
  start("quantower", file("q.csv", "x"));
  acceptDuplicates({1, 3});
  ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty(); }, 10000));
  EXPECT_EQ(resultRows(), (Rows{{"Imported", 5}, {"  · loaded as forced duplicates", 2}, {"Duplicates skipped", 3}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE source_label = 'Quantower Trades'"), 2);
  closeResult();
  ASSERT_TRUE(waitDone());
}

TEST_F(BrokerFileImportHandlersTest, CancellingTheDuplicatesInsertsNothing) {
  fake->valid = {K::rithmic};
  fake->onRun = [this](const BrokerImporterRun&) { return resultWith(0, 2); };
  start("rithmic", file("r.csv", "x"));
  auto* dialog = waitFor<ImportDuplicatesDialog>();
  ASSERT_NE(dialog, nullptr);
  // A row is ticked before cancelling, so the test also proves that a selection does not count
  // without confirmation. The result still appears, with both candidates as skipped and no line
  // for forced ones.
  dialog->toggle(0);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty(); }, 10000));
  EXPECT_EQ(resultRows(), (Rows{{"Imported", 0}, {"Duplicates skipped", 2}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// An exception thrown in the run must reach the user as an error dialog, close the progress dialog
// and leave a log line. The "Bad state: " part comes from the error type, as the thrown text does
// not contain it.
TEST_F(BrokerFileImportHandlersTest, AnImporterStateErrorEndsInImportFailed) {
  fake->valid = {K::sierraChart};
  fake->onRun = [](const BrokerImporterRun&) -> ImportResult { throw BadStateError("No closed trades found"); };
  start("sierra_chart", file("s.txt", "x"));
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(errorMessage(), "Import failed: Bad state: No closed trades found");
  EXPECT_EQ(window->findChild<BrokerImportLoadingDialog*>(), nullptr);
  const auto lines = logs();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 is a test for a prefix, so the log entry may go on after the first line.
  EXPECT_EQ(lines.back().rfind("runSierraChartImportFromPickedFile failed: Bad state: No closed trades found\n", 0), 0u);
}

// The zone option has three states: unset passes no zone, "auto" passes the display zone, and a
// named zone is passed as it is.
TEST_F(BrokerFileImportHandlersTest, WebullZone) {
  const std::string display = c().read(state::userTimezoneNameProvider);
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {std::string("auto"), display},
      {std::string("America/Chicago"), std::string("America/Chicago")},
  };
  fake->valid = {K::webull};
  for (const auto& [chosen, passed] : cases) {
    c().notifier(state::webullImportOptionsProvider).setTimezone(chosen);
    start("webull", file("w.csv", "x"));
    closeResult();
    ASSERT_TRUE(waitDone());
    // The factory is shared by the three cases and its list of runs grows, so only the last entry
    // belongs to the current one.
    EXPECT_EQ(fake->runs().back().zone, passed) << chosen.value_or("unset");
    clearDialogs();
  }
}

// This importer works in two stages. The file is read first without a progress dialog, so a
// missing file leads straight to the error, and only the second stage opens the dialog and runs.
TEST_F(BrokerFileImportHandlersTest, TradingViewReadsBeforeAnyProgressDialog) {
  start("tradingview", (root / "gone.csv").string());
  EXPECT_EQ(window->findChild<BrokerImportLoadingDialog*>(), nullptr);
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(errorMessage(), "Could not read file.");

  // A readable file: the second stage opens the dialog and uses the zone of its options.
  clearDialogs();
  c().notifier(state::tradingViewImportOptionsProvider).setTimezone(std::string("Europe/Berlin"));
  fake->valid = {K::tradingView};
  // Throwing ends the run without a result dialog to close. The run is recorded all the same, so
  // its zone can still be checked.
  fake->onRun = [](const BrokerImporterRun&) -> ImportResult { throw std::runtime_error("boom"); };
  start("tradingview", file("tv.csv", "x"));
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(fake->runs().back().zone, "Europe/Berlin");
  // A plain runtime_error appears with its bare text, without the "Bad state: " that a
  // BadStateError brings along.
  EXPECT_EQ(errorMessage(), "Import failed: boom");
  EXPECT_EQ(logs().back().rfind("runTradingViewImport failed: boom", 0), 0u);
}

TEST_F(BrokerFileImportHandlersTest, ProgressShowsTheImportersLatestReport) {
  fake->valid = {K::moomoo};
  // Set by the test and polled by the run on another thread, hence atomic.
  std::atomic<bool> release{false};
  fake->onRun = [&release](const BrokerImporterRun& r) {
    // Reports once and then holds the run, so the dialog stays up with 7 of 12 until the test has
    // seen the text.
    r.onProgress(7, 12, "");
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ImportResult{};
  };
  start("moomoo", file("m.csv", "x"));
  auto* loading = waitFor<BrokerImportLoadingDialog>();
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return loading->progressText() == "Importing 7/12…"; }, 10000));
  // The importer may go on only after the text was checked, since the end of the run takes the
  // progress dialog away.
  release = true;
  closeResult();
  ASSERT_TRUE(waitDone());
}

TEST_F(BrokerFileImportHandlersTest, ALargeFileIsReadWholeOffTheUiThread) {
  fake->valid = {K::tastytrade};
  std::string big;
  // 50u << 20 is 52,428,800 bytes. Lines of 51 bytes are added as long as they fit, so 1,028,015
  // of them give 52,428,765 bytes. Reserving first avoids copying the text each time it grows.
  big.reserve(50u << 20);
  const std::string line = "2024-01-05T09:30:00,Trade,Buy to Open,SPY,1,470.25\n";
  while (big.size() + line.size() <= (50u << 20)) big += line;
  const std::string path = file("big.csv", big);
  start("tastytrade", path);
  // The read runs in the background: the progress dialog is up and the window paints.
  auto* loading = window->findChild<BrokerImportLoadingDialog*>();
  ASSERT_NE(loading, nullptr);
  closeResult();
  // Reading and handing over this much text gets a longer limit than the default wait.
  ASSERT_TRUE(waitDone(60000));
  ASSERT_EQ(fake->runs().size(), 1u);
  // Comparing sizes is enough to notice a shortened read and keeps the whole text out of a failure
  // message.
  EXPECT_EQ(fake->runs()[0].content.size(), big.size());
}

// The window disappears while the importer is held, and the run then reports two duplicates. With
// no window to ask in, the import must still come to its end and insert nothing.
TEST_F(BrokerFileImportHandlersTest, WindowGoneBeforeTheDuplicatesShowsNothing) {
  fake->valid = {K::tickblaze};
  std::atomic<bool> release{false};
  fake->onRun = [this, &release](const BrokerImporterRun&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return resultWith(0, 2);
  };
  start("tickblaze", file("t.csv", "x"));
  ASSERT_NE(waitFor<BrokerImportLoadingDialog>(), nullptr);
  // The window has to go before the release, or the duplicates dialog could still open. From here
  // on the pointer is null, so the dialog helpers that search the window can no longer be used.
  window.reset();
  release = true;
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// ---- IBKR Flex account check ----

class IbkrFlexAccountTest : public BrokerFileImportHandlersTest {
 protected:
  void SetUp() override {
    BrokerFileImportHandlersTest::SetUp();
    fake->valid = {K::ibkrFlex};
    // The account is read when the run happens, so a test can change runAccount between two starts
    // without setting a new handler.
    fake->onRun = [this](const BrokerImporterRun&) {
      ImportResult r;
      r.accountId = runAccount;
      return r;
    };
  }
  // Waits up to five seconds for the question and returns null if it does not come, so callers
  // have to check the pointer.
  QLabel* mismatch() {
    QLabel* text = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (text = window->findChild<QLabel*>(QStringLiteral("vpAccountMismatchText"))) != nullptr; }, 5000);
    return text;
  }
  // The account that the run reports and that is saved as the sheet's link. It is separate from
  // fake->account, the one that the check before the run sees.
  std::string runAccount = "U123";
};

// Compares the account in the file with the one linked to the sheet. Outer blanks are ignored on
// both sides, but letter case is not, so "u123" and "U123" are a mismatch. Both ways of declining
// must leave the sheet untouched.
TEST_F(IbkrFlexAccountTest, AMismatchAsksAndOnlyImportAnywayImports) {
  enum class Answer { cancel, barrier, importAnyway };
  const struct {
    const char* linked;
    Answer answer;
  } cases[] = {
      {"U999", Answer::cancel},
      {"u123", Answer::barrier},  // letter case counts
      {" U999 ", Answer::importAnyway},
  };
  fake->account = std::string(" U123 ");
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.linked);
    const std::string before = std::string("{\"accountId\":\"") + cs.linked + "\"}";
    setImportSettings(before);
    // Runs add up over the cases, so each one is measured against the count before its start.
    const size_t runsBefore = fake->runs().size();
    start("ibkr_flex", file("flex.csv", "x"));
    auto* text = mismatch();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString("This file is from account U123, but this sheet is linked to ") +
                                QString(cs.linked).trimmed() +
                                ". Importing will mix trades from two different accounts into one sheet.\n\n"
                                "Continue anyway?");
    EXPECT_TRUE(hasText("Account ID mismatch"));
    // The progress dialog closed before the question.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->findChild<BrokerImportLoadingDialog*>() == nullptr; }, 3000));
    if (cs.answer == Answer::cancel) {
      QTest::qWait(250);
      EXPECT_TRUE(window->grab().save(test::screensDir() + "/broker_import_account_mismatch.png"));
      QTest::mouseClick(window->findChild<SecondaryButton*>(), Qt::LeftButton);
    } else if (cs.answer == Answer::barrier) {
      // The point (4, 4) is in the corner of the layer, outside the question's panel, and must
      // have the same effect as cancelling.
      QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")), Qt::LeftButton, {},
                        QPoint(4, 4));
    } else {
      PrimaryButton* proceed = nullptr;
      for (auto* b : window->findChildren<PrimaryButton*>())
        if (b->isVisible()) proceed = b;
      QTest::mouseClick(proceed, Qt::LeftButton);
      closeResult();
    }
    ASSERT_TRUE(waitDone());
    if (cs.answer == Answer::importAnyway) {
      EXPECT_EQ(fake->runs().size(), runsBefore + 1);
      // Importing anyway links the sheet to the account of the file, so U999 is replaced by U123.
      EXPECT_EQ(importSettings(), "{\"accountId\":\"U123\",\"accountType\":\"live\"}");
    } else {
      EXPECT_EQ(fake->runs().size(), runsBefore);
      // The stored text must be the same string as before, not just equal in meaning.
      EXPECT_EQ(importSettings(), before);
      // No further dialog: the question's layer goes and nothing takes its place.
      EXPECT_TRUE(QTest::qWaitFor(
          [this] { return window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")) == nullptr; }, 3000));
    }
    clearDialogs();
  }
}

// No question may come up when there is no usable link: settings absent, a blank id, text that is
// not JSON, or an id that is a number. The last two also log a read failure, while a missing or
// blank id is normal and logs nothing.
TEST_F(IbkrFlexAccountTest, UnlinkedOrUnreadableSettingsAskNothingAndAreOverwritten) {
  const struct {
    std::optional<std::string> settings;
    std::string account;
    std::string written;
    bool readFailure;
  } cases[] = {
      {std::nullopt, "U123", R"({"accountId":"U123","accountType":"live"})", false},
      {std::string(R"({"accountId":"  "})"), "DU55", R"({"accountId":"DU55","accountType":"demo"})", false},
      {std::string("not json"), "F1", R"({"accountId":"F1","accountType":"unknown"})", true},
      {std::string(R"({"accountId":42})"), R"(U"1)", R"({"accountId":"U\"1","accountType":"live"})", true},
  };
  // Differs from the account of each run below, so the stored id proves that the link is taken
  // from the run's result and not from the check before it.
  fake->account = std::string("U777");
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.written);
    setImportSettings(cs.settings);
    runAccount = cs.account;
    {
      // The lock guards the lines against writers on other threads. Clearing them keeps a failure
      // logged by an earlier case from counting in this one.
      std::lock_guard lock(logMutex);
      logLines.clear();
    }
    start("ibkr_flex", file("flex.csv", "x"));
    // This also proves that nothing was asked: an unexpected question would hold back the result
    // and let the wait run out.
    closeResult();
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(importSettings(), cs.written);
    bool logged = false;
    for (const auto& l : logs()) logged |= l.rfind("[ibkr_flex] sheet importSettings read failed: ", 0) == 0;
    EXPECT_EQ(logged, cs.readFailure);
    // Reading the JSON back checks the escaping: U"1 must return as the same three characters.
    EXPECT_EQ(parseJson(*importSettings())->at("accountId"), cs.account);
    clearDialogs();
  }
}

}  // namespace
}  // namespace vp::state_tests
