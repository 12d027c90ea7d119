/*
 * Works out gross P&L, fees and net P&L from a trade's cells. computePnlNet starts from the stored
 * gross or from computePnlGross, which scales the price move by tradeMultiplier, and then takes
 * off the fees. Missing inputs travel up as nullopt, and results that are not finite become
 * nullopt too, so callers test one thing only.
 */
#include "domain/compute/pnl_compute.h"

#include <cmath>

#include "domain/broker/contract_specs.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::optional<double> finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool assetClassAllowsContractLookup(CellsRef cells, const ColumnRefs& columns) {
  auto assetClass = readTypeString(cells, columns, "ASSET_CLASS");
  if (!assetClass) return true;
  std::string lower = toLowerUtf8(*assetClass);
  return lower == "futures" || lower == "future" || lower == "options" || lower == "option";
}

double tradeMultiplier(CellsRef cells, const ColumnRefs& columns) {
  auto multiplier = readTypeDouble(cells, columns, "MULTIPLIER");
  // A stored 0 counts as not set, since it would turn every gross P&L into 0.
  if (multiplier && *multiplier != 0) return *multiplier;
  if (!assetClassAllowsContractLookup(cells, columns)) return 1;
  auto ticker = readTypeString(cells, columns, "TICKER").value_or("");
  auto assetClass = readTypeString(cells, columns, "ASSET_CLASS");
  std::optional<std::string_view> assetView;
  // The view points into assetClass, which therefore has to stay alive until the lookup below is
  // done.
  if (assetClass) assetView = *assetClass;
  return symbolMultiplier(ticker, assetView).value_or(1);
}

std::optional<double> computePnlGross(CellsRef cells, const ColumnRefs& columns) {
  auto entry = readTypeDouble(cells, columns, "ENTRY_PRICE");
  auto exit = readTypeDouble(cells, columns, "EXIT_PRICE");
  auto quantity = readTypeDouble(cells, columns, "QUANTITY");
  auto direction = readTypeString(cells, columns, "DIRECTION");
  if (!entry || !exit || !quantity || !direction) return std::nullopt;
  std::string dir = toLowerUtf8(*direction);
  double sign = dir.find("long") != std::string::npos || dir.find("buy") != std::string::npos ? 1 : -1;
  // A short from 100 to 98 with quantity 10 and multiplier 1 gives -2 x 10 x -1 = 20.
  return finite((*exit - *entry) * *quantity * tradeMultiplier(cells, columns) * sign);
}

std::optional<double> computeTotalFee(CellsRef cells, const ColumnRefs& columns) {
  // Stays unset until a fee cell is read, which keeps "no fees known" apart from fees that add up
  // to 0.
  std::optional<double> total;
  for (const char* type : {"FEE", "COMMISSIONS", "SWAP", "FUNDING_FEE"}) {
    if (auto v = readTypeDouble(cells, columns, type)) total = total.value_or(0) + std::fabs(*v);
  }
  if (total) return finite(*total);
  return std::nullopt;
}

std::optional<double> computePnlNet(CellsRef cells, const ColumnRefs& columns,
                                    const std::set<std::string>& excludedFeeTypes) {
  auto gross = readTypeDouble(cells, columns, "PNL_GROSS");
  if (!gross) gross = computePnlGross(cells, columns);
  if (!gross) return std::nullopt;
  // The column's presence picks the way, even when its cell is empty. The excluded types matter
  // only in this branch.
  if (!hasColumnOfType(columns, "TOTAL_FEE")) {
    double fees = 0;
    // Repeats the names in netPnlFeeTypes(), so a change to one list has to be made in the other.
    for (const char* type : {"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"}) {
      if (excludedFeeTypes.count(type)) continue;
      // Fees count by size, whichever sign they are stored with: gross 100 with FEE -3 and SWAP 2
      // gives 95.
      if (auto v = readTypeDouble(cells, columns, type)) fees += std::fabs(*v);
    }
    return finite(*gross - fees);
  }
  auto fee = readTypeDouble(cells, columns, "TOTAL_FEE");
  if (!fee) fee = computeTotalFee(cells, columns);
  // Without a readable fee the gross is returned unchanged, not nullopt.
  if (!fee) return gross;
  return finite(*gross - std::fabs(*fee));
}

}  // namespace vp
