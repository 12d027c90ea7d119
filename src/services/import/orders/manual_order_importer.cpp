/*
 * Turns rows of an order export into paired trades with profit and loss, using a caller-supplied
 * map from order field to column. Each row is filtered by status, then its symbol, side, quantity,
 * price and fill time are normalised; a row that fails one of these steps is counted as skipped
 * and the import goes on. Surviving rows become executions, which are paired into trades, summed
 * per symbol to find positions left open, and priced with a contract multiplier. Missing required
 * mappings are the exception: they throw before a row is read.
 */
#include "services/import/orders/manual_order_importer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "domain/broker/contract_specs.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/parsing/value_parser.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// The search resumes where the erased text began, so adjacent matches go too. `what` must not be
// empty, since an empty match would be found forever.
void removeAll(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

bool manualOrderStartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Two to four upper-case letters and one or two digits: a continuous-contract symbol.
std::optional<std::string> continuousRoot(std::string_view s) {
  // "ES1" gives "ES"; "6E1" gives none because it does not begin with a letter.
  size_t letters = 0;
  while (letters < s.size() && isAsciiUpper(s[letters])) ++letters;
  if (letters < 2 || letters > 4) return std::nullopt;
  const size_t digits = s.size() - letters;
  if (digits < 1 || digits > 2) return std::nullopt;
  for (size_t i = letters; i < s.size(); ++i)
    if (!isDigit(s[i])) return std::nullopt;
  return std::string(s.substr(0, letters));
}

// Sets `split` only when there are two or more words: "ES 03-25" gives "ES" and true. A single
// word returns the text unchanged and false.
std::string firstWord(const std::string& s, bool& split) {
  size_t start = 0;
  std::vector<std::string> parts;
  while (start < s.size()) {
    while (start < s.size() && isAsciiSpace(s[start])) ++start;
    size_t end = start;
    while (end < s.size() && !isAsciiSpace(s[end])) ++end;
    if (end > start) parts.push_back(s.substr(start, end - start));
    start = end;
  }
  split = parts.size() >= 2;
  return split ? parts.front() : s;
}

const char* const kMissingMappings =
    "ManualOrderImporter requires ticker, side, quantity, price (or avg price), and fillTime "
    "mappings; mapping dialog must enforce this.";

// Reads mapped cells of one row: trimmed text, "" outside the row, nullopt unmapped.
class RowReader {
 public:
  explicit RowReader(const std::map<OrderField, int>& index) {
    for (const auto& [field, column] : index) _index[static_cast<size_t>(field)] = column;
  }
  bool mapped(OrderField field) const { return _index[static_cast<size_t>(field)].has_value(); }
  std::optional<std::string> cell(const std::vector<std::string>& row, OrderField field) const {
    const auto& column = _index[static_cast<size_t>(field)];
    if (!column) return std::nullopt;
    return trimUtf8(raw(row, *column));
  }
  // Untrimmed view into the row, valid only while that row lives. Unlike cell, it gives empty text
  // for an unmapped field too.
  std::string_view rawCell(const std::vector<std::string>& row, OrderField field) const {
    const auto& column = _index[static_cast<size_t>(field)];
    return column ? raw(row, *column) : std::string_view{};
  }

 private:
  static std::string_view raw(const std::vector<std::string>& row, int column) {
    // Rows may be shorter than the header, so a column past the end reads as empty.
    if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
    return row[static_cast<size_t>(column)];
  }
  // Indexed by the enum's numeric value, so the size must grow with OrderField.
  std::optional<int> _index[17];
};

std::optional<double> parseCell(const std::optional<std::string>& cell) {
  return cell ? order_reconstruction::tryParseDouble(*cell) : std::nullopt;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// run lower-cases the status cell and compares the whole text, so entries have to be lower case.
const std::set<std::string>& defaultSkipStatuses() {
  static const std::set<std::string> statuses{
      "cancelled", "canceled", "rejected",     "expired", "pending", "open",    "replaced", "working",
      "partialfill", "partial_fill", "partial", "stopped", "failed",  "new",     "queued"};
  return statuses;
}

// The options are captured by copy, so the returned parser can outlive the argument. Text is first
// turned into ISO 8601 and then into milliseconds; failure in either step gives no time.
FillTimeParser makeFillTimeParser(const DateTimeOptions& options) {
  return [options](std::string_view text) -> std::optional<int64_t> {
    auto iso = parseDateTimeValue(text, options);
    if (!iso) return std::nullopt;
    return parseIso8601Ms(*iso, utcZone());
  };
}

namespace order_reconstruction {

std::string cleanSymbol(std::string_view ticker, OrderAssetClass assetClass) {
  std::string s = trimUtf8(ticker);
  if (s.empty()) return s;
  // Drops an exchange prefix up to the last colon: "CME:ES" becomes "ES".
  if (const size_t colon = s.rfind(':'); colon != std::string::npos) s = trimUtf8(s.substr(colon + 1));
  if (!s.empty() && s.front() == '/') s.erase(0, 1);
  // Stock, forex, crypto and option symbols leave before the futures rules, which could cut off
  // letters or digits that belong to them.
  if (assetClass == OrderAssetClass::stocksForexCrypto || assetClass == OrderAssetClass::options) return s;
  removeAll(s, "!");
  const std::string root = stripFuturesExpiry(s);
  if (root != s) return root;
  // In a mixed file the symbol may be a stock, so the looser guesses below are kept for pure
  // futures files.
  if (assetClass == OrderAssetClass::mixed) return s;
  bool split = false;
  std::string first = firstWord(s, split);
  if (split) return first;
  if (auto letters = continuousRoot(s)) return *letters;
  return s;
}

// Whole codes are tried before prefixes, because short ones such as "B" or "1" would match
// unrelated words as prefixes. The prefixes then catch longer phrases: "Buy to close" gives Buy.
std::optional<std::string> normaliseSide(std::string_view text) {
  const std::string s = toUpperUtf8(trimUtf8(text));
  if (s.empty()) return std::nullopt;
  static const std::set<std::string, std::less<>> buys{
      "BUY", "B", "BOT", "BOUGHT", "LONG", "L", "BID", "BTO", "BUY_TO_OPEN", "BUYTOOPEN", "BTC",
      "BUY_TO_COVER", "BUYTOCOVER", "PURCHASE", "PURCHASED", "1"};
  static const std::set<std::string, std::less<>> sells{
      "SELL", "S", "SLD", "SOLD", "SHORT", "SH", "ASK", "STO", "SELL_TO_OPEN", "SELLTOOPEN", "STC",
      "SELL_TO_CLOSE", "SELLTOCLOSE", "SALE", "2"};
  if (buys.count(s)) return "Buy";
  if (sells.count(s)) return "Sell";
  if (manualOrderStartsWith(s, "SHORT")) return "Sell";
  if (manualOrderStartsWith(s, "LONG")) return "Buy";
  if (manualOrderStartsWith(s, "BUY")) return "Buy";
  if (s.find("COVER") != std::string::npos) return "Buy";
  if (manualOrderStartsWith(s, "SELL")) return "Sell";
  return std::nullopt;
}

std::optional<double> tryParseDouble(std::string_view text) { return readNumericCell(text); }

std::optional<std::string> normalisePutCall(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string s = toUpperUtf8(trimUtf8(*text));
  if (s == "P" || s == "PUT" || s == "PUTS") return "Put";
  if (s == "C" || s == "CALL" || s == "CALLS") return "Call";
  return std::nullopt;
}

// Rounds by way of text with eight decimals, so 0.1 + 0.2 comes back as 0.3. Non-finite values
// pass through unchanged.
double round8(double x) {
  if (!std::isfinite(x)) return x;
  return parseDouble(fixedText(x, 8)).value_or(x);
}

}  // namespace order_reconstruction

// Only a futures import reports a symbol with no known multiplier, even when a default is
// configured. A mixed import uses 1 without reporting it, since the symbol may not be a future.
double ManualOrderImporter::_multiplierFor(const std::string& symbol, ReconstructionResult& result) const {
  switch (_config.assetClass) {
    case OrderAssetClass::stocksForexCrypto:
      return 1.0;
    case OrderAssetClass::options:
      return 100.0;
    case OrderAssetClass::futures:
      if (auto m = symbolMultiplier(symbol, "Futures")) return *m;
      result.unknownMultiplierSymbols.insert(symbol);
      return _config.defaultMultiplier.value_or(1.0);
    case OrderAssetClass::mixed:
      return symbolMultiplier(symbol, "Futures").value_or(1.0);
  }
  return 1.0;
}

ReconstructionResult ManualOrderImporter::run(const std::map<OrderField, int>& columnIndex,
                                              const FillTimeParser& parseFillTime,
                                              const std::vector<std::vector<std::string>>& rows) {
  using namespace order_reconstruction;
  const RowReader reader(columnIndex);
  for (OrderField required : {OrderField::ticker, OrderField::side, OrderField::quantity, OrderField::fillTime})
    if (!reader.mapped(required)) throw std::invalid_argument(kMissingMappings);
  if (!reader.mapped(OrderField::price) && !reader.mapped(OrderField::avgPrice))
    throw std::invalid_argument(kMissingMappings);

  ReconstructionResult result;
  result.totalRows = static_cast<int64_t>(rows.size());
  static constexpr OrderField kFeeFields[] = {OrderField::commission, OrderField::fee, OrderField::fundingFee,
                                              OrderField::swap, OrderField::tax};
  // Tells whether a fee column is mapped, not whether its cells hold amounts.
  for (OrderField f : kFeeFields) result.hasFeeColumns = result.hasFeeColumns || reader.mapped(f);

  std::vector<Execution> executions;
  executions.reserve(rows.size());
  for (const auto& row : rows) {
    // Checked first, so a cancelled order with no price counts as skipped by status, not as
    // invalid.
    if (auto status = reader.cell(row, OrderField::status)) {
      if (_config.skipStatuses.count(toLowerUtf8(*status))) {
        ++result.skippedByStatus;
        continue;
      }
    }

    const std::string ticker = reader.cell(row, OrderField::ticker).value_or("");
    const std::string symbol = ticker.empty() ? ticker : cleanSymbol(ticker, _config.assetClass);
    if (symbol.empty()) {
      ++result.skippedInvalid;
      continue;
    }

    const std::string sideCell = reader.cell(row, OrderField::side).value_or("");
    const std::optional<double> rawQuantity = parseCell(reader.cell(row, OrderField::quantity));
    std::optional<std::string> side = normaliseSide(sideCell);
    // With an empty side cell the sign of the quantity decides: -5 becomes a sell of 5. A side
    // text that is present but unknown is reported instead of guessed over. NaN is excluded
    // because it differs from 0 yet is not above it, and would read as a sell.
    if (!side && sideCell.empty() && rawQuantity && *rawQuantity != 0 && !std::isnan(*rawQuantity))
      side = *rawQuantity > 0 ? "Buy" : "Sell";
    if (!side) {
      if (!sideCell.empty()) result.unknownSides.insert(sideCell);
      ++result.skippedInvalid;
      continue;
    }

    // Non-finite numbers would poison every total they reach: treated as unreadable.
    if (!rawQuantity || !std::isfinite(*rawQuantity) || *rawQuantity == 0) {
      ++result.skippedInvalid;
      continue;
    }
    // Direction now lives in `side`, so only the size is kept.
    const double quantity = std::fabs(*rawQuantity);

    std::optional<double> price;
    // The average price wins; the plain price is used only when the average is unmapped or
    // unreadable.
    if (reader.mapped(OrderField::avgPrice)) price = parseCell(reader.cell(row, OrderField::avgPrice));
    if (!price) price = parseCell(reader.cell(row, OrderField::price));
    if (!price || !std::isfinite(*price) || !(*price > 0)) {
      ++result.skippedInvalid;
      continue;
    }

    // An empty parser function yields no time, so each row reaching this point is then skipped as
    // invalid.
    const std::optional<int64_t> time = parseFillTime ? parseFillTime(reader.rawCell(row, OrderField::fillTime))
                                                      : std::nullopt;
    if (!time) {
      ++result.skippedInvalid;
      continue;
    }

    double commission = 0.0;
    // Fees count as costs whatever their sign: -2.50 and 0.30 add up to 2.80. An unreadable fee
    // adds nothing and does not drop the row.
    for (OrderField f : kFeeFields) {
      const std::optional<double> v = parseCell(reader.cell(row, f));
      if (v && std::isfinite(*v)) commission += std::fabs(*v);
    }

    Execution e;
    e.symbol = symbol;
    e.side = *side;
    e.quantity = quantity;
    e.price = *price;
    e.time = *time;
    e.externalId = nonEmpty(reader.cell(row, OrderField::externalId));
    e.commission = commission;
    executions.push_back(std::move(e));

    // The first row with option details for a symbol supplies them all. Rows without details store
    // nothing, so a later row can still do so.
    if (!result.optionsMetaBySymbol.count(symbol)) {
      OptionsRowMeta meta;
      meta.strikePrice = nonEmpty(reader.cell(row, OrderField::strikePrice));
      meta.expiryDate = nonEmpty(reader.cell(row, OrderField::expiryDate));
      const auto putCallCell = reader.cell(row, OrderField::putCall);
      meta.putCall = normalisePutCall(putCallCell ? std::optional<std::string_view>(*putCallCell) : std::nullopt);
      meta.underlyingSymbol = nonEmpty(reader.cell(row, OrderField::underlyingSymbol));
      if (meta.strikePrice || meta.expiryDate || meta.putCall || meta.underlyingSymbol)
        result.optionsMetaBySymbol.emplace(symbol, std::move(meta));
    }
  }

  const std::vector<PairedTrade> paired = pairExecutionsByPosition(executions);

  // The pointers refer into `executions`, which must not grow or move from here on. The stable
  // sort keeps file order for equal times.
  std::vector<const Execution*> byTime;
  byTime.reserve(executions.size());
  for (const auto& e : executions) byTime.push_back(&e);
  std::stable_sort(byTime.begin(), byTime.end(), [](const Execution* a, const Execution* b) { return a->time < b->time; });
  std::unordered_map<std::string, double> positions;
  // Buys add and sells subtract: buying 3 and selling 1 leaves 2, an open position.
  for (const Execution* e : byTime) positions[e->symbol] += e->side == "Buy" ? e->quantity : -e->quantity;
  // The tolerance absorbs floating-point residue, as when 0.1 + 0.2 - 0.3 does not come out as
  // exactly 0.
  for (const auto& [symbol, position] : positions)
    if (std::fabs(position) > 0.00000001) result.openPositionSymbols.push_back(symbol);
  // An unordered_map has no fixed order, so sorting makes the result repeatable.
  std::sort(result.openPositionSymbols.begin(), result.openPositionSymbols.end());
  result.openPositionCount = static_cast<int64_t>(result.openPositionSymbols.size());

  double totalGross = 0.0;
  double totalNet = 0.0;
  result.trades.reserve(paired.size());
  for (const auto& trade : paired) {
    const double m = _multiplierFor(trade.symbol, result);
    // Entry 100, exit 102, quantity 2 and multiplier 50 give 200 for a long trade and -200 for a
    // short one. A commission of 5 then leaves a net of 195 or -205.
    double gross = (trade.avgExitPrice - trade.avgEntryPrice) * trade.quantity * m;
    if (trade.direction == "Short") gross = -gross;
    const double net = gross - trade.commission;
    // Totals add the unrounded amounts and are rounded once at the end, so rounding errors of
    // single trades do not build up.
    totalGross += gross;
    totalNet += net;
    result.trades.push_back(ReconstructedTrade{trade, m, round8(gross), round8(net)});
  }
  result.totalGrossPnl = round8(totalGross);
  result.totalNetPnl = round8(totalNet);
  return result;
}

}  // namespace vp
