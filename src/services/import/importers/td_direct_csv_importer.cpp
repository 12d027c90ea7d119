/*
 * Recognises TD Direct's order exports by their first line and turns their filled orders into
 * executions for the shared stock fill import. detectLayout is the one place that tells the
 * layouts apart; validate accepts the two order layouts and isSummaryRejectLayout picks out the
 * summary. extractExecutions does not ask for the layout again: it works from header names, which
 * lets one loop read both order forms.
 */
#include "services/import/importers/td_direct_csv_importer.h"

#include <algorithm>

#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

std::string toString(TdDirectLayout layout) {
  switch (layout) {
    case TdDirectLayout::dashboard:
      return "TdDirectLayout.dashboard";
    case TdDirectLayout::accountSummary:
      return "TdDirectLayout.accountSummary";
    case TdDirectLayout::summary:
      return "TdDirectLayout.summary";
    case TdDirectLayout::unknown:
      // Leaves the switch for the return below, which also answers for a value outside the enum.
      break;
  }
  return "TdDirectLayout.unknown";
}

TdDirectLayout TdDirectCsvImporter::detectLayout(std::string_view content) {
  // A byte order mark would otherwise sit before "as of date" and defeat the test for a match at
  // position 0.
  content = stripBom(content);
  // Without a line break find gives npos, and the minimum turns that into the whole text.
  const std::string first = toLowerUtf8(content.substr(0, std::min(content.find('\n'), content.size())));
  if (first.rfind("as of date", 0) == 0) return TdDirectLayout::summary;
  if (first.find("ticker") == std::string::npos || first.find("action") == std::string::npos)
    return TdDirectLayout::unknown;
  const size_t comma = first.find(',');
  if (comma == std::string::npos) return TdDirectLayout::unknown;
  // The text between the first two commas. With a single comma the inner find gives npos, the
  // length comes out huge and substr stops at the end of the line.
  std::string second = first.substr(comma + 1, first.find(',', comma + 1) - comma - 1);
  // Quotes go before the trim so that blanks inside them are trimmed too: "\" C \"" ends up as
  // "c".
  std::erase(second, '"');
  second = trimUtf8(second);
  if (second == "c") return TdDirectLayout::dashboard;
  if (second == "action") return TdDirectLayout::accountSummary;
  return TdDirectLayout::unknown;
}

bool TdDirectCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const TdDirectLayout layout = detectLayout(content);
  return layout == TdDirectLayout::dashboard || layout == TdDirectLayout::accountSummary;
}

bool TdDirectCsvImporter::isSummaryRejectLayout(std::string_view content) {
  return detectLayout(content) == TdDirectLayout::summary;
}

std::optional<int64_t> TdDirectCsvImporter::parseDateTimeUs(std::string_view text) {
  SlashDateTimeForm form;
  form.twelveHour = true;
  // The suffix may follow the seconds directly, without a blank.
  form.blankBeforeMarker = false;
  return parseSlashInstant(text, form);
}

std::vector<Execution> TdDirectCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(stripBom(content));
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int ticker = header.indexOf("Ticker"), action = header.indexOf("Action"), status = header.indexOf("Status"),
            qty = header.indexOf("Qty"), price = header.indexOf("Avg Fill Price");
  const int orderDate = header.indexOf("Order Date");
  // The two layouts name their time column differently; if a file has both names, Order Date wins.
  const int time = orderDate >= 0 ? orderDate : header.indexOf("Date & Time");
  for (int idx : {ticker, action, status, qty, price, time})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // The whole status must read "filled" in any case, so a longer text that merely contains the
    // word is skipped.
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    Execution e;
    e.symbol = cellAt(row, ticker);
    if (e.symbol.empty()) continue;
    const std::string side = toUpperUtf8(cellAt(row, action));
    if (side == "BUY") {
      e.side = "Buy";
    } else if (side == "SELL") {
      e.side = "Sell";
    } else {
      continue;
    }
    // Thousands separators are not removed: "1,000" skips the order.
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const std::string priceCell = cellAt(row, price);
    // An empty cell or a lone dash means no fill price, and the order is skipped.
    if (priceCell.empty() || priceCell == "-") continue;
    const auto p = parseStatementNumber(priceCell);
    if (!p) continue;
    const auto at = parseDateTimeUs(cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // The header is row 1, so the first order is td:row2. Skipped orders still use up their
    // number, which keeps the id in step with the file.
    e.externalId = "td:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string TdDirectCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult TdDirectCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                      const std::string& sheetId, const std::string& userId) {
  // No money columns are set, because extraction reads no commission or fee from these files.
  StockImporterConstants k;
  k.parseLabel = "Parsing TD Direct orders\u2026";
  k.externalIdPrefix = "td:";
  k.keyPrefix = "td_";
  k.sourceLabel = "TD Direct Orders";
  k.noTradesMessage =
      "No closed trades found in the TD Direct CSV. Make sure the export covers complete round-trip pairs (entry + "
      "opposing close).";
  k.debugTag = "td_direct";
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
