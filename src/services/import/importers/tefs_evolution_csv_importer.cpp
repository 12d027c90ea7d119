/*
 * Reads TEFS Evolution's order rows into executions with their execution fees and passes them to
 * the shared stock fill import, which is asked to write fee and profit figures. The date parser is
 * strict about digit counts and separators, and a row whose date fails it is skipped before
 * anything else is read. run also supplies its own rule for a trade's id, built from the ids that
 * extraction gave the two fills.
 */
#include "services/import/importers/tefs_evolution_csv_importer.h"

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const std::vector<std::string_view> kTefsEvolutionCsvRequired = {"Date/Time", "Symbol",  "Side",         "Quantity",
                                                 "Price",     "Net P/L", "Execution fee"};

// Exactly `n` digits at pos.
int tefsEvolutionCsvDigitsAt(std::string_view s, size_t& pos, size_t n) {
  // Failure is -1, which no run of digits can give, and pos then stays where it was; it moves on
  // only after all n digits are read.
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!isDigit(s[pos + k])) return -1;
    v = v * 10 + (s[pos + k] - '0');
  }
  pos += n;
  return v;
}

}  // namespace

bool TefsEvolutionCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  // The byte order mark is removed here and again in extractExecutions, since each is handed the
  // raw content.
  return headerHasAll(stripBom(content), kTefsEvolutionCsvRequired);
}

std::optional<int64_t> TefsEvolutionCsvImporter::parseDateTime(std::string_view text) {
  const std::string t = trimCell(text);
  if (t.empty()) return std::nullopt;
  DateTimeFields f;
  size_t p = 0;
  // Day comes before month: "05/03/2024 14:07:09" is 5 March. Each step moves p on, so the order
  // of the tests is the order of the text, and "5/3/2024" fails for want of two digits.
  if ((f.day = tefsEvolutionCsvDigitsAt(t, p, 2)) < 0 || !skipChar(t, p, '/') || (f.month = tefsEvolutionCsvDigitsAt(t, p, 2)) < 0 ||
      !skipChar(t, p, '/') || (f.year = tefsEvolutionCsvDigitsAt(t, p, 4)) < 0)
    return std::nullopt;
  const size_t blanks = p;
  while (p < t.size() && isAsciiSpace(t[p])) ++p;
  // At least one blank must part date and time.
  if (p == blanks) return std::nullopt;
  // Testing p against the length refuses anything after the seconds, such as a suffix or a
  // fraction.
  if ((f.hour = tefsEvolutionCsvDigitsAt(t, p, 2)) < 0 || !skipChar(t, p, ':') || (f.minute = tefsEvolutionCsvDigitsAt(t, p, 2)) < 0 ||
      !skipChar(t, p, ':') || (f.second = tefsEvolutionCsvDigitsAt(t, p, 2)) < 0 || p != t.size())
    return std::nullopt;
  // The digits are not checked for range here; the fields are passed on as they were read and
  // taken as UTC.
  return epochMsFromUtcFields(f);
}

std::vector<Execution> TefsEvolutionCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(stripBom(content));
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int time = header.indexOf("Date/Time"), sym = header.indexOf("Symbol"), side = header.indexOf("Side"),
            qty = header.indexOf("Quantity"), price = header.indexOf("Price"), fee = header.indexOf("Execution fee");
  // The fee may be missing at this point, though validate asks for it. Net P/L is asked for there
  // too but is not read, as it only helps to recognise the file.
  for (int idx : {time, sym, side, qty, price})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    Execution e;
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s == "buy") {
      e.side = "Buy";
    } else if (s == "sell") {
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseNumericEuropean(cellAt(row, qty));
    if (!q || !(*q > 0)) continue;
    const auto p = parseNumericEuropean(cellAt(row, price));
    if (!p) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // An unreadable fee counts as 0 and the fill is kept.
    e.commission = parseNumericEuropean(cellAt(row, fee)).value_or(0.0);
    // The first row after the header gets tefs:row2.
    e.externalId = "tefs:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string TefsEvolutionCsvImporter::displayLine(const PairedTrade& trade) {
  // Shows the result after costs: a gross profit of 50.00 with a commission of 1.50 is passed on
  // as 48.50.
  return fillDisplayLine(trade, priceGrossPnl(trade) - trade.commission);
}

ImportResult TefsEvolutionCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                           const std::string& sheetId, const std::string& userId) {
  StockImporterConstants k;
  k.parseLabel = "Parsing TEFS Evolution CSV\u2026";
  k.ensureColumns = standardColumnsOf({"FEE", "PNL_GROSS", "PNL_NET"});
  k.writesFeeAndPnl = true;
  k.keyPrefix = "tefs_";
  k.sourceLabel = "TEFS Evolution";
  k.noTradesMessage =
      "No closed trades found in the TEFS CSV. Make sure you exported the Orders History (right-click \u2192 Export) "
      "and the file's headers are in English.";
  k.debugTag = "tefs";
  // The pair's two ids joined, without a prefix of the importer's own.
  k.externalIdOf = [](const PairedTrade& t) -> std::optional<std::string> {
    // Entry tefs:row2 and exit tefs:row5 give "tefs:row2|tefs:row5". If one id is missing its side
    // stays empty but the bar remains, so an entry alone and an exit alone cannot be confused;
    // with neither there is no id.
    const std::string entry = t.entryExternalId.value_or(""), exit = t.exitExternalId.value_or("");
    if (entry.empty() && exit.empty()) return std::nullopt;
    return entry + "|" + exit;
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
