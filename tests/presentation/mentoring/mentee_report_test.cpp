// The mentee report: its figures, rows and file name, the PDF as poppler reads it (page size,
// pages, texts, every footer), its pages as pictures, and the export's save and failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/mentoring/mentee_report.h"
#include "services/export/save_file_dialog.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

// Tests the mentee report from its figures to the saved file. Statistics and trades given as JSON
// become figures and rows, the layout spreads these over pages, and the PDF built from it is read
// back with the poppler command-line programs, which must be installed. The export fixture runs
// the whole path with a scripted save dialog and this fixed time in place of the clock, then
// checks the file and the message on screen.
constexpr int64_t kReportNowMs = 1'773'489'600'000;  // 2026-03-14T12:00:00Z

// Without r the key is left out altogether, not set to null. The result text stays "Win" whatever
// the sign of r, so a loss in the figures can come only from r_value.
Json reportStats(const std::string& tradeId, std::optional<double> r, const std::string& ticker = "ES") {
  Json row = {{"trade_id", tradeId}, {"ticker", ticker}, {"direction", "Long"}, {"trade_result", "Win"}};
  if (r) row["r_value"] = *r;
  return row;
}

// The creation time is a Json value so that a case can pass null or text that is no date.
Json reportTrade(const std::string& id, Json createdAt = "2026-03-14T10:00:00Z") {
  return {{"id", id}, {"created_at", std::move(createdAt)}};
}

// Returns standard output alone; standard error goes into the failure message. The checks are
// EXPECTs, so after a failed or missing program the caller goes on with whatever text there is.
QString reportRun(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60'000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Worked for 2, -1, 0 and none: one win in four rows is 25.0%, so a zero and a missing R still
// count in the divisor. The profit factor is 2 / 1 = 2.00 and the total 2 - 1 = +1R. Without a
// loss there is nothing to divide by and the factor is "--"; with losses alone it is 0.00.
TEST(MenteeReport, FiguresFollowTheSignOfR) {
  auto rows = [](std::vector<std::optional<double>> rs) {
    std::vector<Json> out;
    for (size_t i = 0; i < rs.size(); ++i) out.push_back(reportStats("t" + std::to_string(i), rs[i]));
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Json> stats;
    size_t trades;
    MenteeReportFigures expected;
  } cases[] = {
      {"no statistics rows", {}, 3, {"3", "0.0%", "--", "+0R"}},
      {"2, -1, 0 and none", rows({2.0, -1.0, 0.0, std::nullopt}), 4, {"4", "25.0%", "2.00", "+1R"}},
      {"only wins", rows({1.5, 2.0}), 2, {"2", "100.0%", "--", "+3.5R"}},
      {"only losses", rows({-1.0, -2.25}), 2, {"2", "0.0%", "0.00", "-3.25R"}},
      {"a third of a win", rows({1.0, 1.0, -3.0}), 3, {"3", "66.7%", "0.67", "-1R"}},
      {"a text R counts as none", {Json{{"trade_id", "a"}, {"r_value", "5"}}}, 1, {"1", "0.0%", "--", "+0R"}},
      // A journal without R: the money figures, as the mentee's banner shows them.
      {"no R, money results",
       {Json{{"trade_id", "a"}, {"pnl_net", 120.5}}, Json{{"trade_id", "b"}, {"pnl_net", -40}},
        Json{{"trade_id", "c"}, {"pnl_net", -943.53}}, Json{{"trade_id", "d"}}},
       4, {"4", "25.0%", "0.12", "-863.03", "Net PnL"}},
      {"one R keeps the figures in R",
       {Json{{"trade_id", "a"}, {"pnl_net", 120.5}, {"r_value", 1.0}}, Json{{"trade_id", "b"}, {"pnl_net", -40}}},
       2, {"2", "50.0%", "--", "+1R"}},
  };
  // Worked for the money case: wins are 120.5 and losses 40 + 943.53 = 983.53, so the factor is
  // 0.12 and the total -863.03, under the label "Net PnL". A single r_value switches back to R:
  // the -40 of the row without R is then left out, which gives "--" and +1R, yet that row still
  // halves the win rate.
  for (const auto& k : cases) EXPECT_EQ(menteeReportFigures(k.stats, k.trades), k.expected) << k.name;
}

// One row comes out per trade, in the order of the trades and not of the statistics. The second
// row for "a" (9, "XX") must leave no trace, and trades without statistics still get a row, made
// of dashes.
TEST(MenteeReport, RowsTakeTheFirstStatisticsRowOfEachTrade) {
  const DateTimeFormatter formatter;  // month-day-year in UTC
  // The entry date is the trade's entry, never the creation of its row (every trade here
  // was created on 14 March, as an import's are).
  auto entered = [](Json row, Json fields) {
    row.update(fields);
    return row;
  };
  // The entry date comes from entry_at, or from entry_date with entry_time. With neither, or with
  // text that can't be read, it is "--". An empty ticker, a null direction and an absent result
  // are dashes too, while an R of 0.004 is a value and rounds to "+0R".
  const std::vector<Json> stats = {
      entered(reportStats("a", 1.5, "NQ"), {{"entry_at", "2026-01-05T15:00:00Z"}}), reportStats("a", 9, "XX"),
      entered(reportStats("b", -1), {{"entry_date", "2026-02-10"}, {"entry_time", "09:30:00"}}),
      reportStats("c", 0), entered(reportStats("d", std::nullopt), {{"entry_at", "not a date"}}),
      Json{{"trade_id", "e"}, {"ticker", ""}, {"direction", nullptr}, {"r_value", 0.004},
           {"entry_at", "2025-12-31T23:59:00Z"}}};
  // The unreadable and null creation times of "b" and "c" must not matter: "b" still shows
  // 02.10.2026 from its entry fields.
  const std::vector<Json> trades = {reportTrade("a"), reportTrade("b", "not a date"), reportTrade("c", nullptr),
                                    reportTrade("d"), reportTrade("e"), reportTrade("lonely"),
                                    Json{{"id", "x"}}};
  const std::vector<MenteeReportRow> expected = {
      {"01.05.2026", "NQ", "Long", "+1.5R", "Win"}, {"02.10.2026", "ES", "Long", "-1R", "Win"},
      {"--", "ES", "Long", "+0R", "Win"},          {"--", "ES", "Long", "--", "Win"},
      {"12.31.2025", "--", "--", "+0R", "--"},      {"--", "--", "--", "--", "--"},
      {"--", "--", "--", "--", "--"},
  };
  EXPECT_EQ(menteeReportRows(trades, stats, formatter), expected);
}

// Each character outside the kept set becomes one underscore, counted by code point: the last
// character of the third name takes two UTF-16 units but gives one underscore. "../../etc" has six
// such characters, which with the separator before the name make seven. In the date the dots stay
// and slashes become hyphens.
TEST(MenteeReport, FileNamesKeepOnlyLatinLettersDigitsAndUnderscores) {
  struct Case {
    std::string name, date, expected;
  } cases[] = {
      {"Team A/B", "03.14.2026", "report_Team_A_B_03.14.2026.pdf"},
      {"Иван", "03.14.2026", "report______03.14.2026.pdf"},
      {"张伟 🚀", "03.14.2026", "report______03.14.2026.pdf"},
      {"ok_name9", "14/03/2026", "report_ok_name9_14-03-2026.pdf"},
      {"../../etc", "2026.03.14", "report_______etc_2026.03.14.pdf"},
  };
  for (const auto& k : cases) EXPECT_EQ(menteeReportFileName(k.name, k.date), k.expected) << k.name;
}

// Builds report content of any length and writes it as a PDF into a temporary folder, which is
// removed with the fixture.
class MenteeReportPdf : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // The result depends on the trade count alone, so a second call with the same count gives the
  // same figures to compare with the PDF's text.
  static MenteeReportContent content(int trades) {
    MenteeReportContent c;
    c.displayName = "Alex Mentee";
    c.generatedDate = "03.14.2026";
    std::vector<Json> stats, list;
    // The emoji and the Hebrew word make the report draw text beyond Latin letters, which may
    // bring further fonts into the PDF.
    const char* tickers[] = {"ES", "NQ", "AAPL 🚀", "שלום", "EURUSD"};
    for (int i = 0; i < trades; ++i) {
      const std::string id = "t" + std::to_string(i);
      list.push_back(reportTrade(id));
      // Trades 3, 10, 17 and so on get no statistics row, so dashed rows are part of the layout.
      // For the others R runs through -0.5, 0.5 and 1.5, which gives both wins and losses.
      if (i % 7 != 3) stats.push_back(reportStats(id, (i % 3) - 0.5, tickers[i % 5]));
    }
    c.figures = menteeReportFigures(stats, list.size());
    c.rows = menteeReportRows(list, stats, DateTimeFormatter());
    return c;
  }
  QString write(const MenteeReportLayout& layout, const QString& name) {
    const QString path = dir.filePath(name);
    // An empty string from the writer means success; otherwise it returns the error text.
    EXPECT_EQ(writeMenteeReportFile(path.toStdString(), buildMenteeReportPdf(layout)), "");
    return path;
  }
};

TEST_F(MenteeReportPdf, A300TradeReportRunsOverPagesWithHeaderFooterAndRepeatedTableHeads) {
  const MenteeReportLayout layout(content(300));
  const int pages = layout.pageCount();
  // With at least four pages, the first, middle and last page pictured at the end are three
  // different ones.
  ASSERT_GT(pages, 3);
  // Every row is on exactly one page, in order.
  size_t expectedFirst = 0;
  for (int p = 0; p < pages; ++p) {
    // The range is half-open: last is the first row of the next page. Starting each page at the
    // previous last, with no page empty, and ending at 300 leaves no gap and no repeat.
    const auto [first, last] = layout.rowsOnPage(p);
    EXPECT_EQ(first, expectedFirst) << p;
    EXPECT_GT(last, first) << p;
    expectedFirst = last;
  }
  EXPECT_EQ(expectedFirst, 300u);

  const QString path = write(layout, "report.pdf");
  const QString info = reportRun("pdfinfo", {path});
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();
  // "-layout" keeps the words of a line together so that the phrases can be found, and "-" sends
  // the text to standard output.
  const QString text = reportRun("pdftotext", {"-layout", path, "-"});
  for (const char* expected : {"Mentee Progress Report", "Vorn Plix", "Alex Mentee", "Generated 03.14.2026 by Mentor",
                               "Total Trades", "Win Rate", "Profit Factor", "Total R", "Trade History (300 trades)"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
  const MenteeReportFigures figures = content(300).figures;
  for (const auto& figure : {figures.totalTrades, figures.winRate, figures.profitFactor, figures.totalR})
    EXPECT_TRUE(text.contains(QString::fromStdString(figure))) << figure;
  // pdftotext ends each page with a form feed, so splitting there gives one text per page; the
  // empty piece after the last one is dropped. The size is asserted because the loop indexes by
  // page.
  const QStringList pageTexts = text.split(QChar('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pageTexts.size(), pages);
  for (int p = 0; p < pages; ++p) {
    const QString& page = pageTexts[p];
    EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2 \u2022 Vorn Plix").arg(p + 1).arg(pages))) << p;
    EXPECT_TRUE(page.contains(QStringLiteral("Mentee Progress Report"))) << p;
    EXPECT_TRUE(page.contains(QStringLiteral("Entry Date"))) << p;  // the head row on each page
  }
  // The last trade, number 299, has the ticker EURUSD (299 % 5 = 4) and a statistics row (299 % 7
  // = 5).
  EXPECT_TRUE(pageTexts.back().contains(QStringLiteral("EURUSD")));
  const QString fonts = reportRun("pdffonts", {path});
  // pdffonts prints the columns emb, sub and uni side by side as yes or no, so the pattern looks
  // for two "no" in a row.
  EXPECT_FALSE(fonts.contains(QRegularExpression("\\s+no\\s+no\\s+"))) << fonts.toStdString();  // all embedded

  // The first, a middle and the last page as pictures.
  const QString screens = test::screensDir();
  // Page numbers count from 1 here. With "-singlefile" pdftoppm adds just ".png" to the given name
  // and no page number.
  for (const int p : {1, pages / 2 + 1, pages}) {
    reportRun("pdftoppm", {"-png", "-r", "90", "-f", QString::number(p), "-l", QString::number(p), "-singlefile", path,
                           screens + QStringLiteral("/mentee_report_page%1").arg(p)});
    EXPECT_TRUE(QFile::exists(screens + QStringLiteral("/mentee_report_page%1.png").arg(p))) << p;
  }
}

// With no rows the table head is left out too, while the figures, the heading and the footer stay.
TEST_F(MenteeReportPdf, WithoutTradesTheBodyEndsAtTheHeading) {
  const MenteeReportLayout layout(content(0));
  EXPECT_EQ(layout.pageCount(), 1);
  const QString path = write(layout, "empty.pdf");
  const QString text = reportRun("pdftotext", {"-layout", path, "-"});
  EXPECT_TRUE(text.contains(QStringLiteral("Trade History (0 trades)")));
  EXPECT_TRUE(text.contains(QStringLiteral("0.0%")));
  EXPECT_TRUE(text.contains(QStringLiteral("+0R")));
  EXPECT_FALSE(text.contains(QStringLiteral("Entry Date")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1 \u2022 Vorn Plix")));
  reportRun("pdftoppm", {"-png", "-r", "90", "-singlefile", path, test::screensDir() + "/mentee_report_empty"});
}

// Runs the export against a visible screen widget, which is where its message bars are looked up
// afterwards.
class MenteeReportExport : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QWidget screen;
  void SetUp() override {
    screen.resize(800, 600);
    screen.show();
  }
  // Repeated runs can leave several bars; the last in child order is taken as the latest. With no
  // bar the result is a null string, which the cancel case expects.
  QString lastSnack() const {
    const auto bars = screen.findChildren<QLabel*>(QStringLiteral("vpSnackBar"));
    return bars.isEmpty() ? QString() : bars.back()->text();
  }
  // The tests read the file and the message right after this call, so with a scripted dialog the
  // export must be finished when it returns.
  void run(std::shared_ptr<SaveFileDialog> dialog) {
    exportMenteeReport(&screen, DateTimeFormatter(), "Team A/B", {reportStats("t1", 2)}, {reportTrade("t1")},
                       {dialog, kReportNowMs});
  }
};

TEST_F(MenteeReportExport, SavesUnderTheSuggestedNameAndSaysSo) {
  const QString path = dir.filePath("chosen.pdf");
  auto dialog = std::make_shared<ScriptedSaveFileDialog>(path.toStdString());
  run(dialog);
  ASSERT_EQ(dialog->requests.size(), 1u);
  // The request carries the cleaned name as a suggestion, but the file goes to the path the dialog
  // answers with, here "chosen.pdf".
  EXPECT_EQ(dialog->requests[0],
            (SaveFileRequest{"Save Mentee Report", "report_Team_A_B_03.14.2026.pdf", {"pdf"}}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A PDF begins with these five bytes.
  EXPECT_TRUE(file.read(5) == "%PDF-");
  EXPECT_EQ(lastSnack(), QStringLiteral("Report saved"));
}

TEST_F(MenteeReportExport, CancellingIsSilentAndFailuresSayWhy) {
  // A dialog without a path is a cancel. This run has to come first: once a later one has shown a
  // message, lastSnack() is no longer empty.
  run(std::make_shared<ScriptedSaveFileDialog>(std::nullopt));
  EXPECT_EQ(lastSnack(), QString());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

  auto broken = std::make_shared<ScriptedSaveFileDialog>(std::nullopt);
  broken->failWith("no dialog here");
  run(broken);
  EXPECT_EQ(lastSnack(), QStringLiteral("Export failed: no dialog here"));

  // A folder the user may not write: the old file stays whole. Root writes anywhere, so the
  // write runs as an ordinary user then.
  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  const QString old = locked + "/report.pdf";
  {
    // The inner scope closes the file, which flushes its text to disk before the export runs.
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old report");
  }
  // Mode 0555 forbids new entries in the folder, though the old file may still be writable by its
  // owner. The expected failure therefore rests on the save needing a new entry there. The mode is
  // set back after the run so that the temporary folder can be deleted.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  // QTemporaryDir creates its folder for the owner alone, so another user could not even reach
  // "locked" without this.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const bool root = ::geteuid() == 0;
  // Only the effective user changes; the real one stays root, which is what lets seteuid(0) switch
  // back. Both calls are asserted, since the checks would mean little under the wrong user.
  if (root) { ASSERT_EQ(::seteuid(65534), 0); }
  run(std::make_shared<ScriptedSaveFileDialog>(old.toStdString()));
  if (root) { ASSERT_EQ(::seteuid(0), 0); }
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  EXPECT_TRUE(lastSnack().startsWith(QStringLiteral("Export failed: "))) << lastSnack().toStdString();
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old report"));
}

}  // namespace
}  // namespace vp
