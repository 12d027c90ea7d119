#include "services/export/csv_export_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "domain/utils/time_utils.h"
#include "services/export/full_report_csv_exporter.h"
#include "services/platform/qt_text.h"

namespace vp {
namespace {

constexpr int64_t kNow = 1766648700000;  // 2025-12-25 07:45 UTC

db::TemplateColumn column(std::string id, std::string name, std::string type, int64_t order, bool visible = true) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.dataType = std::move(type);
  c.sortOrder = order;
  c.isVisible = visible;
  return c;
}

std::string readAll(const std::string& path) {
  QFile f(qs(path));
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll().toStdString();
}

// Rows as Python's csv module reads the file back, or nullopt without python3.
std::optional<Json> pythonRows(const std::string& path) {
  const QString python = QStandardPaths::findExecutable("python3");
  if (python.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(python, {"-c",
                   "import csv, json, sys\n"
                   "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                   "    print(json.dumps(list(csv.reader(f))))\n",
                   qs(path)});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return Json("python failed: " + ss(p.readAllStandardError()));
  return Json::parse(p.readAllStandardOutput().toStdString());
}

class CsvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocalZoneForTesting(utcZone());
    setClockForTesting([] { return kNow; });
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    setLocalZoneForTesting(nullptr);
    setClockForTesting({});
  }
  std::string path(const char* name) const { return ss(dir.filePath(name)); }

  QTemporaryDir dir;
  DateTimeFormatter formatter{ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, utcZone()};
  std::vector<db::TemplateColumn> columns{
      column("c_notes", "Notes", "text", 4),       column("c_ticker", "Ticker", "autocomplete", 1),
      column("c_date", "Date", "date", 2),         column("c_tags", "Tags", "multiselect", 3),
      column("c_hidden", "Secret", "text", 0, false), column("c_ok", "Followed", "boolean", 5),
      column("c_size", "Size", "number", 6),       column("c_time", "Time", "time", 7),
      column("c_entry", "Entry", "datetime", 8),
  };
};

TEST_F(CsvExport, CellsRenderAsTheUserSeesThem) {
  struct Case {
    const char* name;
    const char* columnId;
    Json value;
    const char* expected;
  } cases[] = {
      {"missing", "c_notes", nullptr, ""},
      {"iso date", "c_date", "2026-12-14", "12.14.2026"},
      {"unreadable date", "c_date", "soon", "soon"},
      {"bare clock time", "c_time", "09:30", "09:30"},
      {"date-time time", "c_time", "2026-12-14T09:30:05Z", "09:30:05"},
      {"datetime kept", "c_entry", "2026-12-14T09:30:00Z", "2026-12-14T09:30:00Z"},
      {"list", "c_tags", Json::array({"A", "B"}), "A; B"},
      {"boolean", "c_ok", true, "Yes"},
      {"integer", "c_size", 3, "3"},
      {"whole double", "c_size", 2.0, "2.0"},
      {"fraction", "c_size", 0.1, "0.1"},
      {"negative number untouched", "c_size", -5, "-5"},
      // Computed amounts lose their binary noise at ten decimals; typed texts stay as typed.
      {"computed amount text", "c_size", "40.19999999999982", "40.2"},
      {"computed negative text", "c_size", "-0.720000000000006", "-0.72"},
      {"computed whole text", "c_size", "446.99999999999994", "447.0"},
      {"ten decimals kept", "c_size", "0.1234567891", "0.1234567891"},
      {"typed text kept", "c_size", "1.50", "1.50"},
      {"not a number kept", "c_size", "1.2345678901234x", "1.2345678901234x"},
      {"computed amount number", "c_size", 40.19999999999982, "40.2"},
      {"tiny number", "c_size", 1e-12, "0.0"},
      {"formula text guarded", "c_notes", "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"minus text guarded", "c_notes", "-chased", "'-chased"},
      {"minus digit text kept", "c_notes", "-5 ticks", "-5 ticks"},
  };
  for (const auto& c : cases) {
    const auto& col = *std::find_if(columns.begin(), columns.end(), [&](const auto& x) { return x.id == c.columnId; });
    Json data = Json::object();
    if (!c.value.is_null()) data[c.columnId] = c.value;
    EXPECT_EQ(renderCsvCell(col, data, formatter), c.expected) << c.name;
  }
}

TEST_F(CsvExport, SheetExportReadsBackWithPython) {
  db::Trade a, b;
  a.data = {{"c_ticker", "ES"}, {"c_notes", "line one\nline \"two\", done"}, {"c_tags", Json::array({"A", "B"})},
            {"c_hidden", "never"}, {"c_ok", false}, {"c_size", 2.0}, {"_auto", {{"x", 1}}}};
  b.data = {{"c_ticker", " NQ"}, {"c_notes", "+cmd|' /C calc'!A0"}, {"c_date", "2026-12-14"}};
  ScriptedSaveFileDialog dialog(path("sheet.csv"));
  auto outcome = exportTradesCsv(dialog, columns, formatter, "Мой журнал 1", {a, b});
  ASSERT_EQ(outcome.kind, ExportOutcome::Kind::exported) << outcome.message;
  EXPECT_EQ(outcome.message, "CSV exported");
  ASSERT_EQ(dialog.requests.size(), 1u);
  EXPECT_EQ(dialog.requests[0], (SaveFileRequest{"Export CSV", "_1_trades_2025-12-25.csv", {"csv"}}));

  const std::string text = readAll(path("sheet.csv"));
  EXPECT_EQ(text.substr(0, 2), "#,");
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  auto rows = pythonRows(path("sheet.csv"));
  if (!rows) GTEST_SKIP() << "python3 not found";
  const Json expected = Json::array({
      Json::array({"#", "Ticker", "Date", "Tags", "Notes", "Followed", "Size", "Time", "Entry"}),
      Json::array({"1", "ES", "", "A; B", "line one\nline \"two\", done", "No", "2.0", "", ""}),
      Json::array({"2", " NQ", "12.14.2026", "", "'+cmd|' /C calc'!A0", "", "", "", ""}),
  });
  EXPECT_EQ(*rows, expected);
}

TEST_F(CsvExport, EmptySheetWritesTheHeaderAlone) {
  EXPECT_EQ(tradesCsvText({column("a", "A", "text", 0)}, formatter, {}), "#,A");
}

TEST_F(CsvExport, StudyAndPrerequisiteExportsReadBackWithPython) {
  db::ResearchEntry e1, e2, e3;
  e1.data = {{"c_ticker", "ES"}, {"c_ticker:0", true}, {"c_ticker:1", false}};
  e2.data = {{"c_ticker", "NQ"}, {"c_ticker:0", true}};
  e3.data = {{"c_ticker:0", false}, {"c_ticker:1", "maybe"}};
  const std::vector<db::TemplateColumn> cols{column("c_ticker", "Ticker", "text", 0), column("c_x", "X", "text", 1)};

  ScriptedSaveFileDialog study(path("study.csv"));
  auto outcome = exportResearchCsv(study, cols, {e1, e2}, formatter, "Gap study", "manual", std::nullopt);
  ASSERT_EQ(outcome.kind, ExportOutcome::Kind::exported) << outcome.message;
  EXPECT_EQ(study.requests[0].suggestedFileName, "Gap_study_research_2025-12-25.csv");

  ScriptedSaveFileDialog prereq(path("prereq.csv"));
  outcome = exportResearchCsv(prereq, cols, {e1, e2, e3}, formatter, "Gap study", "prerequisites",
                              R"({"prerequisites": ["Trend up", "=1+1"]})");
  ASSERT_EQ(outcome.kind, ExportOutcome::Kind::exported) << outcome.message;
  EXPECT_EQ(prereq.requests[0].suggestedFileName, "Gap_study_prerequisites_2025-12-25.csv");

  auto studyRows = pythonRows(path("study.csv"));
  if (!studyRows) GTEST_SKIP() << "python3 not found";
  EXPECT_EQ(*studyRows, Json::parse(R"([["#","Ticker","X"],["1","ES",""],["2","NQ",""]])"));
  EXPECT_EQ(*pythonRows(path("prereq.csv")),
            Json::parse("[[\"#\",\"Prerequisite\",\"Ticker\",\"X\"],"
                        "[\"1\",\"Trend up\",\"67% (2\u2713/1\u2717)\",\"\u2014\"],"
                        "[\"2\",\"'=1+1\",\"0% (0\u2713/1\u2717)\",\"\u2014\"]]"));
}

TEST_F(CsvExport, PrerequisitesWithoutQuestionsOrWithBrokenConfiguration) {
  const std::vector<db::TemplateColumn> cols{column("c", "C", "text", 0)};
  EXPECT_EQ(prerequisitesCsvText({}, cols, std::nullopt).text, "#,Prerequisite,C");
  ScriptedSaveFileDialog dialog(path("never.csv"));
  auto outcome = exportResearchCsv(dialog, cols, {}, formatter, "S", "prerequisites", "not json {");
  EXPECT_EQ(outcome.kind, ExportOutcome::Kind::failed);
  EXPECT_EQ(outcome.message, "Export failed: study configuration is not a JSON object");
  EXPECT_TRUE(dialog.requests.empty());
  EXPECT_FALSE(QFile::exists(qs(path("never.csv"))));
}

TEST_F(CsvExport, CancelledDialogWritesNothing) {
  ScriptedSaveFileDialog dialog(std::nullopt);
  auto outcome = exportTradesCsv(dialog, columns, formatter, "S", {});
  EXPECT_EQ(outcome.kind, ExportOutcome::Kind::cancelled);
  EXPECT_FALSE(outcome.showsSnackBar());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CsvExport, FailuresBecomeARedSnackBarText) {
  ScriptedSaveFileDialog unwritable(path("missing-folder/out.csv"));
  auto outcome = exportTradesCsv(unwritable, columns, formatter, "S", {});
  EXPECT_EQ(outcome.kind, ExportOutcome::Kind::failed);
  EXPECT_EQ(outcome.message.rfind("Export failed: ", 0), 0u) << outcome.message;
  EXPECT_GT(outcome.message.size(), std::string("Export failed: ").size());

  ScriptedSaveFileDialog broken;
  broken.failWith("dialog unavailable");
  outcome = exportTradesCsv(broken, columns, formatter, "S", {});
  EXPECT_EQ(outcome.message, "Export failed: dialog unavailable");
}

TEST_F(CsvExport, ExistingFileIsReplaced) {
  {
    QFile f(dir.filePath("out.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content that is longer than the new one");
  }
  ScriptedSaveFileDialog dialog(path("out.csv"));
  ASSERT_EQ(exportTradesCsv(dialog, {column("a", "A", "text", 0)}, formatter, "S", {}).kind,
            ExportOutcome::Kind::exported);
  EXPECT_EQ(readAll(path("out.csv")), "#,A");
}

TEST_F(CsvExport, FullReportExportNamesItsFileAndReports) {
  FullReportInput in;
  in.periodLabel = "last_month";
  ScriptedSaveFileDialog dialog(path("report.csv"));
  auto outcome = exportFullReportCsv(dialog, in);
  EXPECT_EQ(outcome.kind, ExportOutcome::Kind::nothingToExport);
  EXPECT_EQ(outcome.message, "No trades in current period to export");
  EXPECT_TRUE(dialog.requests.empty());

  TradeStats t;
  t.tradeId = "1";
  t.pnlNet = 10;
  in.trades = {t};
  outcome = exportFullReportCsv(dialog, in);
  ASSERT_EQ(outcome.kind, ExportOutcome::Kind::exported) << outcome.message;
  EXPECT_EQ(outcome.message, "Full Report exported");
  EXPECT_EQ(dialog.requests[0],
            (SaveFileRequest{"Export Full Report CSV", "vorn_full_report_last_month_2025-12-25.csv", {"csv"}}));
  EXPECT_EQ(readAll(path("report.csv")), buildFullReportCsv(in, kNow));
}

}  // namespace
}  // namespace vp
