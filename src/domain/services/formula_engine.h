#pragma once
// Column formulas: small JSON objects that compute a text from a trade's values.
//   {"type": "time_diff", "inputs": {"start": K, "end": K}, "unit": "minutes"}
//   {"type": "ratio", "numerator": E, "denominator": E, "direction_field": K?}
//   {"type": "difference", "fields": [K, K], "direction_aware": true?}
//   {"type": "percentage", "value": K, "base": K}
// K is a key of the value map (exact, else ignoring case); E is a number, a key, or
// [E, "+"|"-"|"*"|"/", E], nested at most 32 lists deep. Members of the wrong type,
// missing values and division by zero give no result.
#include <optional>
#include <string>
#include <string_view>

#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

class FormulaEngine {
 public:
  constexpr FormulaEngine() = default;

  // The formula's text for these values (a trade's cells), or nullopt. `direction` is
  // the trade's direction text; "short" (any case) flips ratios and direction-aware
  // differences.
  std::optional<std::string> compute(std::optional<std::string_view> direction, const Json& formula,
                                     CellsRef values) const;

  static constexpr int kMaxExpressionDepth = 32;
};

// The column's own formula when it is a non-empty object; else the built-in formula of
// HOLDING_TIME (entry to exit in minutes) or PRICE_MOVE (direction-aware exit - entry);
// else nullopt.
std::optional<Json> getFormulaForSemanticType(std::optional<std::string_view> semanticType, const Json& formula);

// The direction text formulas use for a trade's cells: the first cell under a key that
// contains "direction" (any case), or whose text is "long" or "short" (any case).
std::optional<std::string> formulaDirectionOf(CellsRef values);

}  // namespace vp
