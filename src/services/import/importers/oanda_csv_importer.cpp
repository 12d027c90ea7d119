/*
 * Turns order-fill rows into executions and a table of amounts per fill, both tied together by the
 * fill's external id. The executions are paired into round trips, the units each fill closes are
 * summed, and round trips with a common entry id are then merged. When a trade is built, its
 * member round trips are looked up again to work out its share of each fill's amounts. The steps
 * run in that order inside the read callback, and the other callbacks use what it leaves in run's
 * local variables.
 */
#include "services/import/importers/oanda_csv_importer.h"

#include <cmath>

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/parsing/timezone_abbreviation.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// "+2", "-05", "+0530", "-04:00" in minutes east of UTC.
std::optional<int> offsetMinutes(std::string_view s) {
  // The sign is required: a bare "0530" is not taken for an offset.
  if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  const int sign = s[0] == '-' ? -1 : 1;
  std::string_view rest = s.substr(1);
  std::string_view hours = rest, minutes;
  // Without a colon, more than two digits means the last two are minutes: "+530" splits into 5 and
  // 30 and gives 330. One or two digits are hours alone.
  if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
    hours = rest.substr(0, colon);
    minutes = rest.substr(colon + 1);
    if (minutes.size() != 2) return std::nullopt;
  } else if (rest.size() > 2) {
    hours = rest.substr(0, rest.size() - 2);
    minutes = rest.substr(rest.size() - 2);
  }
  // Refuses "+:30", which has no hours, and "+05300", whose hours would be "053". Two digits at
  // most also keep the sums below far from overflow.
  if (hours.empty() || hours.size() > 2) return std::nullopt;
  int h = 0, m = 0;
  for (char c : hours) {
    if (!isDigit(c)) return std::nullopt;
    h = h * 10 + (c - '0');
  }
  for (char c : minutes) {
    if (!isDigit(c)) return std::nullopt;
    m = m * 10 + (c - '0');
  }
  // The sign covers hours and minutes together: "-0330" is -(3 * 60 + 30) = -210.
  return sign * (h * 60 + m);
}

// Spelled in upper case because UpperHeader upper-cases the cells and then compares exactly.
// extractExecutions looks up the same seven names itself, so a change here belongs there too.
constexpr std::string_view kOandaCsvRequired[] = {"TICKET", "TRANSACTION DATE", "TRANSACTION TYPE", "INSTRUMENT", "PRICE",
                                          "UNITS",  "DIRECTION"};

// Header cells trimmed and upper-cased; the first of a name counts.
class UpperHeader {
 public:
  explicit UpperHeader(const CsvRowView& row) {
    for (size_t i = 0; i < row.size(); ++i) _names.push_back(toUpperUtf8(trimCell(row[i])));
  }
  // Gives -1 for a name the header lacks; callers test for a negative index.
  int indexOf(std::string_view name) const {
    for (size_t i = 0; i < _names.size(); ++i) {
      if (_names[i] == name) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  std::vector<std::string> _names;
};

}  // namespace

// Looks at the header row only, so a file with a good header and no usable fills passes here and
// ends in run's no-trades message.
bool OandaCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const CsvTable rows = readCsvRows(content);
  if (rows.empty()) return false;
  const UpperHeader header(rows[0]);
  for (std::string_view name : kOandaCsvRequired) {
    if (header.indexOf(name) < 0) return false;
  }
  return true;
}

std::optional<int64_t> OandaCsvImporter::parseOandaDate(std::string_view text, const std::string& timezone) {
  const std::string trimmed = trimCell(text);
  std::string_view s = trimmed;
  DateTimeFields f;
  size_t i = 0;
  if (!readFixedDigits(s, i, 4, f.year) || !skipChar(s, i, '-') || !readFixedDigits(s, i, 2, f.month) || !skipChar(s, i, '-') ||
      !readFixedDigits(s, i, 2, f.day)) {
    return std::nullopt;
  }
  // At least one space must part date and time; "2024-01-05T10:00:00" gives nullopt.
  size_t before = i;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  if (i == before) return std::nullopt;
  if (!readFixedDigits(s, i, 2, f.hour) || !skipChar(s, i, ':') || !readFixedDigits(s, i, 2, f.minute) || !skipChar(s, i, ':') ||
      !readFixedDigits(s, i, 2, f.second)) {
    return std::nullopt;
  }
  std::string suffix;
  // Whatever follows the seconds must start with a space: "10:00:00 EST" goes on, while
  // "10:00:00Z" and "10:00:00.5" are refused.
  if (i < s.size()) {
    if (!isAsciiSpace(s[i])) return std::nullopt;
    suffix = trimCell(s.substr(i));
  }
  // An id that findZone does not know is not an error: the suffix then decides, as it does for
  // "auto" or an empty id.
  if (!timezone.empty() && timezone != "auto") {
    if (const ZoneLookup zone = findZone(timezone)) return statementInstant(f, zone.zone, WallTimeFallback::local);
  }
  if (!suffix.empty()) {
    if (isKnownTzAbbreviation(suffix)) {
      if (auto instant = convertWallClockToUtc(f, suffix)) return instant;
    } else if (const std::optional<int> offset = offsetMinutes(suffix)) {
      // No zone is a day or more away from UTC: such a suffix is no offset.
      if (std::abs(*offset) >= 24 * 60) return std::nullopt;
      // The offset counts east of UTC, so it is subtracted: 12:00:00 with "-0400" is -240 minutes,
      // which gives 16:00:00 UTC.
      return epochMsFromUtcFields(f) - int64_t{*offset} * 60'000;
    }
  }
  // Reached without a suffix, with one that is neither abbreviation nor offset, and with a known
  // abbreviation whose conversion gave nothing.
  return statementInstant(f, localZone(), WallTimeFallback::local);
}

OandaCsvImporter::Fills OandaCsvImporter::extractExecutions(std::string_view content, const std::string& timezone) {
  Fills out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const UpperHeader header(rows[0]);
  const int ticket = header.indexOf("TICKET"), date = header.indexOf("TRANSACTION DATE"),
            type = header.indexOf("TRANSACTION TYPE"), instrument = header.indexOf("INSTRUMENT"),
            price = header.indexOf("PRICE"), units = header.indexOf("UNITS"), direction = header.indexOf("DIRECTION");
  // A missing required column yields an empty result, not an error.
  if (ticket < 0 || date < 0 || type < 0 || instrument < 0 || price < 0 || units < 0 || direction < 0) return out;
  // These columns may be absent; their index is then -1 and the amount is meant to count as 0.
  const int commission = header.indexOf("COMMISSION"), financing = header.indexOf("FINANCING"),
            pl = header.indexOf("PL");
  int spread = header.indexOf("ESTIMATED SPREAD COST");
  // The shorter name is tried only when the longer one is absent, so a file holding both uses the
  // longer.
  if (spread < 0) spread = header.indexOf("SPREAD COST");

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows[r];
    // Amounts on rows of other types are dropped here and reach no trade, even when they concern
    // the same instrument.
    if (toUpperUtf8(cellAt(row, type)) != "ORDER_FILL") continue;
    Execution e;
    e.symbol = cellAt(row, instrument);
    if (e.symbol.empty()) continue;
    const std::optional<double> p = readOptionalNumericCell(cellAt(row, price));
    // Written as a negated comparison so that NaN is dropped along with zero and negative prices;
    // the units test below does the same.
    if (!p || !(*p > 0)) continue;
    const std::optional<double> q = readOptionalNumericCell(cellAt(row, units));
    // Units must be positive because the side comes from DIRECTION, not from a sign.
    if (!q || !(*q > 0)) continue;
    const std::string side = toLowerUtf8(cellAt(row, direction));
    if (side != "buy" && side != "sell") continue;
    const std::optional<int64_t> time = parseOandaDate(cellAt(row, date), timezone);
    // A fill with an unreadable date is left out without a message, so its counterpart may stay
    // unpaired.
    if (!time) continue;
    e.side = side == "buy" ? "Buy" : "Sell";
    e.quantity = *q;
    e.price = *p;
    e.time = *time;
    const std::string id = cellAt(row, ticket);
    // The reader's row number, the header being row 1, names a fill without a ticket.
    e.positionalId = id.empty();
    // The first row after the header has r = 1 and becomes "oanda:row2". Such an id depends on the
    // row's place in the file, which is what positionalId records.
    e.externalId = id.empty() ? "oanda:row" + std::to_string(r + 1) : "oanda:" + id;
    FillCosts costs;
    costs.units = *q;
    costs.commission = readOptionalNumericCell(cellAt(row, commission)).value_or(0);
    costs.financing = readOptionalNumericCell(cellAt(row, financing)).value_or(0);
    costs.spread = readOptionalNumericCell(cellAt(row, spread)).value_or(0);
    costs.pl = readOptionalNumericCell(cellAt(row, pl)).value_or(0);
    // Keyed by the id the execution carries, which is how shareCosts finds the amounts after
    // pairing. It has to come before the move below, which empties e.
    out.costs[*e.externalId] = costs;
    out.executions.push_back(std::move(e));
  }
  return out;
}

OandaCsvImporter::MergeResult OandaCsvImporter::mergeByEntryFill(const std::vector<PairedTrade>& roundTrips) {
  // Groups in the order their entry ids first occur; a round trip without entry id
  // stands alone.
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> groupOf;
  for (size_t i = 0; i < roundTrips.size(); ++i) {
    const auto& id = roundTrips[i].entryExternalId;
    if (!id) {
      groups.push_back({i});
      continue;
    }
    // groups.size() is the index the new group will get, so the group must be appended right after
    // a successful insert, before anything else grows the list.
    auto [it, added] = groupOf.try_emplace(*id, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  MergeResult out;
  for (const std::vector<size_t>& group : groups) {
    // One entry goes into members and one into trades for each group, so the same index fits both;
    // run's buildTrade relies on that.
    out.members.push_back(group);
    const PairedTrade& first = roundTrips[group.front()];
    // A lone round trip is copied whole, fills included, and gets no entry in exitIdsByEntryId.
    if (group.size() == 1) {
      out.trades.push_back(first);
      continue;
    }
    PairedTrade merged;
    merged.symbol = first.symbol;
    merged.direction = first.direction;
    merged.entryTime = first.entryTime;
    merged.avgEntryPrice = first.avgEntryPrice;
    merged.firstEntryPrice = first.firstEntryPrice;
    merged.entryExternalId = first.entryExternalId;
    double exitValue = 0.0;
    const PairedTrade* latest = &first;
    // The id is present here: round trips without one stand alone and have left the loop above.
    std::vector<std::string>& exits = out.exitIdsByEntryId[*first.entryExternalId];
    for (size_t i : group) {
      const PairedTrade& t = roundTrips[i];
      merged.quantity += t.quantity;
      exitValue += t.avgExitPrice * t.quantity;
      // On equal exit times the later round trip in the input wins, and it supplies the exit id
      // and last exit price.
      if (t.exitTime >= latest->exitTime) latest = &t;
      if (t.exitExternalId && !t.exitExternalId->empty()) exits.push_back(*t.exitExternalId);
      // One member with a positional id makes the whole trade's id positional.
      merged.positionalIds = merged.positionalIds || t.positionalIds;
    }
    // Weighted by quantity: 60 closed at 1.10 and 40 at 1.20 give (66 + 48) / 100 = 1.14. A zero
    // quantity gives 0 instead of a division by zero.
    merged.avgExitPrice = merged.quantity > 0 ? exitValue / merged.quantity : 0.0;
    merged.exitTime = latest->exitTime;
    merged.exitExternalId = latest->exitExternalId;
    merged.lastExitPrice = latest->lastExitPrice;
    out.trades.push_back(std::move(merged));
  }
  return out;
}

std::map<std::string, double> OandaCsvImporter::closedUnitsByFill(const std::vector<PairedTrade>& roundTrips) {
  std::map<std::string, double> out;
  for (const PairedTrade& t : roundTrips) {
    // Counts closing quantity only. If a fill of 150 closes 100 and opens 50 the other way, its
    // entry here is 100, so its whole P&L goes to what it closed.
    if (t.exitExternalId) out[*t.exitExternalId] += t.quantity;
  }
  return out;
}

OandaCsvImporter::TradeCosts OandaCsvImporter::shareCosts(const std::vector<const PairedTrade*>& members,
                                                          const std::map<std::string, double>& closedUnits,
                                                          const std::map<std::string, FillCosts>& costs) {
  // The trade's quantity of each fill, and of each fill it closes.
  std::map<std::string, double> inTrade, closedInTrade;
  // Quantities are summed per fill before any ratio is taken, so an entry fill of 100 closed as 60
  // and 40 inside one merged trade counts once, as 100 of 100.
  for (const PairedTrade* t : members) {
    if (t->entryExternalId) inTrade[*t->entryExternalId] += t->quantity;
    if (t->exitExternalId) {
      inTrade[*t->exitExternalId] += t->quantity;
      closedInTrade[*t->exitExternalId] += t->quantity;
    }
  }
  // A fill wholly inside the trade counts in full (the ratio is exactly 1).
  auto ratio = [](double part, double whole) { return whole > 0 && part < whole ? part / whole : 1.0; };
  TradeCosts out;
  for (const auto& [id, quantity] : inTrade) {
    auto it = costs.find(id);
    if (it == costs.end()) continue;
    // A trade holding 100 of a fill's 150 units bears 100 / 150 of its costs: a commission of 3
    // adds 2.
    const double share = ratio(quantity, it->second.units);
    out.commission += it->second.commission * share;
    out.financing += it->second.financing * share;
    out.spread += it->second.spread * share;
  }
  // P&L is taken from closing fills only; an amount on the fill that opened the trade is not
  // added. A fill that closes 60 here and 40 in another trade, with a P&L of 50, gives 30 to this
  // one.
  for (const auto& [id, quantity] : closedInTrade) {
    auto it = costs.find(id);
    auto closed = closedUnits.find(id);
    if (it == costs.end()) continue;
    out.pl += it->second.pl * ratio(quantity, closed == closedUnits.end() ? 0.0 : closed->second);
  }
  return out;
}

std::string OandaCsvImporter::displayLine(const PairedTrade& t) {
  const std::string prices =
      stringifyNum(t.avgEntryPrice).value_or("") + "\u2192" + stringifyNum(t.avgExitPrice).value_or("");
  return joinDisplayParts(
      {displayMonthDayTime(t.entryTime), t.symbol, t.direction, stringifyNum(t.quantity).value_or(""), prices});
}

ImportResult OandaCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                   const std::string& sheetId, const std::string& timezone, const std::string& userId) {
  // The run's own state: two imports never share amounts.
  std::vector<PairedTrade> roundTrips;
  // The callbacks below capture these locals by reference, so they must outlive the runner's call
  // at the end. read fills them and has to run before the other callbacks.
  MergeResult merged;
  std::map<std::string, FillCosts> costs;
  std::map<std::string, double> closedUnits;

  StatementImportConfig c;
  c.parseLabel = "Parsing OANDA transactions\u2026";
  c.readLabel = "Pairing fills FIFO\u2026";
  c.seedColumns = brokerDefColumnSpecs();
  c.ensureColumns = {{"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
                     {"Swap", "number", "SWAP", std::nullopt, 80},
                     {"Spread", "number", "SPREAD", std::nullopt, 80}};
  c.ensureAfterSeeding = false;
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "OANDA Transactions";
  c.debugTag = "oanda";
  c.read = [&]() -> size_t {
    Fills fills = extractExecutions(content, timezone);
    costs = std::move(fills.costs);
    roundTrips = pairExecutionsFifo(fills.executions);
    // Must use the round trips before merging: a merged trade keeps only its latest exit id, so 60
    // closed by one fill and 40 by another would all be booked to the second.
    closedUnits = closedUnitsByFill(roundTrips);
    merged = mergeByEntryFill(roundTrips);
    return merged.trades.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = merged.trades[i];
    std::vector<const PairedTrade*> members;
    // The pointers refer to elements of roundTrips, which must not be changed once read has filled
    // it.
    for (size_t m : merged.members[i]) members.push_back(&roundTrips[m]);
    const TradeCosts total = shareCosts(members, closedUnits, costs);
    std::vector<std::string> exitIds;
    // The list of exits exists only for merged trades; a lone round trip falls back to its own
    // exit id.
    if (t.entryExternalId && merged.exitIdsByEntryId.count(*t.entryExternalId)) {
      exitIds = merged.exitIdsByEntryId.at(*t.entryExternalId);
    } else if (t.exitExternalId) {
      exitIds = {*t.exitExternalId};
    }
    // The spread cost is added back as a positive amount whichever sign the file uses: a P&L of 40
    // with a spread of -1.5 or 1.5 gives 41.5. Commission and financing do not enter the gross
    // figure.
    const double gross = total.pl + std::abs(total.spread);
    // A zero amount is handed on as no value instead of "0", and this includes the P&L of a trade
    // that broke even.
    auto nonZero = [](double v) { return v != 0 ? stringifyNum(v) : std::nullopt; };

    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", stringifyNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", stringifyNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", stringifyNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", stringifyNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", stringifyNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "ASSET_CLASS", std::string("Forex"));
    cols.put(out.data, "COMMISSIONS", nonZero(total.commission));
    cols.put(out.data, "SWAP", nonZero(total.financing));
    cols.put(out.data, "SPREAD", nonZero(total.spread));
    cols.put(out.data, "PNL_NET", nonZero(total.pl));
    cols.put(out.data, "PNL_GROSS", nonZero(gross));
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    // When no column took a value, the trade goes back without id, fingerprint or display line.
    if (out.data.empty()) return out;
    // The fill ids already carry their own prefix: entry 10 closed by 11 and 12 becomes
    // "oanda:oanda:10-oanda:11+oanda:12". Another format would give the same trade a different id
    // on its next import.
    std::string externalId = "oanda:" + t.entryExternalId.value_or("") + "-";
    for (size_t k = 0; k < exitIds.size(); ++k) externalId += (k ? "+" : "") + exitIds[k];
    out.externalId = std::move(externalId);
    out.externalIdIsPositional = t.positionalIds;
    // Built from the merged averages and the trade's P&L share, so a change to merging or sharing
    // alters the fingerprint too.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice, t.exitTime,
                                                        t.avgExitPrice, total.pl, t.quantity);
    out.displayLine = displayLine(t);
    if (members.size() == 1) out.fills = t.fills;  // a merged trade keeps no fills
    return out;
  };
  // The key is the trade's position in this run, so it is unique within the run but says nothing
  // about the trade itself.
  c.candidateKey = [](size_t i) { return "oanda_" + std::to_string(i); };
  c.errorContext = [&](size_t i) {
    return Json{{"symbol", merged.trades[i].symbol}, {"qty", merged.trades[i].quantity}};
  };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
