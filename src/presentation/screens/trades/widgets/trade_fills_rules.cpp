/*
 * Decides what the fills dialog may do and what it displays: whether a trade can be split, which
 * fills go to which side, and the quantities, prices, PnL and texts shown. All of it is free
 * functions that work on their arguments and keep no state, so the results can be recomputed after
 * any selection change. Split checks run from splitGroups to isBalanced, while the price and PnL
 * figures rest on per-side sums of quantity and notional. Trade cells are looked up through the
 * column's semantic type, and a missing or unreadable cell leads to a fallback value rather than
 * an error.
 */
#include "presentation/screens/trades/widgets/trade_fills_rules.h"

#include <algorithm>
#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/compute/cell_value_fallback.h"
#include "domain/utils/date_time_formatter.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/platform/qt_text.h"
#include "domain/utils/trade_cells.h"

namespace vp::fills {

namespace {

// Quantities are sums of doubles, so equality is tested with slack: buys of 0.1 and 0.2 against a
// sell of 0.3 differ by a tiny rounding error and still balance.
constexpr double kBalanceTolerance = 0.0001;

std::string upperSide(const db::TradeFill& f) { return toUpperUtf8(f.side); }

// With several columns of one type, the first in list order wins. The pointer refers into
// `columns`, so it must not outlive that vector or a change to it.
const db::TemplateColumn* firstOfType(const std::vector<db::TemplateColumn>& columns, const char* type) {
  for (const auto& c : columns)
    if (c.semanticType && *c.semanticType == type) return &c;
  return nullptr;
}

// A number as it is; text with "," read as "."; anything else none.
std::optional<double> numberOf(CellsRef cells, const std::string& columnId) {
  if (!cells.is_object()) return std::nullopt;
  auto it = cells.find(columnId);
  if (it == cells.end() || it->is_null()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  // A decimal comma becomes a point before parsing, so "12,5" reads as 12.5.
  std::replace(text.begin(), text.end(), ',', '.');
  auto value = parseDouble(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

ColumnRefs refsOf(const std::vector<db::TemplateColumn>& columns) {
  ColumnRefs out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back({c.id, c.semanticType.value_or("")});
  return out;
}

// A missing column, a missing cell and a blank cell all come back as none, so callers need only
// one test.
std::optional<std::string> semanticText(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                        const char* type) {
  const auto* column = firstOfType(columns, type);
  if (!column) return std::nullopt;
  auto text = cellTextAt(trade.data, column->id);
  if (!text) return std::nullopt;
  std::string trimmed = trimUtf8(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

struct SideSums {
  double qty = 0;
  double notional = 0;
};
// `side` must be upper case, because the fill's own side is upper-cased before the comparison.
// Notional divided by quantity is the weighted price: 10 at 100 and 30 at 104 give 4120 / 40 =
// 103.
SideSums sumsOf(const std::vector<db::TradeFill>& group, const char* side) {
  SideSums s;
  for (const auto& f : group)
    if (upperSide(f) == side) {
      s.qty += f.quantity;
      s.notional += f.price * f.quantity;
    }
  return s;
}

}  // namespace

bool isBuy(const db::TradeFill& f) { return upperSide(f) == "BUY"; }
bool isSell(const db::TradeFill& f) { return upperSide(f) == "SELL"; }

double sideQty(const std::vector<db::TradeFill>& fills, const char* side) { return sumsOf(fills, side).qty; }

bool isBalanced(const std::vector<db::TradeFill>& fills) {
  // Without this, an empty group would pass as 0 against 0, and canConfirm would accept a
  // selection that takes every fill and leaves nothing behind.
  if (fills.empty()) return false;
  return std::abs(sideQty(fills, "BUY") - sideQty(fills, "SELL")) < kBalanceTolerance;
}

// A coarse test on count and sides that ignores quantities; canConfirm is the one that compares
// them for a given selection.
bool canSplit(const std::vector<db::TradeFill>& fills) {
  if (fills.size() < 3) return false;
  const bool anyBuy = std::any_of(fills.begin(), fills.end(), isBuy);
  const bool anySell = std::any_of(fills.begin(), fills.end(), isSell);
  return anyBuy && anySell;
}

// Both groups keep the order of `fills`. Ids that match no fill are ignored, and a repeated id has
// no further effect.
SplitGroups splitGroups(const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection) {
  const std::set<std::string> chosen(selection.begin(), selection.end());
  SplitGroups g;
  for (const auto& f : fills) (chosen.count(f.id) ? g.extracted : g.kept).push_back(f);
  return g;
}

bool canConfirm(bool busy, const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection) {
  if (busy || selection.empty()) return false;
  const auto g = splitGroups(fills, selection);
  return isBalanced(g.extracted) && isBalanced(g.kept);
}

QString splitStatusText(const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection) {
  if (selection.empty()) return QStringLiteral("Select fills above to extract into a new trade");
  const auto g = splitGroups(fills, selection);
  if (isBalanced(g.extracted) && isBalanced(g.kept))
    return QStringLiteral("%1 of %2 fills selected · balanced").arg(selection.size()).arg(fills.size());
  return QStringLiteral("Selection unbalanced — buy qty must match sell qty on both sides");
}

QString splitButtonLabel(std::size_t selected) {
  return selected > 0 ? QStringLiteral("Split %1 fills out").arg(selected) : QStringLiteral("Split");
}

std::string fmtQty(double value) {
  // Whole values print without a fraction. The 1e15 bound keeps the cast within the range of long
  // long, and the finite test sends NaN and infinity to the other branch.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
    return intText(static_cast<long long>(value));
  return shortestNumText(value);
}
std::string formatQty(double value) { return fmtQty(value); }
std::string formatPrice(double value) { return fixedText(value, 2); }
std::string formatCommission(double value) {
  if (value == 0) return "—";
  return "$" + fixedText(value, 2);
}
// The sign goes before the dollar sign, and cents are dropped from 100 upwards: -12.5 gives
// "-$12.50", 250 gives "$250".
std::string formatPnl(double value) {
  const double magnitude = std::abs(value);
  return std::string(value < 0 ? "-" : "") + "$" + fixedText(magnitude, magnitude >= 100 ? 0 : 2);
}

std::optional<std::string> tickerOf(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns) {
  return semanticText(trade, columns, "TICKER");
}

QString dialogTitle(bool splitMode, const db::Trade& trade, const std::vector<db::TemplateColumn>& columns) {
  if (splitMode) return QStringLiteral("Split trade");
  auto ticker = tickerOf(trade, columns);
  return ticker ? qs(*ticker) : QStringLiteral("Fills");
}

// Tries three sources in order: the number stored in the PNL_NET cell, the value resolved from the
// trade's other cells, then sell notional minus buy notional. The last one applies neither
// commission nor multiplier.
double headerPnl(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                 const std::vector<db::TradeFill>& fills, const PnlContext& context) {
  if (const auto* column = firstOfType(columns, "PNL_NET")) {
    if (auto cell = numberOf(trade.data, column->id)) return *cell;
    const ColumnRefs refs = refsOf(columns);
    auto fallback = resolveCellValueFallback({column->id, "PNL_NET"}, trade.data, refs, context.activeRisk,
                                             context.excludedFeeSems);
    // The fallback may hold something other than a number; that case also drops through to the
    // fills.
    if (fallback)
      if (const double* number = std::get_if<double>(&*fallback)) return *number;
  }
  return sumsOf(fills, "SELL").notional - sumsOf(fills, "BUY").notional;
}

QString metaLine(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                 const std::vector<db::TradeFill>& fills, const DateTimeFormatter& formatter,
                 const PnlContext& context) {
  if (fills.empty()) {
    std::string source = trade.source;
    std::replace(source.begin(), source.end(), '_', ' ');
    return QStringLiteral("Trade · ") + qs(source);
  }
  // Takes the ends of the list as the date range, so `fills` must arrive sorted by fill time.
  const int64_t first = fills.front().fillTime;
  const int64_t last = fills.back().fillTime;
  // The stored instants' own calendar days decide, not the display zone's.
  const auto dayOf = [](int64_t ms) { return isoUtcMs(ms).substr(0, 10); };
  QString dates = qs(formatter.dateNamed(first));
  if (dayOf(first) != dayOf(last)) dates += QStringLiteral(" → ") + qs(formatter.dateNamed(last));
  return QStringLiteral("%1 · %2 fills · PnL %3")
      .arg(dates)
      .arg(fills.size())
      .arg(qs(formatPnl(headerPnl(trade, columns, fills, context))));
}

// The earliest fill across both groups sets the direction, so the two sides of a split are judged
// alike. On equal times the first one met wins, kept before extracted; with no fills the answer is
// long.
bool isLong(const std::vector<db::TradeFill>& kept, const std::vector<db::TradeFill>& extracted) {
  const db::TradeFill* earliest = nullptr;
  for (const auto* group : {&kept, &extracted})
    for (const auto& f : *group)
      if (!earliest || f.fillTime < earliest->fillTime) earliest = &f;
  return !earliest || isBuy(*earliest);
}

double weightedEntry(const std::vector<db::TradeFill>& group, bool isLong) {
  const auto s = sumsOf(group, isLong ? "BUY" : "SELL");
  return s.qty == 0 ? 0 : s.notional / s.qty;
}
// A short trade exits through its buys, so the sides swap against weightedEntry. A group without
// exit fills yields 0 instead of dividing by zero.
double weightedExit(const std::vector<db::TradeFill>& group, bool isLong) {
  const auto s = sumsOf(group, isLong ? "SELL" : "BUY");
  return s.qty == 0 ? 0 : s.notional / s.qty;
}

// Falls back to 1, which is neutral when the result is used as a factor, as with groupPnl's
// multiplier. A stored 0 is returned as 0.
double readSemanticDouble(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                          const char* semanticType) {
  const auto* column = firstOfType(columns, semanticType);
  if (!column) return 1;
  return numberOf(trade.data, column->id).value_or(1);
}

double groupPnl(const std::vector<db::TradeFill>& group, bool isLong, double multiplier) {
  const auto entry = sumsOf(group, isLong ? "BUY" : "SELL");
  const auto exit = sumsOf(group, isLong ? "SELL" : "BUY");
  double commission = 0;
  for (const auto& f : group) commission += f.commission;
  // With one side missing there is no price move to measure, so the result is 0 and commission is
  // left out as well.
  if (entry.qty == 0 || exit.qty == 0) return 0;
  const double move = exit.notional / exit.qty - entry.notional / entry.qty;
  // The sign flips for shorts, which gain when price falls. Long 10 from 100 to 105 with
  // multiplier 1 and commission 2 gives 5 * 10 - 2 = 48.
  return move * entry.qty * multiplier * (isLong ? 1 : -1) - commission;
}

// Parts that are absent are left out along with their separator, as is an entry time that does not
// parse; a dash stands in when none remain.
QString summarizeTrade(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                       const DateTimeFormatter& formatter) {
  QStringList parts;
  if (auto entry = semanticText(trade, columns, "ENTRY_DATETIME"))
    if (auto ms = parseIso8601Ms(*entry, formatter.location()))
      parts << qs(formatter.dateNamed(*ms) + " " + formatter.timeShort(*ms));
  if (auto ticker = semanticText(trade, columns, "TICKER")) parts << qs(*ticker);
  if (auto price = semanticText(trade, columns, "ENTRY_PRICE")) parts << qs(*price);
  return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QString splitSuccessText(double remainingQuantity, double extractedQuantity) {
  return QStringLiteral("Split into 2 trades · qty %1 + %2")
      .arg(qs(fmtQty(remainingQuantity)), qs(fmtQty(extractedQuantity)));
}

QString unmergeSuccessText(std::size_t restored) {
  return QStringLiteral("Unmerged · %1 %2 restored")
      .arg(restored)
      .arg(restored == 1 ? QStringLiteral("trade") : QStringLiteral("trades"));
}

}  // namespace vp::fills
