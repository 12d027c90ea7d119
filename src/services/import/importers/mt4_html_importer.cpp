/*
 * Turns the HTML of an MT4 statement into journal trades in three stages: table rows become
 * tickets, tickets of one symbol and side that overlap in time are chained into cycles, and each
 * cycle becomes one trade. The run method only sets up callbacks and hands them to
 * StatementImportRunner. Its read callback has to come before the others, since they index the
 * cycles vector it fills. Rows that do not parse as a closed buy or sell ticket are passed over
 * without an error.
 */
#include "services/import/importers/mt4_html_importer.h"

#include <algorithm>
#include <map>

#include "domain/utils/statement_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/forex_statement.h"

namespace vp {

namespace {

constexpr size_t kRowCells = 14;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The fallback here has to match the one extractTrades gives statementZone, so that a statement
// without a named zone is read on one clock throughout.
std::optional<int64_t> dateTime(const std::string& text, const date::time_zone* zone) {
  return dottedInstant(text, zone, WallTimeFallback::local);
}

// The exact width, the type and a readable open time decide whether a row is a ticket, which also
// turns away column headings and totals. A missing close time, size or amount does not reject the
// row: it stays nullopt, and aggregatePositionCycles decides what to drop. Cells 6 and 7 are not
// read.
std::optional<Mt4Trade> parseClosedRow(const std::vector<HtmlElement>& cells, const date::time_zone* zone) {
  if (cells.size() != kRowCells) return std::nullopt;
  const std::string type = toLowerUtf8(cells[2].text());
  if (type != "buy" && type != "sell") return std::nullopt;
  const std::optional<int64_t> open = dateTime(cells[1].text(), zone);
  if (!open) return std::nullopt;
  Mt4Trade t;
  t.ticket = cells[0].text();
  t.openTime = *open;
  t.type = type;
  t.size = readOptionalNumericCell(cells[3].text());
  t.symbol = cells[4].text();
  t.openPrice = readOptionalNumericCell(cells[5].text());
  t.closeTime = dateTime(cells[8].text(), zone);
  t.closePrice = readOptionalNumericCell(cells[9].text());
  t.commission = readOptionalNumericCell(cells[10].text());
  t.taxes = readOptionalNumericCell(cells[11].text());
  t.swap = readOptionalNumericCell(cells[12].text());
  t.profit = readOptionalNumericCell(cells[13].text());
  return t;
}

// Needs at least one ticket, all of one symbol and type, because both are taken from the first.
// Prices are weighted by size: 1 lot at 1.10 and 3 lots at 1.20 give 4.70 / 4 = 1.175.
Mt4PositionCycle buildCycle(const std::vector<const Mt4Trade*>& tickets) {
  Mt4PositionCycle c;
  const Mt4Trade& first = *tickets.front();
  c.symbol = first.symbol;
  c.direction = first.type == "sell" ? "Short" : "Long";
  c.openTime = first.openTime;
  c.closeTime = first.closeTime.value_or(first.openTime);
  double openSum = 0.0, closeSum = 0.0;
  for (const Mt4Trade* t : tickets) {
    c.openTime = std::min(c.openTime, t->openTime);
    // The ticket that opened first need not close last, so the end is the latest close of them
    // all.
    if (t->closeTime) c.closeTime = std::max(c.closeTime, *t->closeTime);
    c.tickets.push_back(t->ticket);
    const double size = t->size.value_or(0.0);
    c.volume += size;
    openSum += t->openPrice.value_or(0.0) * size;
    closeSum += t->closePrice.value_or(0.0) * size;
    c.commission += t->commission.value_or(0.0);
    c.taxes += t->taxes.value_or(0.0);
    c.swap += t->swap.value_or(0.0);
    c.profit += t->profit.value_or(0.0);
  }
  // Without volume both prices stay 0 instead of being divided by zero.
  if (c.volume > 0) {
    c.entryPrice = openSum / c.volume;
    c.exitPrice = closeSum / c.volume;
  }
  return c;
}

}  // namespace

bool Mt4HtmlImporter::validate(std::string_view content) {
  if (utf16Length(content) < 200) return false;
  return containsCaseless(content, "<title>") && containsCaseless(content, "statement:") &&
         containsCaseless(content, "closed transactions:");
}

std::optional<std::string> Mt4HtmlImporter::_formatDuration(int64_t entryMs, int64_t exitMs) {
  return formatMinuteHoldingTime(entryMs, exitMs);
}

// The temporary document lives until the inner call returns, and the tickets own their strings, so
// the result does not depend on it.
std::vector<Mt4Trade> Mt4HtmlImporter::extractTrades(std::string_view content, const std::string& timezone) {
  return extractTrades(HtmlDocument(content), timezone);
}

std::vector<Mt4Trade> Mt4HtmlImporter::extractTrades(const HtmlDocument& doc, const std::string& timezone) {
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::local);
  std::vector<Mt4Trade> out;
  bool closedSection = false;
  for (const HtmlElement& row : doc.rows()) {
    // One more than a ticket row needs tells every width apart.
    const std::vector<HtmlElement> cells = row.descendants({"td"}, kRowCells + 1);
    // A row with a single cell may be a section heading. Headings are matched by their beginning,
    // in lower case, so a trailing colon does no harm; any other single-cell row leaves the
    // section as it was.
    if (cells.size() == 1) {
      const std::string heading = toLowerUtf8(cells[0].text());
      if (startsWith(heading, "closed transactions")) {
        closedSection = true;
      } else if (startsWith(heading, "open trades") || startsWith(heading, "working orders") ||
                 startsWith(heading, "summary")) {
        closedSection = false;
      }
    }
    // The heading row itself also gets past this check and is then turned away by its width in
    // parseClosedRow.
    if (!closedSection || cells.empty()) continue;
    if (auto ticket = parseClosedRow(cells, zone)) out.push_back(std::move(*ticket));
  }
  return out;
}

// The groups hold pointers into `tickets`, which therefore must not change until the cycles are
// built.
std::vector<Mt4PositionCycle> Mt4HtmlImporter::aggregatePositionCycles(const std::vector<Mt4Trade>& tickets) {
  // Groups in the order their symbol first occurs.
  std::vector<std::vector<const Mt4Trade*>> groups;
  // Holds positions in `groups` rather than pointers, because the vector may move its elements as
  // it grows.
  std::map<std::string, size_t> groupOf;
  for (const Mt4Trade& t : tickets) {
    // Written as a negated "greater than" so that a NaN size is dropped too. The close times
    // dereferenced below rely on this filter.
    if (!t.closeTime || !t.size || !(*t.size > 0)) continue;
    auto [it, added] = groupOf.try_emplace(t.symbol, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(&t);
  }
  std::vector<Mt4PositionCycle> cycles;
  for (auto& group : groups) {
    // The chaining compares each ticket only with the end reached so far, so it needs them by open
    // time; equal times keep statement order.
    std::stable_sort(group.begin(), group.end(),
                     [](const Mt4Trade* a, const Mt4Trade* b) { return a->openTime < b->openTime; });
    std::vector<const Mt4Trade*> current;
    int64_t runningEnd = 0;
    for (const Mt4Trade* t : group) {
      // The end is inclusive: buys of 10:00-11:00, 10:30-12:00 and 12:00-12:30 form one cycle, and
      // a buy at 12:31 starts the next. A ticket of the other side also closes the cycle, so an
      // overlapping buy, sell, buy gives three.
      if (!current.empty() && t->type == current.front()->type && t->openTime <= runningEnd) {
        current.push_back(t);
        // A short ticket inside a longer one must not pull the end back: after 10:00-12:00 and
        // 10:30-11:00, a ticket opened at 11:30 still joins.
        runningEnd = std::max(runningEnd, *t->closeTime);
        continue;
      }
      if (!current.empty()) cycles.push_back(buildCycle(current));
      current = {t};
      runningEnd = *t->closeTime;
    }
    // The loop stores a cycle only when the next one starts, so the last is stored here.
    if (!current.empty()) cycles.push_back(buildCycle(current));
  }
  std::stable_sort(cycles.begin(), cycles.end(),
                   [](const Mt4PositionCycle& a, const Mt4PositionCycle& b) { return a.openTime < b.openTime; });
  return cycles;
}

std::string Mt4HtmlImporter::displayLine(const Mt4PositionCycle& c, double net) {
  return forexDisplayLine({c.openTime, c.symbol, c.direction, fiveDecimalText(c.volume),
                           fiveDecimalText(c.entryPrice), fiveDecimalText(c.exitPrice), net});
}

ImportResult Mt4HtmlImporter::run(std::string_view content, const StatementProgress& onProgress,
                                  const std::string& sheetId, const std::string& timezone,
                                  const std::string& userId) {
  std::vector<Mt4PositionCycle> cycles;
  StatementImportConfig c;
  c.parseLabel = "Parsing MT4 statement\u2026";
  c.seedColumns = metaTraderColumnSpecs();
  c.ensureColumns = commissionAndSwapColumnSpecs();
  c.ensureAfterSeeding = false;
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "MT4 Statement";
  c.debugTag = "mt4";
  c.read = [&]() -> size_t {
    cycles = aggregatePositionCycles(extractTrades(content, timezone));
    return cycles.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const Mt4PositionCycle& cy = cycles[i];
    // Costs are added, not subtracted, as charges carry a minus sign: profit 100, commission -7
    // and swap -1.5 net 91.5.
    const double net = cy.profit + cy.commission + cy.taxes + cy.swap;
    StatementTrade out;
    cols.put(out.data, "TICKER", cy.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(cy.openTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(cy.closeTime));
    cols.put(out.data, "ENTRY_PRICE", fiveDecimalText(cy.entryPrice));
    cols.put(out.data, "EXIT_PRICE", fiveDecimalText(cy.exitPrice));
    cols.put(out.data, "QUANTITY", fiveDecimalText(cy.volume));
    cols.put(out.data, "DIRECTION", cy.direction);
    // Commission and taxes share one column, which is left unwritten only when both are zero.
    if (cy.commission != 0 || cy.taxes != 0) cols.put(out.data, "COMMISSIONS", fiveDecimalText(cy.commission + cy.taxes));
    if (cy.swap != 0) cols.put(out.data, "SWAP", fiveDecimalText(cy.swap));
    cols.put(out.data, "PNL_GROSS", fiveDecimalText(cy.profit));
    cols.put(out.data, "PNL_NET", netPnlText(net));
    cols.put(out.data, "HOLDING_TIME", _formatDuration(cy.openTime, cy.closeTime));
    if (out.data.empty()) return out;
    // Built from the first and last ticket by open time: 101, 102 and 103 give
    // "mt4_cycle_101_103", a lone 101 gives "mt4_cycle_101_101".
    out.externalId = "mt4_cycle_" + cy.tickets.front() + "_" + cy.tickets.back();
    out.fingerprint = FingerprintService::computeStrict(cy.symbol, cy.direction, cy.openTime, cy.entryPrice,
                                                        cy.closeTime, cy.exitPrice, cy.profit, cy.volume);
    out.displayLine = displayLine(cy, net);
    return out;
  };
  c.candidateKey = [&](size_t i) {
    return cycles[i].tickets.empty() ? "mt4_" + std::to_string(i) : "mt4_" + cycles[i].tickets.front();
  };
  c.errorContext = [&](size_t i) {
    std::string joined;
    for (const auto& t : cycles[i].tickets) joined += (joined.empty() ? "" : ",") + t;
    return Json{{"tickets", joined}, {"symbol", cycles[i].symbol}};
  };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
