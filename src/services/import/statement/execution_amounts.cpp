/*
 * Spreads the commissions and fees booked under an execution id over the round trips that used
 * that id, and reads money cells. Amounts and quantities are summed per id first; a trade's share
 * is then worked out from those sums, so all executions must be added before a share is asked for.
 */
#include "services/import/statement/execution_amounts.h"

#include "domain/utils/import_format.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp {

double prorate(const AmountsById& amounts, const AmountsById& totalQuantity, const std::optional<std::string>& id,
               double quantity) {
  if (!id || id->empty()) return 0.0;
  const auto total = totalQuantity.find(*id);
  // Written as !(x > 0) so that a NaN total gives 0 too, and the division below never sees a zero.
  if (total == totalQuantity.end() || !(total->second > 0)) return 0.0;
  const auto amount = amounts.find(*id);
  if (amount == amounts.end()) return 0.0;
  // An id with 3.00 booked over a quantity of 3 gives a trade of 2 a share of 3.00 × 2 ÷ 3 = 2.00.
  return amount->second * quantity / total->second;
}

void ExecutionAmounts::add(const std::string& id, double commissionAmount, double feeAmount,
                           double executionQuantity) {
  commission[id] += commissionAmount;
  fee[id] += feeAmount;
  quantity[id] += executionQuantity;
}

double ExecutionAmounts::commissionOf(const PairedTrade& t) const {
  return prorate(commission, quantity, t.entryExternalId, t.quantity) +
         prorate(commission, quantity, t.exitExternalId, t.quantity);
}

void putNonZeroShares(const ExecutionAmounts& amounts, const PairedTrade& t, const StatementColumns& cols,
                      Json& data) {
  // Rounded before the test against 0, so a tiny remainder of the sums does not write a cell.
  const double c = roundStatementAmount(amounts.commissionOf(t)), f = roundStatementAmount(amounts.feeOf(t));
  if (c != 0) cols.put(data, "COMMISSIONS", stringifyNum(c));
  if (f != 0) cols.put(data, "FEE", stringifyNum(f));
}

double ExecutionAmounts::feeOf(const PairedTrade& t) const {
  return prorate(fee, quantity, t.entryExternalId, t.quantity) + prorate(fee, quantity, t.exitExternalId, t.quantity);
}

}  // namespace vp

#include "services/import/statement/statement_csv.h"

namespace vp {

double parseSignedDollar(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '$' && c != ',') s.push_back(c);
  // Trimmed after the removal, so "$ (1,200.50)" becomes "(1200.50)", its parentheses are found at
  // both ends and the result is -1200.5.
  s = trimCell(s);
  bool negate = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = s.substr(1, s.size() - 2);
    negate = true;
  }
  const auto v = parseStatementNumber(s);
  if (!v) return 0.0;
  return negate ? -*v : *v;
}

}  // namespace vp
