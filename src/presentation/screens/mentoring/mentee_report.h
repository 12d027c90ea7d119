#pragma once
// The mentee report: one PDF of a mentee's pulled snapshot with a title block, four
// headline figures and a table of every trade. A4 portrait in points (1 unit = 1 pt), 40 pt
// margins; the header block and a "Page X of Y" footer on every page, the table continued
// across pages with its header row repeated. Laid out once, then painted page by page, so
// the same pages go to the PDF writer or to an image.
//
// Text is set in a Helvetica-metric face embedded in the file (Nimbus Sans, else Liberation
// Sans, else the system sans); glyphs it lacks (emoji, other scripts) come from the system's
// fallback faces.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

class QPainter;
class QWidget;

namespace vp {

class DateTimeFormatter;
class SaveFileDialog;

struct MenteeReportFigures {
  std::string totalTrades;   // the number of trades
  std::string winRate;       // "56.3%"
  std::string profitFactor;  // "2.00", "--" when no loss
  std::string totalR;        // "+12.5R", "-3R", "+0R"; in money "+1,234.56"
  std::string totalLabel = "Total R";  // "Net PnL" when the figures are in money
  bool operator==(const MenteeReportFigures&) const = default;
};
// Over the statistics rows (a missing or non-numeric `r_value` counts as 0); the trade
// count is the length of the trades list. When no row has an R but some have a net P&L,
// the rate, the factor and the total are the money ones (`pnl_net`).
MenteeReportFigures menteeReportFigures(const std::vector<Json>& statsRows, size_t tradeCount);

struct MenteeReportRow {
  std::string entryDate, ticker, direction, r, result;
  bool operator==(const MenteeReportRow&) const = default;
};
// One row per trade in the list's order, matched to the first statistics row of its id;
// "--" for what is missing. The entry date is the statistics row's entry instant.
std::vector<MenteeReportRow> menteeReportRows(const std::vector<Json>& trades, const std::vector<Json>& statsRows,
                                              const DateTimeFormatter& formatter);

// "report_" + the name with every character but A-Z, a-z, 0-9 and "_" made "_", "_", the
// date text and ".pdf"; then every "/" becomes "-".
std::string menteeReportFileName(const std::string& displayName, const std::string& dateText);

struct MenteeReportContent {
  std::string displayName;
  std::string generatedDate;  // the export date as the user reads dates
  MenteeReportFigures figures;
  std::vector<MenteeReportRow> rows;
};

// The pages of one report: where each page's table rows start and end.
class MenteeReportLayout {
 public:
  static constexpr double kPageWidth = 595.28;
  static constexpr double kPageHeight = 841.89;
  static constexpr double kMargin = 40;

  explicit MenteeReportLayout(MenteeReportContent content);
  ~MenteeReportLayout();
  MenteeReportLayout(const MenteeReportLayout&) = delete;
  MenteeReportLayout& operator=(const MenteeReportLayout&) = delete;

  int pageCount() const;
  // Table rows [first, last) on the page; empty on a page without table rows.
  std::pair<size_t, size_t> rowsOnPage(int page) const;
  // Paints page `page` (0-based) in point coordinates onto a white page.
  void paintPage(QPainter& painter, int page) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// The whole document in memory; throws std::runtime_error when it cannot be made.
QByteArray buildMenteeReportPdf(const MenteeReportLayout& layout);

// Writes the bytes through a temporary file renamed over `path` at the end, so a failed
// write keeps an existing file whole. The error text, or empty on success.
std::string writeMenteeReportFile(const std::string& path, const QByteArray& bytes);

struct MenteeReportExportOptions {
  std::shared_ptr<SaveFileDialog> dialog;  // none: the platform's dialog over `context`
  std::optional<int64_t> nowMs;            // none: the clock
};
// Builds the document, asks for the path ("Save Mentee Report"), writes it and shows
// "Report saved" while `context` is still shown. A failure shows "Export failed: " and the
// error; cancelling is silent. Returns when it is over.
void exportMenteeReport(QWidget* context, const DateTimeFormatter& formatter, const std::string& displayName,
                        const std::vector<Json>& statsRows, const std::vector<Json>& trades,
                        MenteeReportExportOptions options = {});

}  // namespace vp
