#pragma once
// Commissions and fees that a statement books per execution id (an order, a reference
// number or a row) beside the executions, and each round trip's share of them. One set
// lives for one run: a later import never sees an earlier file's amounts.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "domain/utils/json.h"
#include "services/import/records/import_records.h"

namespace vp {

using AmountsById = std::unordered_map<std::string, double>;

// The part of an id's amount that a trade of `quantity` takes: amount × quantity ÷ the
// id's total quantity. 0 for a missing or empty id and for a total that is absent or not
// above 0. Unrounded, so the shares of all trades of one id add up to its amount.
double prorate(const AmountsById& amounts, const AmountsById& totalQuantity, const std::optional<std::string>& id,
               double quantity);

struct ExecutionAmounts {
  AmountsById commission;
  AmountsById fee;
  AmountsById quantity;  // the id's executions' quantities summed

  // Adds one execution's amounts under its id.
  void add(const std::string& id, double commissionAmount, double feeAmount, double executionQuantity);

  // The trade's shares of its entry's and its exit's amounts.
  double commissionOf(const PairedTrade& trade) const;
  double feeOf(const PairedTrade& trade) const;
};

class StatementColumns;
// COMMISSIONS then FEE of the trade's shares to 10 decimals, each only when that is not 0.
void putNonZeroShares(const ExecutionAmounts& amounts, const PairedTrade& trade, const StatementColumns& columns,
                      Json& data);

}  // namespace vp

namespace vp {

// A money cell: "$" and "," removed, "(0.65)" negative, the written sign kept; 0 for an
// empty or unreadable text (a lone "-" included).
double parseSignedDollar(std::string_view text);

}  // namespace vp
