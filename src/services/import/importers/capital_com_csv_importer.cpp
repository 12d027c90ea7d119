/*
 * Gathers the opening and closing legs of each position and folds them into one closed trade.
 * extractTrades makes two passes: the first filters rows and groups legs by id, the second sorts
 * each group by time and sums it up. run() wraps this in callbacks that share one vector of
 * trades, so read must run before buildTrade and errorContext. An unknown P&L travels as an empty
 * optional all the way to the output and is never replaced by zero.
 */
#include "services/import/importers/capital_com_csv_importer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// One accepted row. The quantity keeps its sign, because the sign of the first opening leg decides
// the trade's direction.
struct Leg {
  std::string tradeId;
  std::string symbol;
  double quantity = 0.0;
  double price = 0.0;
  bool opened = false;
  std::optional<double> rpl;  // nullopt: the cell holds text that is no number
  double swap = 0.0, fee = 0.0;
  int64_t time = 0;
};

constexpr std::string_view kRequired[] = {"trade id", "instrument symbol", "quantity", "price", "status",
                                          "rpl",      "timestamp"};

}  // namespace

// Looks at the first row alone, so a report with a header and no trades passes here and only
// yields an empty list later.
bool CapitalComCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const CsvTable rows = readCsvRows(content);
  if (rows.empty()) return false;
  const StatementHeader header(rows[0]);
  return std::all_of(std::begin(kRequired), std::end(kRequired),
                     [&](std::string_view name) { return header.indexOf(name) >= 0; });
}

// The fields are taken as UTC; the computer's zone plays no part.
std::optional<int64_t> CapitalComCsvImporter::parseDateTime(std::string_view text) {
  const auto fields = parseDashDateTime(text, /*twoDigitFields=*/true, /*fraction=*/false);
  if (!fields) return std::nullopt;
  return epochMsFromUtcFields(*fields);
}

std::vector<CapitalComTrade> CapitalComCsvImporter::extractTrades(std::string_view content) {
  std::vector<CapitalComTrade> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows[0]);
  const int id = header.indexOf("trade id"), symbol = header.indexOf("instrument symbol"),
            quantity = header.indexOf("quantity"), price = header.indexOf("price"), status = header.indexOf("status"),
            timestamp = header.indexOf("timestamp"), rpl = header.indexOf("rpl"), swap = header.indexOf("swap"),
            fee = header.indexOf("fee");
  // rpl, swap and fee are not demanded here and may keep a negative index.
  if (id < 0 || symbol < 0 || quantity < 0 || price < 0 || status < 0 || timestamp < 0) return out;

  // Legs by Trade Id, the ids in the order they first occur.
  std::vector<std::string> ids;
  std::map<std::string, std::vector<Leg>, std::less<>> legsById;
  // What makes a leg a repeat: id, kind, time, quantity and price. A row listed twice would
  // otherwise add its P&L, swap and fee twice; partial closes that differ in time or price are
  // both kept.
  std::set<std::tuple<std::string, bool, int64_t, double, double>> seen;
  // Legs without a Trade Id: a closing one closes the oldest such opening of its symbol.
  // Their trades have no id and are matched by their fingerprint.
  constexpr std::string_view kNoId = "\x01row";
  // Made-up ids of openings still waiting, by symbol, in file order. A closing row that stands
  // before its opening in the file finds the queue empty and is skipped.
  std::map<std::string, std::deque<std::string>, std::less<>> openWithoutId;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows[r];
    Leg leg;
    leg.tradeId = cellAt(row, id);
    const std::optional<int64_t> time = parseDateTime(cellAt(row, timestamp));
    // All these checks must come before the queue is touched: a rejected row must neither add an
    // opening nor use one up.
    if (!time) continue;
    const std::optional<double> q = readOptionalNumericCell(cellAt(row, quantity));
    // A zero quantity has no sign to tell long from short.
    if (!q || *q == 0) continue;
    const std::optional<double> p = readOptionalNumericCell(cellAt(row, price));
    if (!p) continue;
    const std::string state = toUpperUtf8(cellAt(row, status));
    if (state != "OPENED" && state != "CLOSED") continue;
    leg.symbol = cellAt(row, symbol);
    if (leg.symbol.empty()) continue;
    leg.time = *time;
    leg.quantity = *q;
    leg.price = *p;
    leg.opened = state == "OPENED";
    if (leg.tradeId.empty()) {
      std::deque<std::string>& open = openWithoutId[leg.symbol];
      if (leg.opened) {
        // The row number, counted from 1 with the header, makes each id unique: the first data row
        // gets 2. Two openings without an id therefore never fall into one group.
        open.push_back(std::string(kNoId) + std::to_string(r + 1));
        leg.tradeId = open.back();
      } else {
        if (open.empty()) continue;
        leg.tradeId = open.front();
        open.pop_front();
      }
    } else if (!seen.emplace(leg.tradeId, leg.opened, leg.time, leg.quantity, leg.price).second) continue;
    const std::string rplText = cellAt(row, rpl);
    // An empty cell means 0, but unreadable text stays empty and later makes the trade's whole P&L
    // unknown. Swap and fee are more lenient: unreadable text counts as 0.
    leg.rpl = rplText.empty() ? std::optional<double>(0.0) : readOptionalNumericCell(rplText);
    leg.swap = readOptionalNumericCell(cellAt(row, swap)).value_or(0);
    leg.fee = readOptionalNumericCell(cellAt(row, fee)).value_or(0);
    // The map sorts by text, so the first insertion of an id also records it in ids, which keeps
    // file order. The id must be read before the leg is moved.
    auto [it, added] = legsById.try_emplace(leg.tradeId);
    if (added) ids.push_back(leg.tradeId);
    it->second.push_back(std::move(leg));
  }

  for (const std::string& tradeId : ids) {
    std::vector<Leg>& legs = legsById.find(tradeId)->second;
    // First opening and last closing are meant by time, not by row. Legs with equal times keep
    // their file order.
    std::stable_sort(legs.begin(), legs.end(), [](const Leg& a, const Leg& b) { return a.time < b.time; });
    // Both point into legs, which must not change after the sort.
    const Leg* firstOpen = nullptr;
    const Leg* lastClose = nullptr;
    CapitalComTrade t;
    t.rpl = 0.0;
    for (const Leg& leg : legs) {
      if (leg.opened && !firstOpen) firstOpen = &leg;
      if (!leg.opened) {
        lastClose = &leg;
        // One unknown part makes the sum unknown for good: 10, unreadable, 5 ends as nullopt, not
        // 15.
        t.rpl = t.rpl && leg.rpl ? std::optional<double>(*t.rpl + *leg.rpl) : std::nullopt;
      }
      // Swap and fee are summed over all legs, openings included, while the P&L comes from closing
      // legs alone.
      t.swap += leg.swap;
      t.fee += leg.fee;
    }
    // A position with only one kind of leg is no closed trade, such as one still open.
    if (!firstOpen || !lastClose) continue;
    // Made-up ids are not passed on; the id stays empty and run() then sets no external id.
    if (tradeId.rfind(kNoId, 0) != 0) t.tradeId = tradeId;
    t.symbol = firstOpen->symbol;
    t.direction = firstOpen->quantity > 0 ? "Long" : "Short";
    // Size and entry come from the first opening leg, the exit from the last closing one; nothing
    // is averaged. Opening 2 at 100 and closing at 110, then 120, gives quantity 2, entry 100 and
    // exit 120.
    t.quantity = std::abs(firstOpen->quantity);
    t.entryPrice = firstOpen->price;
    t.entryTime = firstOpen->time;
    t.exitPrice = lastClose->price;
    t.exitTime = lastClose->time;
    out.push_back(std::move(t));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const CapitalComTrade& a, const CapitalComTrade& b) { return a.entryTime < b.entryTime; });
  return out;
}

// Swap carries its own sign, while a fee is a positive cost: 50 with swap -2 and fee 1.5 gives
// 46.5.
std::optional<double> CapitalComCsvImporter::netPnl(const CapitalComTrade& t) {
  if (!t.rpl) return std::nullopt;
  return *t.rpl + t.swap - t.fee;
}

std::string CapitalComCsvImporter::displayLine(const CapitalComTrade& t) {
  return forexDisplayLine({t.entryTime, t.symbol, t.direction, stringifyNum(t.quantity), stringifyNum(t.entryPrice),
                           stringifyNum(t.exitPrice), netPnl(t)});
}

// Works on a copy of the MetaTrader columns, so the rename and the extra column do not reach other
// users of that list. The list is built once, on the first call.
const std::vector<ColumnSpec>& CapitalComCsvImporter::columnSpecs() {
  // The report's fees have a column of their own, last.
  static const std::vector<ColumnSpec> specs = [] {
    std::vector<ColumnSpec> s = metaTraderColumnSpecs();
    for (ColumnSpec& spec : s) {
      if (spec.semanticType == "QUANTITY") spec.displayName = "Quantity";
    }
    s.push_back({"Fee", "number", "FEE", std::nullopt, 80});
    return s;
  }();
  return specs;
}

const std::vector<ColumnSpec>& CapitalComCsvImporter::ensuredColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Swap", "number", "SWAP", std::nullopt, 80},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
      {"Fee", "number", "FEE", std::nullopt, 80},
  };
  return specs;
}

ImportResult CapitalComCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                        const std::string& sheetId, const std::string& userId) {
  std::vector<CapitalComTrade> trades;
  StatementImportConfig c;
  c.parseLabel = "Parsing Capital.com CSV\u2026";
  // A seeded template gets "Fee" as its thirteenth column; one that had columns gets it
  // after the others made sure of.
  c.seedColumns = columnSpecs();
  c.ensureColumns = ensuredColumnSpecs();
  c.ensureAfterSeeding = false;
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "Capital.com Trades";
  c.debugTag = "capital_com";
  // Fills the vector that buildTrade, candidateKey and errorContext index by position.
  c.read = [&]() -> size_t {
    trades = extractTrades(content);
    return trades.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const CapitalComTrade& t = trades[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", stringifyNum(t.entryPrice));
    cols.put(out.data, "EXIT_PRICE", stringifyNum(t.exitPrice));
    cols.put(out.data, "QUANTITY", stringifyNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "SWAP", stringifyNum(t.swap));
    cols.put(out.data, "FEE", stringifyNum(t.fee));
    // Gross and net are passed as optionals, so an unknown P&L reaches the formatter as unknown.
    cols.put(out.data, "PNL_GROSS", stringifyNum(t.rpl));
    cols.put(out.data, "PNL_NET", stringifyNum(netPnl(t)));
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    // No cell was written, so no id or fingerprint is computed.
    if (out.data.empty()) return out;
    if (!t.tradeId.empty()) {
      out.externalId = "capital_com:" + t.tradeId;
      out.externalIdNamesTrade = true;  // a deal id: alike deals are two
    }
    // Trades without an id have only this to be recognised by. It takes the gross P&L, so swap and
    // fee do not affect it.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.entryPrice, t.exitTime,
                                                        t.exitPrice, t.rpl, t.quantity);
    out.displayLine = displayLine(t);
    return out;
  };
  c.candidateKey = [](size_t i) { return "capital_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trades[i].symbol}, {"qty", trades[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
