/*
 * Answers both applicability questions from two fixed tables that pair a semantic type with the
 * values allowed to use it. The public functions let missing arguments through and hand the rest
 * to allowedBy with the table that fits. A type without a row in a table is unrestricted there, so
 * a new type applies everywhere until it gets a row.
 */
#include "domain/compute/column_visibility_rules.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vp {

namespace {

using Rules = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;

const Rules& brokerRules() {
  static const Rules kRules{
      {"SWAP", {"oanda"}},
      {"SPREAD", {"oanda"}},
      {"FUNDING_FEE", {"binance", "binance_coinm", "coinbase"}},
      {"ASSET_CLASS", {"ib_flex", "binance", "binance_coinm", "coinbase", "alpaca"}},
      {"STRIKE_PRICE", {"ib_flex"}},
      {"EXPIRY_DATE", {"ib_flex"}},
      {"PUT_CALL", {"ib_flex"}},
      {"MULTIPLIER", {"ib_flex", "binance", "binance_coinm"}},
      {"ENTRY_POSITION_SIZE", {"ib_flex"}},
      {"TRADE_VALUE", {"ib_flex"}},
  };
  return kRules;
}

const Rules& assetClassRules() {
  static const Rules kRules{
      {"MULTIPLIER", {"Futures", "Options"}},
      {"STRIKE_PRICE", {"Options"}},
      {"EXPIRY_DATE", {"Options"}},
      {"PUT_CALL", {"Options"}},
      {"UNDERLYING_SYMBOL", {"Options"}},
      {"FUNDING_FEE", {"Crypto Futures"}},
      {"SWAP", {"Forex"}},
      {"SPREAD", {"Forex"}},
  };
  return kRules;
}

// The first row of a type decides, so further values belong in that row, not in a second one. SWAP
// with "ib_flex" finds its row, which lists only "oanda", and gives false; TICKER has no row and
// gives true.
bool allowedBy(const Rules& rules, std::string_view type, std::string_view value) {
  for (const auto& [ruleType, allowed] : rules)
    if (ruleType == type) return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
  return true;
}

}  // namespace

bool isColumnApplicable(std::optional<std::string_view> semanticType, std::optional<std::string_view> brokerType) {
  if (!semanticType || !brokerType) return true;
  return allowedBy(brokerRules(), *semanticType, *brokerType);
}

bool isColumnApplicableForRow(std::optional<std::string_view> semanticType,
                              std::optional<std::string_view> assetClass) {
  if (!semanticType || !assetClass || assetClass->empty()) return true;
  return allowedBy(assetClassRules(), *semanticType, *assetClass);
}

}  // namespace vp
