/*
 * Takes an order workbook through four stages: find the sheet with a recognisable header row, read
 * its rows as executions, pair those into closed trips, and build one StatementTrade per trip. The
 * last three are handed to StatementImportRunner as callbacks that share the local `trips` vector;
 * the read callback fills it and the others index into it, so reading has to come first. validate
 * and extractExecutions both rely on findHeaderRowIndex and therefore recognise the same sheets. A
 * row that cannot be used is skipped and does not fail the import.
 */
#include "services/import/importers/cqg_desktop_xlsx_importer.h"

#include <cmath>
#include <exception>

#include "domain/broker/contract_specs.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/xlsx/xlsx_cells.h"
#include "services/import/xlsx/xlsx_reader.h"
#include "services/import/xlsx/xlsx_styles_sanitizer.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// Kept in lower case because findHeaderRowIndex lower-cases each cell before comparing. A name
// with a capital here would match nothing.
const char* const kHeaderNames[] = {"account", "b/s", "symbol", "avg fill p", "qty", "ticket #", "fill t", "trade date"};

// The result is dereferenced unchecked, so the argument has to be a number that stringifyNum can
// render.
std::string cqgDesktopXlsxNum(double v) { return *stringifyNum(v); }

// A run of `min` to `max` digits at `i`.
bool digits(std::string_view s, size_t& i, size_t min, size_t max, int& out) {
  const size_t start = i;
  out = 0;
  while (i < s.size() && isDigit(s[i]) && i - start < max) out = out * 10 + (s[i++] - '0');
  // A digit right after the run is a failure: "123" with a max of 2 is rejected, not read as 12
  // with a 3 left over. `i` has moved even then, so a caller has to give up and not retry from it.
  return i - start >= min && (i == s.size() || !isDigit(s[i]));
}

// Rounds through text, so 12.34567 becomes the double nearest to 12.3457. Infinity and NaN give
// nullopt, which leaves the P&L without a value.
std::optional<double> round4(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return parseDouble(fixedText(v, 4));
}

}  // namespace

const std::vector<ColumnSpec>& CqgDesktopXlsxImporter::columnSpecs() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for the
  // life of the program.
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
  };
  return specs;
}

std::string CqgDesktopXlsxImporter::cellAsString(const XlsxCell* cell) { return xlsxCellText(cell); }

std::optional<double> CqgDesktopXlsxImporter::cellAsDouble(const XlsxCell* cell) { return xlsxCellNumber(cell); }

int CqgDesktopXlsxImporter::findHeaderRowIndex(const XlsxSheet& sheet) {
  const size_t rows = std::min<size_t>(sheet.rows.size(), 10);
  for (size_t r = 0; r < rows; ++r) {
    int hits = 0;
    for (const XlsxCell& c : sheet.rows[r].cells()) {
      const std::string name = toLowerUtf8(cellAsString(&c));
      for (const char* known : kHeaderNames)
        if (name == known) ++hits;
    }
    // Six matches leave room for a layout without, say, the account and ticket columns. Passing
    // this test does not prove that the columns needed for an execution are there;
    // extractExecutions checks those itself.
    if (hits >= 6) return static_cast<int>(r);
  }
  return -1;
}

bool CqgDesktopXlsxImporter::validate(std::string_view bytes) {
  if (bytes.empty()) return false;
  return checkWorkbook([&] {
    // The same repair and decoding order as in run, so a workbook accepted here is decoded the
    // same way for the import.
    const XlsxWorkbook book = decodeXlsx(sanitizeXlsxStyles(bytes));
    for (const XlsxSheet& s : book.sheets)
      if (findHeaderRowIndex(s) >= 0) return true;
    return false;
  });
}

CqgDesktopXlsxImporter::SymbolTriple CqgDesktopXlsxImporter::cleanCqgSymbol(std::string_view symbol) {
  SymbolTriple out;
  out.displaySymbol = toUpperUtf8(trimUtf8(symbol));
  out.assetClass = "Futures";
  if (out.displaySymbol.empty()) return out;
  // An alias of the field, not a copy: displaySymbol must stay unchanged while the parsing below
  // reads `s`.
  const std::string& s = out.displaySymbol;
  // ^([A-Z0-9]+\d{1,2})[CP]\d{3,}$: the strike's digits end the text, C or P before
  // them, and the contract before that ends in one or two digits.
  std::string contract = s;
  size_t strike = s.size();
  while (strike > 0 && isDigit(s[strike - 1])) --strike;
  // For ENQH25C18000 the digits 18000 start at index 7, with C at 6 and the digit 5 before it, so
  // this is an option. EPZ24 ends in only two digits and stays a future. Requiring `strike >= 3`
  // keeps the index `strike - 2` in range and leaves at least one character before that digit.
  if (s.size() - strike >= 3 && strike >= 3 && (s[strike - 1] == 'C' || s[strike - 1] == 'P') &&
      isDigit(s[strike - 2])) {
    bool upperAlnum = true;
    for (size_t i = 0; i + 1 < strike; ++i)
      if (!((s[i] >= 'A' && s[i] <= 'Z') || isDigit(s[i]))) upperAlnum = false;
    if (upperAlnum) {
      out.assetClass = "Options";
      // Drops the C or P together with the strike, so ENQH25C18000 leaves ENQH25 for the expiry
      // stripping below.
      contract = s.substr(0, strike - 1);
    }
  }
  std::string root = stripFuturesExpiry(contract);
  // The multiplier is looked up by root, so these three are mapped to the exchange's names.
  // displaySymbol keeps the report's spelling.
  if (root == "ENQ") root = "NQ";
  else if (root == "EP") root = "ES";
  else if (root == "ERTY") root = "RTY";
  out.root = std::move(root);
  return out;
}

std::optional<int64_t> CqgDesktopXlsxImporter::parseDateTime(std::string_view dateText, std::string_view timeText,
                                                             const std::string& timeZoneId) {
  std::string time(timeText);
  // These no-break spaces take three and two bytes in UTF-8, and the blank test before the AM/PM
  // marker accepts only ASCII space. Each becomes one ordinary space, so the search can resume at
  // the next byte.
  for (std::string_view nbsp : {std::string_view("\u202F"), std::string_view("\u00A0")}) {
    for (size_t at = time.find(nbsp); at != std::string::npos; at = time.find(nbsp, at + 1))
      time.replace(at, nbsp.size(), " ");
  }
  time = trimUtf8(time);
  const std::string date = trimUtf8(dateText);
  if (date.empty() || time.empty()) return std::nullopt;

  DateTimeFields f;
  size_t i = 0;
  // Each separator is read only after a bounds check, and the year has to end the text. "1/15/24"
  // gives month 1, day 15 and year 24, which the next step turns into 2024.
  if (!digits(date, i, 1, 2, f.month) || i >= date.size() || date[i++] != '/' || !digits(date, i, 1, 2, f.day) ||
      i >= date.size() || date[i++] != '/' || !digits(date, i, 2, 4, f.year) || i != date.size())
    return std::nullopt;
  if (f.year < 100) f.year += 2000;

  i = 0;
  if (!digits(time, i, 1, 2, f.hour) || i >= time.size() || time[i++] != ':' || !digits(time, i, 2, 2, f.minute) ||
      i >= time.size() || time[i++] != ':' || !digits(time, i, 2, 2, f.second))
    return std::nullopt;
  if (i != time.size()) {
    const size_t blanks = i;
    while (i < time.size() && isAsciiSpace(time[i])) ++i;
    // A marker needs at least one blank before it and exactly two characters: "2:30:05 PM" passes,
    // "2:30:05PM" does not.
    if (i == blanks || time.size() - i != 2) return std::nullopt;
    const std::string marker = toUpperUtf8(time.substr(i));
    if (marker == "PM") {
      // 12 PM stays 12 and an hour already above 12 is left alone, so "14:30:00 PM" is still 14.
      if (f.hour >= 1 && f.hour <= 11) f.hour += 12;
    } else if (marker == "AM") {
      if (f.hour == 12) f.hour = 0;
    } else {
      return std::nullopt;
    }
  }

  const date::time_zone* zone = nullptr;
  // The zone stays null for an empty id or "auto", and the computer's zone is then used at the
  // end.
  if (!timeZoneId.empty() && timeZoneId != "auto") zone = findZone(timeZoneId).zone;
  if (zone) {
    // A failure to convert in the named zone is swallowed, and the same fields are read in the
    // computer's zone instead. That last call stands outside the try, so an exception from it
    // reaches the caller.
    try {
      return epochMsFromFields(f, zone);
    } catch (const std::exception&) {
    }
  }
  return epochMsFromFields(f, localZone());
}

std::vector<Execution> CqgDesktopXlsxImporter::extractExecutions(const XlsxWorkbook& book,
                                                                 const std::string& timeZoneId) {
  std::vector<Execution> out;
  const XlsxSheet* sheet = nullptr;
  int headerRow = -1;
  // The first sheet with a header wins and later sheets are not read. `sheet` points into `book`,
  // which outlives this function's use of it.
  for (const XlsxSheet& s : book.sheets) {
    headerRow = findHeaderRowIndex(s);
    if (headerRow >= 0) {
      sheet = &s;
      break;
    }
  }
  if (!sheet) return out;
  const auto header = xlsxHeaderColumns(sheet->rows[static_cast<size_t>(headerRow)]);
  // Six of eight known names may still leave out a column an execution cannot do without. The
  // result is then empty, not a list of half-filled executions.
  for (const char* name : {"b/s", "qty", "symbol", "avg fill p", "fill t", "trade date"})
    if (!header.count(name)) return out;
  const bool hasStatus = header.count("status") > 0;
  out.reserve(sheet->rows.size());
  for (size_t r = static_cast<size_t>(headerRow) + 1; r < sheet->rows.size(); ++r) {
    const XlsxRow& row = sheet->rows[r];
    Execution e;
    e.symbol = cellAsString(xlsxCellOf(row, header, "symbol"));
    if (e.symbol.empty()) continue;
    // Without a status column each row counts as filled. With one, a blank status is accepted too,
    // and any other text drops the row.
    if (hasStatus) {
      const std::string status = toLowerUtf8(cellAsString(xlsxCellOf(row, header, "status")));
      if (!status.empty() && status != "filled") continue;
    }
    const std::string side = toUpperUtf8(cellAsString(xlsxCellOf(row, header, "b/s")));
    if (side == "BUY" || side == "B") {
      e.side = "Buy";
    } else if (side == "SELL" || side == "S") {
      e.side = "Sell";
    } else {
      continue;
    }
    const auto qty = cellAsDouble(xlsxCellOf(row, header, "qty"));
    // Direction comes from the side column alone, so a quantity must be positive; a negative one
    // is not taken as a sell.
    if (!qty || *qty <= 0) continue;
    const auto price = cellAsDouble(xlsxCellOf(row, header, "avg fill p"));
    if (!price || *price <= 0) continue;
    const auto time = parseDateTime(cellAsString(xlsxCellOf(row, header, "trade date")),
                                    cellAsString(xlsxCellOf(row, header, "fill t")), timeZoneId);
    if (!time) continue;
    e.quantity = *qty;
    e.price = *price;
    e.time = *time;
    // The sign is dropped so that a fee written as -2.5 or 2.5 is the same cost of 2.5. A fee that
    // yields no number counts as zero.
    e.commission = std::fabs(cellAsDouble(xlsxCellOf(row, header, "fee")).value_or(0.0));
    const std::string ticket = cellAsString(xlsxCellOf(row, header, "ticket #"));
    if (ticket.empty()) {
      // The sheet row says nothing about the same order in another report.
      e.externalId = "cqg:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "cqg:" + ticket;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string CqgDesktopXlsxImporter::displayLine(const PairedTrade& t, const std::string& displaySymbol) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime), displaySymbol, t.direction, cqgDesktopXlsxNum(t.quantity),
                           cqgDesktopXlsxNum(t.avgEntryPrice) + "\u2192" + cqgDesktopXlsxNum(t.avgExitPrice)});
}

ImportResult CqgDesktopXlsxImporter::run(std::string_view bytes, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& timeZoneId,
                                         const std::string& userId) {
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing CQG Orders\u2026";
  c.readLabel = "Pairing fills (position-cycle)\u2026";
  c.seedColumns = columnSpecs();
  c.ensureColumns = {{"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
                     {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
                     {"PnL Net", "number", "PNL_NET", std::nullopt, 110}};
  c.noUnitsMessage =
      "No closed trades found in the CQG Orders report. Make sure the date range covers complete round-trips \u2014 "
      "at least one BUY and one matching SELL on the same symbol.";
  c.sourceLabel = "CQG Orders";
  c.debugTag = "cqg";
  // The callbacks capture `trips`, `bytes` and `timeZoneId` by reference, so they are valid only
  // while this call is running.
  c.read = [&] {
    const XlsxWorkbook book = decodeXlsx(sanitizeXlsxStyles(bytes));
    trips = pairStatementExecutions(extractExecutions(book, timeZoneId), pairExecutionsByPosition);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    const SymbolTriple triple = cleanCqgSymbol(t.symbol);
    std::optional<double> gross, net;
    // A root without a known multiplier leaves gross and net empty, and the trade is still built
    // with its prices and quantity.
    if (const auto m = symbolMultiplier(triple.root, triple.assetClass)) {
      const double sign = t.direction == "Long" ? 1.0 : -1.0;
      // A short of 2 from 5000 to 4990 with a multiplier of 50 gives -10 * 2 * -1 * 50 = 1000. The
      // sign turns a falling price into a gain for a short.
      gross = round4((t.avgExitPrice - t.avgEntryPrice) * t.quantity * sign * *m);
      // Net starts from the rounded gross so that the two stored figures differ by the commission,
      // to four decimals. A gross of 1000 with a commission of 5 gives 995.
      if (gross) net = round4(*gross - t.commission);
    }
    StatementTrade out;
    cols.put(out.data, "TICKER", triple.displaySymbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", cqgDesktopXlsxNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", cqgDesktopXlsxNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", cqgDesktopXlsxNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", cqgDesktopXlsxNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", cqgDesktopXlsxNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "COMMISSIONS", cqgDesktopXlsxNum(t.commission));
    cols.put(out.data, "PNL_GROSS", stringifyNum(gross));
    cols.put(out.data, "PNL_NET", stringifyNum(net));
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    // With no column filled there is nothing to store, so the id, fingerprint and display line are
    // not worked out.
    if (out.data.empty()) return out;
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    // One known side is enough for an id; the missing side is left empty around the dash.
    if (!entryId.empty() || !exitId.empty()) out.externalId = "cqg:" + entryId + "-" + exitId;
    out.externalIdIsPositional = t.positionalIds;
    // Uses gross and not net, so a changed commission alone does not alter the fingerprint's
    // inputs.
    out.fingerprint = FingerprintService::computeStrict(triple.displaySymbol, t.direction, t.entryTime,
                                                        t.avgEntryPrice, t.exitTime, t.avgExitPrice, gross,
                                                        t.quantity);
    out.displayLine = displayLine(t, triple.displaySymbol);
    return out;  // no fills: the report's orders are not stored as fills
  };
  c.candidateKey = [](size_t i) { return "cqg_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
