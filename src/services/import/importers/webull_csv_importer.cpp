/*
 * Turns Webull order history text into executions, pairs them into round trips and hands those to
 * the shared statement runner for storage. Control enters at run, which sets up callbacks: read
 * extracts and pairs the executions, and the others describe one trip by its index.
 * extractExecutions drops a row that fails a test and goes on with the next, so one bad row
 * doesn't stop the import. Times go through parseFilledTime, where a zone named in the cell comes
 * before the caller's zone, and UTC is the last resort.
 */
#include "services/import/importers/webull_csv_importer.h"

#include <set>

#include "domain/utils/import_format.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/parsing/timezone_abbreviation.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "services/import/statement/zoned_round_trips.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// extractExecutions looks up these same six names and returns nothing if one is missing, so a
// change here has to be made there too.
const std::vector<std::string_view> kWebullCsvRequired = {"Symbol", "Side", "Status", "Filled", "Avg Price", "Filled Time"};

}  // namespace

// Walks the symbol once with a single index: one to six capitals, six digits, C or P, then digits
// to the end. AAPL240119C00150000 passes as AAPL, 240119, C, 00150000, while plain AAPL stops at
// the digit loop because no characters are left.
bool WebullCsvImporter::isOccOption(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isAsciiUpper(s[i])) ++i;
  if (i < 1 || i > 6) return false;
  for (size_t k = 0; k < 6; ++k, ++i)
    if (i >= s.size() || !isDigit(s[i])) return false;
  if (i >= s.size() || (s[i] != 'C' && s[i] != 'P')) return false;
  ++i;
  // At least one digit must follow the C or P; without this test the loop below would accept an
  // empty tail.
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!isDigit(s[i])) return false;
  return true;
}

bool WebullCsvImporter::validate(std::string_view content) { return headerHasAll(content, kWebullCsvRequired); }

std::optional<int64_t> WebullCsvImporter::parseFilledTime(std::string_view text,
                                                          const std::optional<std::string>& timezone,
                                                          std::string* unknownWord) {
  // clock and word are views into this string, so it has to live as long as they do.
  const std::string trimmed = trimCell(text);
  // The clock, then at most one word after blanks.
  std::string_view clock = trimmed, word;
  // In "1/5/2024 9:30:00 EST" the last blank has a colon before it, so EST is split off. In
  // "1/5/2024 9:30:00" only the date precedes it, and the text stays whole.
  const size_t blank = trimmed.find_last_of(" \t");
  if (blank != std::string::npos) {
    const std::string_view before = std::string_view(trimmed).substr(0, blank);
    // Only a word after the seconds: "M/D/YYYY H:MM:SS" has one blank run of its own.
    if (before.find(':') != std::string_view::npos) {
      clock = before;
      word = std::string_view(trimmed).substr(blank + 1);
    }
  }
  const auto fields = parseSlashDateTime(clock);
  if (!fields) return std::nullopt;
  // The file's own zone first: Webull's Eastern words follow New York's rules.
  const std::string upper = toUpperUtf8(word);
  // The date picks the offset, not the word: a July time marked EST is still read with New York's
  // summer offset.
  if (upper == "EDT" || upper == "EST" || upper == "ET") return wallClockInNamedZone(*fields, "America/New_York");
  if (auto at = wallClockInCellZone(*fields, word)) return at;
  // Set only when the word matched no zone; the caller's string is otherwise left untouched.
  if (!word.empty() && unknownWord) *unknownWord = std::string(word);
  if (timezone) return wallClockInNamedZone(*fields, *timezone);
  return epochMsFromUtcFields(*fields);
}

std::vector<Execution> WebullCsvImporter::extractExecutions(std::string_view content,
                                                            const std::optional<std::string>& timezone) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader h(rows.row(0));
  const int symbol = h.indexOf("Symbol"), side = h.indexOf("Side"), status = h.indexOf("Status"),
            filled = h.indexOf("Filled"), price = h.indexOf("Avg Price"), time = h.indexOf("Filled Time");
  // Past this loop every index is valid for cellAt.
  for (int idx : {symbol, side, status, filled, price, time})
    if (idx < 0) return out;
  out.reserve(rows.size() - 1);
  std::set<std::string> unknownWords;
  std::string unknownWord;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    Execution e;
    e.symbol = cellAt(row, symbol);
    if (e.symbol.empty() || isOccOption(e.symbol)) continue;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s == "buy") {
      e.side = "Buy";
    } else if (s == "sell" || s == "short sell") {
      // A short sale becomes a plain Sell, so the execution itself no longer tells an opening
      // short from a closing sale.
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseStatementNumber(cellAt(row, filled));
    if (!q || *q <= 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    // parseFilledTime doesn't reset the word, so one left from an earlier row would be counted
    // again.
    unknownWord.clear();
    const auto at = parseFilledTime(cellAt(row, time), timezone, &unknownWord);
    if (!at) continue;
    if (!unknownWord.empty()) unknownWords.insert(unknownWord);
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // Rows count from 1 with the header as row 1, so the first data row gives "webull:row2". The
    // id depends on the position in this file, which the flag below records.
    e.externalId = "webull:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  if (!unknownWords.empty()) {
    const bool named = timezone && timezone->size() && *timezone != "auto" && findZone(*timezone);
    for (const std::string& w : unknownWords)
      debugLog("webull", "Unknown zone \"" + w + "\" in Filled Time \u2014 read in " + (named ? *timezone : "UTC"));
  }
  return out;
}

ImportResult WebullCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                    const std::string& sheetId, const std::optional<std::string>& timezone,
                                    const std::string& userId) {
  // Filled by read and indexed by the later callbacks, so read has to run first. The callbacks
  // capture it and the parameters by reference and must not outlive this call.
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing Webull orders\u2026";
  c.readLabel = "Pairing fills FIFO\u2026";
  c.seedColumns = standardSeedColumns();
  c.noUnitsMessage =
      "No closed stock trades found in the Webull CSV. The file may contain only Cancelled/Working orders, only "
      "option rows (which are skipped \u2014 stocks-only), or all rows on the same side (open positions). Make sure "
      "the date range includes complete round-trip pairs.";
  c.sourceLabel = "Webull Orders";
  c.debugTag = "webull";
  c.read = [&] {
    trips = pairStatementExecutions(extractExecutions(content, timezone), &pairExecutionsFifo);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    putRoundTripCells(cols, out.data, t, std::nullopt);
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    cols.put(out.data, "PNL_GROSS", stringifyNum(roundToFourDecimals(roundTripGross(t))));
    // With no cell written, the trade goes back without id, fingerprint or fills.
    if (out.data.empty()) return out;
    out.externalId = roundTripExternalId("webull:", t);
    out.externalIdIsPositional = t.positionalIds;
    // Built from the trade's own values, not from row numbers, so it stays the same when the rows
    // shift in another export.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, std::nullopt, t.quantity);
    out.displayLine = standardDisplayLine(t);
    out.fills = t.fills;
    return out;
  };
  c.candidateKey = [](size_t i) { return "webull_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
