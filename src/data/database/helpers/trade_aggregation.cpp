/*
 * Reduces a group of fills, or the cells of several trades, to one FillAggregate and turns that
 * into cell text. A ColumnMap comes first, since cells are keyed by column id and the rest looks
 * ids up by semantic type. Either aggregate function then yields the same struct, pnlOf derives
 * gross and net from it, and withAggregates writes it all into a copy of the cells. The functions
 * share no state, so the caller carries each result to the next step and must pass the same
 * direction and multiplier throughout.
 */
#include "data/database/helpers/trade_aggregation.h"

#include <cmath>

#include "domain/models/bad_state_error.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp::db {

namespace {

// Absolute, in quantity units. Sums of doubles rarely match exactly: 0.1 + 0.2 differs from 0.3 in
// the last digits, and an exact comparison would reject such a group.
constexpr double kBalanceTolerance = 0.0001;

std::string upperSide(const TradeFill& fill) { return toUpperUtf8(fill.side); }

std::optional<double> parsedText(const Json& value) {
  auto text = jsonText(value);
  if (!text) return std::nullopt;
  return parseDouble(*text);
}

std::optional<int64_t> timeOf(CellsRef cells, const std::optional<std::string>& columnId) {
  if (!columnId) return std::nullopt;
  auto it = cells.find(*columnId);
  if (it == cells.end()) return std::nullopt;
  auto text = jsonText(*it);
  if (!text || text->empty()) return std::nullopt;
  return parseIso8601Ms(*text);
}

// Overwrites or creates the cell. A template without a column of this type is left alone, so
// callers can set types unconditionally.
void setType(Json& cells, const ColumnMap& map, std::string_view type, std::string value) {
  if (auto id = columnFor(map, type)) cells[*id] = std::move(value);
}

void removeType(Json& cells, const ColumnMap& map, std::string_view type) {
  if (auto id = columnFor(map, type)) cells.erase(*id);
}

std::string numText(double v) { return *stringifyNum(v); }

}  // namespace

ColumnMap columnMapOf(const std::vector<TemplateColumn>& columns) {
  ColumnMap map;
  for (const TemplateColumn& c : columns) {
    // Assignment, not emplace: a later column must replace an earlier one of the same type, and
    // emplace would keep the first.
    if (c.semanticType) map[*c.semanticType] = c.id;
  }
  return map;
}

ColumnRefs columnRefsOf(const std::vector<TemplateColumn>& columns) {
  ColumnRefs refs;
  refs.reserve(columns.size());
  // Untyped columns stay in, with an empty type, so the result matches the input one to one and in
  // order.
  for (const TemplateColumn& c : columns) refs.push_back({c.id, c.semanticType.value_or("")});
  return refs;
}

std::optional<std::string> columnFor(const ColumnMap& map, std::string_view semanticType) {
  auto it = map.find(semanticType);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

double readDoubleFromData(CellsRef cells, const std::optional<std::string>& columnId, double fallback) {
  if (!columnId || !cells.is_object()) return fallback;
  auto it = cells.find(*columnId);
  if (it == cells.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  return parsedText(*it).value_or(fallback);
}

std::optional<std::string> cellText(CellsRef cells, const ColumnMap& map, std::string_view semanticType) {
  auto id = columnFor(map, semanticType);
  if (!id || !cells.is_object()) return std::nullopt;
  auto it = cells.find(*id);
  if (it == cells.end()) return std::nullopt;
  return jsonText(*it);
}

bool isLongDirection(const std::optional<std::string>& directionText, const std::vector<TradeFill>& fills) {
  // " Long " becomes "long". Missing text becomes empty, matches neither word list and leaves the
  // choice to the fills.
  const std::string d = directionText ? toLowerUtf8(trimUtf8(*directionText)) : std::string();
  if (d == "long" || d == "l") return true;
  if (d == "short" || d == "s") return false;
  return !fills.empty() && upperSide(fills.front()) == "BUY";
}

FillAggregate aggregateFills(const std::vector<TradeFill>& fills, bool isLong) {
  const char* entrySide = isLong ? "BUY" : "SELL";
  const char* exitSide = isLong ? "SELL" : "BUY";
  FillAggregate a;
  double exitQuantity = 0, entryWeight = 0, exitWeight = 0;
  std::optional<int64_t> firstEntry, lastExit;  // fill_time, seconds
  for (const TradeFill& f : fills) {
    // Added before the side is looked at, so a fill that is neither BUY nor SELL still contributes
    // its commission, though no quantity or price.
    a.commissions += f.commission;
    const std::string side = upperSide(f);
    if (side == entrySide) {
      a.quantity += f.quantity;
      // Weighted sum, divided after the loop: 10 at 100 and 30 at 104 give 4120 / 40 = 103.
      entryWeight += f.price * f.quantity;
      // Of equal times the later fill in the list wins.
      if (!firstEntry || f.fillTime <= *firstEntry) {
        firstEntry = f.fillTime;
        a.firstEntryPrice = f.price;
      }
    } else if (side == exitSide) {
      exitQuantity += f.quantity;
      exitWeight += f.price * f.quantity;
      // As with entries, >= lets the later of two equally timed fills set the price.
      if (!lastExit || f.fillTime >= *lastExit) {
        lastExit = f.fillTime;
        a.lastExitPrice = f.price;
      }
    }
  }
  // Both throws must precede the dereferences of firstEntry and lastExit below.
  if (!firstEntry) throw BadStateError(std::string("aggregateFills: no ") + entrySide + " fill to enter with");
  if (!lastExit) throw BadStateError(std::string("aggregateFills: no ") + exitSide + " fill to exit with");
  // Fills may be present and still add up to zero quantity; the average is then 0 instead of a
  // division by zero.
  a.avgEntryPrice = a.quantity != 0 ? entryWeight / a.quantity : 0;
  a.avgExitPrice = exitQuantity != 0 ? exitWeight / exitQuantity : 0;
  a.entryTimeMs = *firstEntry * 1000;
  a.exitTimeMs = *lastExit * 1000;
  return a;
}

FillAggregate aggregateTradeRows(const Trade& anchor, const std::vector<Trade>& children,
                                 const ColumnMap& map) {
  const auto entryPriceCol = columnFor(map, "ENTRY_PRICE");
  const auto exitPriceCol = columnFor(map, "EXIT_PRICE");
  const auto quantityCol = columnFor(map, "QUANTITY");
  const auto commissionsCol = columnFor(map, "COMMISSIONS");
  const auto entryTimeCol = columnFor(map, "ENTRY_DATETIME");
  const auto exitTimeCol = columnFor(map, "EXIT_DATETIME");

  std::vector<const Trade*> rows{&anchor};
  for (const Trade& c : children) rows.push_back(&c);

  FillAggregate a;
  double sumQ = 0, entryWeight = 0, exitWeight = 0;
  // Rows without a readable time take no part in the earliest/latest choice; without any,
  // the anchor supplies the first and last prices and no time is written.
  const Trade* earliestRow = rows.front();
  const Trade* latestRow = rows.front();
  for (const Trade* row : rows) {
    const CellsRef cells = row->data;
    double q = readDoubleFromData(cells, quantityCol, 0);
    // Written as a negation so that NaN is caught too. The substitute 1 also counts in the total:
    // 2 at 10 plus a row without quantity at 16 gives quantity 3 and average 36 / 3 = 12.
    if (!(q > 0)) q = 1;
    sumQ += q;
    entryWeight += readDoubleFromData(cells, entryPriceCol, 0) * q;
    exitWeight += readDoubleFromData(cells, exitPriceCol, 0) * q;
    a.commissions += readDoubleFromData(cells, commissionsCol, 0);
    // Strict comparison: of equal times the row seen first stays, so the anchor wins a tie with
    // its children. The exit choice below works the same way.
    if (auto t = timeOf(cells, entryTimeCol); t && (!a.entryTimeMs || *t < *a.entryTimeMs)) {
      a.entryTimeMs = t;
      earliestRow = row;
    }
    if (auto t = timeOf(cells, exitTimeCol); t && (!a.exitTimeMs || *t > *a.exitTimeMs)) {
      a.exitTimeMs = t;
      latestRow = row;
    }
  }
  a.quantity = sumQ;
  a.avgEntryPrice = sumQ > 0 ? entryWeight / sumQ : 0;
  a.avgExitPrice = sumQ > 0 ? exitWeight / sumQ : 0;
  // Read only now, when the earliest and latest rows are settled; the two may be different trades.
  a.firstEntryPrice = readDoubleFromData(earliestRow->data, entryPriceCol, 0);
  a.lastExitPrice = readDoubleFromData(latestRow->data, exitPriceCol, 0);
  return a;
}

void assertBalanced(const std::vector<TradeFill>& fills, const std::string& label) {
  if (fills.empty()) throw BadStateError("splitTrade: " + label + " group is empty");
  double buy = 0, sell = 0;
  for (const TradeFill& f : fills) {
    const std::string side = upperSide(f);
    if (side == "BUY") buy += f.quantity;
    else if (side == "SELL") sell += f.quantity;
  }
  if (std::fabs(buy - sell) > kBalanceTolerance) {
    throw BadStateError("splitTrade: " + label + " group unbalanced \u2014 " + doubleText(buy) + " BUY vs " +
                        doubleText(sell) + " SELL");
  }
  // Two zero sums pass the balance check, for instance when no fill has a known side, so this case
  // needs its own test.
  if (!(buy > 0)) throw BadStateError("splitTrade: " + label + " group has zero qty");
}

double multiplierOf(CellsRef cells, const ColumnMap& map) {
  return readDoubleFromData(cells, columnFor(map, "MULTIPLIER"), 1);
}

AggregatePnl pnlOf(const FillAggregate& aggregate, bool isLong, double multiplier) {
  const double sign = isLong ? 1.0 : -1.0;
  AggregatePnl p;
  // The sign makes a falling price a gain for a short: entry 50, exit 45, quantity 10, multiplier
  // 2 gives -5 * 10 * 2 * -1 = 100. With commissions of 3 the net is 97.
  p.gross = (aggregate.avgExitPrice - aggregate.avgEntryPrice) * aggregate.quantity * multiplier * sign;
  p.net = p.gross - aggregate.commissions;
  return p;
}

std::optional<double> sumSemantic(const std::vector<CellsRef>& cellMaps,
                                  const std::optional<std::string>& columnId) {
  if (!columnId) return std::nullopt;
  std::optional<double> sum;
  for (const CellsRef& cells : cellMaps) {
    auto it = cells.find(*columnId);
    if (it == cells.end()) continue;
    // The sum comes into being with the first cell that parses, which keeps "nothing to add"
    // distinct from a real total of 0.
    if (auto v = parsedText(*it)) sum = sum.value_or(0) + *v;
  }
  return sum;
}

Json withAggregates(CellsRef cells, const FillAggregate& a, double gross, double net,
                    const ColumnMap& map, double multiplier,
                    const std::vector<std::pair<std::string, double>>& riskSums) {
  // Starts from a full copy, so cells of types not set below carry over unchanged.
  Json out = cells.toJson();
  setType(out, map, "ENTRY_PRICE", numText(a.avgEntryPrice));
  setType(out, map, "EXIT_PRICE", numText(a.avgExitPrice));
  setType(out, map, "FIRST_ENTRY_PRICE", numText(a.firstEntryPrice));
  setType(out, map, "LAST_EXIT_PRICE", numText(a.lastExitPrice));
  setType(out, map, "QUANTITY", numText(a.quantity));
  setType(out, map, "COMMISSIONS", numText(a.commissions));
  setType(out, map, "PNL_GROSS", fixedText(gross, 2));
  setType(out, map, "PNL_NET", fixedText(net, 2));
  // Without a time the copied cell stays as it was.
  if (a.entryTimeMs) setType(out, map, "ENTRY_DATETIME", isoUtcMs(*a.entryTimeMs));
  if (a.exitTimeMs) setType(out, map, "EXIT_DATETIME", isoUtcMs(*a.exitTimeMs));
  if (a.entryTimeMs && a.exitTimeMs) {
    if (auto held = formatHoldingTime(*a.entryTimeMs, *a.exitTimeMs)) {
      setType(out, map, "HOLDING_TIME", *held);
    } else {
      // No holding time can be formed from the new times, so the copied one, which belonged to
      // other times, must go.
      removeType(out, map, "HOLDING_TIME");
    }
  }
  // Must come before the loop, which may write a RISK_RESULT sum back if the caller supplies one.
  removeType(out, map, "RISK_RESULT");
  for (const auto& [type, value] : riskSums) setType(out, map, type, numText(value));
  // Entry value including the multiplier: 103 * 40 * 1 is written as 4120.00, the same text in
  // both columns.
  const std::string positionSize = fixedText(a.avgEntryPrice * a.quantity * multiplier, 2);
  setType(out, map, "ENTRY_POSITION_SIZE", positionSize);
  setType(out, map, "TRADE_VALUE", positionSize);
  return out;
}

}  // namespace vp::db
