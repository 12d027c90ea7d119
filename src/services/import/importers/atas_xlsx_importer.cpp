/*
 * Turns the bytes of a workbook into closed trades and hands them to the statement runner. run()
 * does little itself: it fills a config with callbacks, and read has to come before buildTrade and
 * errorContext because it fills the trips and journal they look into. Fills and journal rows meet
 * only through a text key made of the cleaned symbol and both times, so the two sheets must go
 * through the same symbol cleaning and time conversion. Rows that lack a needed value are skipped
 * without an error.
 */
#include "services/import/importers/atas_xlsx_importer.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "domain/broker/contract_specs.h"
#include "domain/compute/duration_format.h"
#include "domain/utils/statement_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/xlsx/xlsx_cells.h"
#include "services/import/xlsx/xlsx_reader.h"

namespace vp {

namespace {

constexpr int64_t kDayMs = 86'400'000;
// 25,569 days before 1970-01-01: 25,569 * 86,400,000 ms. Adding it to a serial's milliseconds
// gives epoch milliseconds.
constexpr int64_t kOleEpochMs = -2'209'161'600'000;  // 1899-12-30 00:00 UTC
// Serials beyond these hold no four-digit year.
constexpr double kMinSerial = -657'434.0, kMaxSerial = 2'958'466.0;

// Cells and the display line share this number format; the fingerprint in run() takes the
// unformatted doubles instead.
std::string atasXlsxNum(double v) { return *stringifyNumTwoDecimals(v); }

bool isSymbolChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// ISO-8601 text of a cell: "YYYY-MM-DD" or "YYYYMMDD", then optionally "T" or a blank and
// hours with optional minutes, seconds and fraction (colons optional), then optionally
// "Z" or an offset ±HH[[:]MM]. Without zone the wall clock is the computer's.
std::optional<int64_t> parseIsoText(std::string_view s) {
  // Read position shared by both lambdas. two() moves it only on success, so after a failed try
  // the next check sees the same character.
  size_t i = 0;
  auto two = [&](int& out) {
    if (i + 2 > s.size() || s[i] < '0' || s[i] > '9' || s[i + 1] < '0' || s[i + 1] > '9') return false;
    out = (s[i] - '0') * 10 + (s[i + 1] - '0');
    i += 2;
    return true;
  };
  // A missing separator is no error, which is how the dashed and the compact forms share one path.
  auto skip = [&](char c) {
    if (i < s.size() && s[i] == c) ++i;
  };
  DateTimeFields f;
  // The year is read as two pairs: "2024" gives 20 and 24, then 20 * 100 + 24.
  int hi = 0, lo = 0;
  if (!two(hi) || !two(lo)) return std::nullopt;
  f.year = hi * 100 + lo;
  skip('-');
  if (!two(f.month)) return std::nullopt;
  skip('-');
  if (!two(f.day) || !isValidDate(f.year, f.month, f.day)) return std::nullopt;
  // Empty means that no zone was written, which is not the same as 0, the value for "Z".
  std::optional<int> offsetSeconds;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != ' ') return std::nullopt;
    ++i;
    if (!two(f.hour)) return std::nullopt;
    skip(':');
    // Minutes and seconds may be absent; their fields then keep their initial values. A lone
    // digit, as in "T09:3", is not consumed and fails the end check below.
    if (two(f.minute)) {
      skip(':');
      if (two(f.second) && i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        // Scales the fraction to milliseconds: ".5" reads 5 and is multiplied twice to 500, while
        // ".1239" keeps 123 because further digits are dropped, not rounded.
        int ms = 0, count = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++count)
          if (count < 3) ms = ms * 10 + (s[i] - '0');
        if (count == 0) return std::nullopt;
        for (; count < 3; ++count) ms *= 10;
        f.millisecond = ms;
      }
    }
    // two() only proves that there are digits, so the ranges are checked here. "24:00" and a 60th
    // second are refused.
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    skip(' ');
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
      offsetSeconds = 0;
      ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      // "+0530" and "+05:30" both give 5 * 3600 + 30 * 60 = 19,800 seconds. Whatever follows the
      // hours must be two digits.
      const int sign = s[i++] == '-' ? -1 : 1;
      int hh = 0, mm = 0;
      if (!two(hh)) return std::nullopt;
      skip(':');
      if (i < s.size() && !two(mm)) return std::nullopt;
      offsetSeconds = sign * (hh * 3600 + mm * 60);
    }
    // Leftover characters refuse the whole text, so a valid beginning is never taken for the full
    // value.
    if (i != s.size()) return std::nullopt;
  }
  // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00 UTC.
  if (offsetSeconds) return epochMsFromUtcFields(f) - int64_t{*offsetSeconds} * 1000;
  return epochMsFromFields(f, localZone());
}

// The first sheet with the name wins. The result points into the book and must not outlive it; it
// is null only when the book has no sheets. The fallback can return an unrelated sheet, which
// extractExecutions then turns down if its header lacks the needed names.
const XlsxSheet* executionsSheet(const XlsxWorkbook& book) {
  for (const XlsxSheet& s : book.sheets)
    if (toLowerUtf8(s.name) == "executions") return &s;
  return book.sheets.empty() ? nullptr : &book.sheets.back();
}

// Unlike the executions lookup this has no fallback: null means that the trades go without journal
// values.
const XlsxSheet* journalSheet(const XlsxWorkbook& book) {
  for (const XlsxSheet& s : book.sheets) {
    const std::string lower = toLowerUtf8(s.name);
    if (lower == "journal" || lower == "\u0436\u0443\u0440\u043d\u0430\u043b") return &s;
  }
  return nullptr;
}

}  // namespace

// Built on the first call and shared afterwards, so the reference stays valid. "Profit (ticks)"
// has no semantic type, which is why run() ensures and fills it by its display name.
const std::vector<ColumnSpec>& AtasXlsxImporter::futuresColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "computed", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 100},
      {"Profit (ticks)", "number", std::nullopt, std::nullopt, 110},
  };
  return specs;
}

// Decodes the whole workbook but looks only at sheet names. Rows and headers are not examined, so
// true does not promise that run() will find trades.
bool AtasXlsxImporter::validate(std::string_view bytes) {
  if (bytes.empty()) return false;
  return checkWorkbook([&] {
    const XlsxWorkbook book = decodeXlsx(bytes);
    for (const XlsxSheet& s : book.sheets) {
      const std::string lower = toLowerUtf8(s.name);
      if (lower == "executions" || lower == "\u0436\u0443\u0440\u043d\u0430\u043b") return true;
    }
    return false;
  });
}

// A dateTime cell is written out from its integer as ISO text; other kinds, and a null pointer,
// are left to xlsxCellText.
std::string AtasXlsxImporter::cellAsString(const XlsxCell* cell) {
  if (cell && cell->kind == XlsxCellKind::dateTime) return isoUtcMs(cell->integer);
  return xlsxCellText(cell);
}

std::optional<double> AtasXlsxImporter::cellAsDouble(const XlsxCell* cell) { return xlsxCellNumber(cell); }

std::optional<int64_t> AtasXlsxImporter::oaDateToDateTime(double serial) {
  // The range check must precede the rounding: it keeps the product near 2.6e14 at most, well
  // within int64_t, and stops NaN and infinities from reaching llround.
  if (!std::isfinite(serial) || serial < kMinSerial || serial > kMaxSerial) return std::nullopt;
  // Example: 45000.5 gives 3,888,043,200,000 ms; with the epoch added that is 1,678,881,600,000,
  // or 2023-03-15 12:00.
  const int64_t ms = std::llround(serial * static_cast<double>(kDayMs));
  // A serial has no zone. The UTC split only recovers the calendar fields, which are then read
  // again as local time, so noon in the sheet stays noon on the computer's clock.
  return epochMsFromFields(utcFields(kOleEpochMs + ms), localZone());
}

// Plain numbers are taken as serial dates and text must be ISO. Only text can carry a zone of its
// own; the other accepted kinds are read as local wall clock.
std::optional<int64_t> AtasXlsxImporter::cellAsDateTime(const XlsxCell* cell) {
  if (!cell) return std::nullopt;
  switch (cell->kind) {
    case XlsxCellKind::text: {
      const std::string t = trimUtf8(cell->text);
      if (t.empty()) return std::nullopt;
      return parseIsoText(t);
    }
    case XlsxCellKind::whole: return oaDateToDateTime(static_cast<double>(cell->integer));
    case XlsxCellKind::real: return oaDateToDateTime(cell->real);
    case XlsxCellKind::date:
    case XlsxCellKind::dateTime: return epochMsFromFields(cell->fields(), localZone());
    default: return std::nullopt;
  }
}

std::string AtasXlsxImporter::cleanAtasSymbol(std::string_view instrument) {
  std::string s = trimUtf8(instrument);
  if (s.empty()) return s;
  // "@" and one or more symbol characters at the end: cut before the first "@".
  size_t i = s.size();
  while (i > 0 && isSymbolChar(s[i - 1])) --i;
  // The first test asks for at least one symbol character after the "@", so "ES@" is left whole,
  // as is "A@B-C", where the dash stops the scan. "A@B@C" is cut to "A".
  if (i < s.size() && i > 0 && s[i - 1] == '@') s.resize(s.find('@'));
  return stripFuturesExpiry(s);
}

// Times come in as milliseconds and are multiplied by 1000. The match is exact: a journal time one
// millisecond off a trade's time finds nothing.
std::string AtasXlsxImporter::journalKey(const std::string& symbol, int64_t entryMs, int64_t exitMs) {
  return symbol + "|" + std::to_string(entryMs * 1000) + "|" + std::to_string(exitMs * 1000);
}

std::vector<Execution> AtasXlsxImporter::extractExecutions(const XlsxWorkbook& book) {
  std::vector<Execution> out;
  const XlsxSheet* sheet = executionsSheet(book);
  // Row 0 is the header, so at least one more row is needed.
  if (!sheet || sheet->rows.size() < 2) return out;
  const auto header = xlsxHeaderColumns(sheet->rows[0]);
  // These five are required; "commission" and "exchange id" are optional and handled per row.
  for (const char* name : {"instrument", "time", "direction", "price", "volume"})
    if (!header.count(name)) return out;
  out.reserve(sheet->rows.size() - 1);
  for (size_t r = 1; r < sheet->rows.size(); ++r) {
    const XlsxRow& row = sheet->rows[r];
    const std::string instrument = cellAsString(xlsxCellOf(row, header, "instrument"));
    if (instrument.empty()) continue;
    Execution e;
    e.symbol = cleanAtasSymbol(instrument);
    // The side is passed on as written; only an empty one drops the row.
    e.side = cellAsString(xlsxCellOf(row, header, "direction"));
    if (e.side.empty()) continue;
    const auto price = cellAsDouble(xlsxCellOf(row, header, "price"));
    const auto qty = cellAsDouble(xlsxCellOf(row, header, "volume"));
    const auto time = cellAsDateTime(xlsxCellOf(row, header, "time"));
    // Zero and negative volumes are dropped, but a price is only required to be a number, so zero
    // or negative prices pass.
    if (!price || !qty || *qty <= 0 || !time) continue;
    e.price = *price;
    e.quantity = *qty;
    e.time = *time;
    // A missing or unreadable commission counts as 0 and does not cost the fill.
    e.commission = cellAsDouble(xlsxCellOf(row, header, "commission")).value_or(0.0);
    std::string id = cellAsString(xlsxCellOf(row, header, "exchange id"));
    if (!id.empty()) e.externalId = std::move(id);
    out.push_back(std::move(e));
  }
  return out;
}

std::map<std::string, AtasXlsxImporter::JournalEntry> AtasXlsxImporter::extractJournal(const XlsxWorkbook& book) {
  std::map<std::string, JournalEntry> out;
  const XlsxSheet* sheet = journalSheet(book);
  if (!sheet || sheet->rows.size() < 2) return out;
  const auto header = xlsxHeaderColumns(sheet->rows[0]);
  // The P&L and tick columns are not required; without them the entries simply hold no values.
  for (const char* name : {"instrument", "open time", "close time"})
    if (!header.count(name)) return out;
  for (size_t r = 1; r < sheet->rows.size(); ++r) {
    const XlsxRow& row = sheet->rows[r];
    const std::string instrument = cellAsString(xlsxCellOf(row, header, "instrument"));
    if (instrument.empty()) continue;
    const auto open = cellAsDateTime(xlsxCellOf(row, header, "open time"));
    const auto close = cellAsDateTime(xlsxCellOf(row, header, "close time"));
    if (!open || !close) continue;
    // The symbol is cleaned just like that of a fill; a raw "ESZ4@CME" would never equal a key
    // starting with "ES". Each value may be missing on its own.
    out[journalKey(cleanAtasSymbol(instrument), *open, *close)] = {
        cellAsDouble(xlsxCellOf(row, header, "pnl")), cellAsDouble(xlsxCellOf(row, header, "profit (ticks)"))};
  }
  return out;
}

std::string AtasXlsxImporter::displayLine(const PairedTrade& t) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime), t.symbol, t.direction, atasXlsxNum(t.quantity),
                           atasXlsxNum(t.avgEntryPrice) + "\u2192" + atasXlsxNum(t.avgExitPrice)});
}

ImportResult AtasXlsxImporter::run(std::string_view bytes, const StatementProgress& onProgress,
                                   const std::string& sheetId, const std::string& userId) {
  // The callbacks below capture these locals by reference, so none of them may be kept beyond this
  // call.
  std::vector<PairedTrade> trips;
  std::map<std::string, JournalEntry> journal;
  // FIFO can cut one journal trade into pieces with the same times; only the first
  // piece carries the journal's P&L, or the sheet would count it once per piece.
  std::unordered_set<std::string> journalUsed;
  StatementImportConfig c;
  c.parseLabel = "Parsing ATAS executions\u2026";
  c.readLabel = "Pairing fills FIFO\u2026";
  c.seedColumns = futuresColumnSpecs();
  c.ensureColumns = {{"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
                     {"PnL Net", "number", "PNL_NET", std::nullopt, 100}};
  c.ensureNamedColumns = {{"Profit (ticks)", "number", std::nullopt, std::nullopt, 110}};
  c.noUnitsMessage =
      "No closed trades found on the Executions sheet. Make sure you exported with English-language headers and "
      "the file's \"Executions\" tab has data.";
  c.sourceLabel = "ATAS Executions";
  c.debugTag = "atas";
  // Returns the number of trades; the index given to the other callbacks refers to trips. The
  // decoded workbook is local and is released when this returns.
  c.read = [&] {
    const XlsxWorkbook book = decodeXlsx(bytes);
    trips = pairStatementExecutions(extractExecutions(book), pairExecutionsFifo);
    journal = extractJournal(book);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    const std::string holding =
        formatDurationCompact(std::chrono::microseconds((t.exitTime - t.entryTime) * 1000));
    const JournalEntry* entry = nullptr;
    const std::string key = journalKey(t.symbol, t.entryTime, t.exitTime);
    // The lookup comes first, so only keys the journal knows are marked as used. Insertion
    // succeeds once per key, which makes this callback stateful: a second call for the same trade
    // would get no journal values.
    if (auto it = journal.find(key); it != journal.end() && journalUsed.insert(key).second) entry = &it->second;

    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", atasXlsxNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", atasXlsxNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", atasXlsxNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", atasXlsxNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", atasXlsxNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "COMMISSIONS", atasXlsxNum(t.commission));
    cols.put(out.data, "HOLDING_TIME", holding);
    // Without a journal value the cell is left out, not written as 0.
    if (entry && entry->pnl) cols.put(out.data, "PNL_NET", atasXlsxNum(*entry->pnl));
    if (entry && entry->profitTicks) cols.putNamed(out.data, "Profit (ticks)", atasXlsxNum(*entry->profitTicks));
    // With no cell written, the trade goes back without id, fingerprint or fills.
    if (out.data.empty()) return out;
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    // One id is enough: entry "17" without an exit id gives "atas:17-".
    if (!entryId.empty() || !exitId.empty()) out.externalId = "atas:" + entryId + "-" + exitId;
    out.externalIdIsPositional = t.positionalIds;
    // The P&L argument stays empty, so the fingerprint is the same whether or not the journal
    // supplied a value.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, std::nullopt, t.quantity);
    out.displayLine = displayLine(t);
    out.fills = t.fills;
    return out;
  };
  c.candidateKey = [](size_t i) { return "atas_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
