/*
 * Derives what a mapped row leaves out or implies: its P&L and fee cells, its duplicate
 * fingerprints, a one-line summary, and the required fields still without a mapping. Cells are
 * found in two ways: the P&L code goes from semantic type to column id through the index, while
 * the fingerprint and summary code walks the mappings themselves. fillComputedPnl changes the
 * cells in place and rowFingerprints reads gross P&L from them, so the strict fingerprint can
 * depend on which of the two runs first. No state is kept between calls.
 */
#include "services/import/mapped/mapped_row_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "domain/broker/contract_specs.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"

namespace vp {
namespace {

// Null means either that the index has no column of this type or that the row has no cell for it;
// an empty cell still gives a pointer. The pointer leads into `cells` and holds while that entry
// exists.
const std::string* cellOf(const SemanticColumnIndex& index, const MappedRowCells& cells, const char* type) {
  auto col = index.find(type);
  if (col == index.end()) return nullptr;
  auto cell = cells.find(col->second);
  return cell == cells.end() ? nullptr : &cell->second;
}

// A missing cell, unreadable text and an infinite or NaN value all come back as nullopt, so
// callers treat them alike as "the row lacks this number".
std::optional<double> numberOf(const SemanticColumnIndex& index, const MappedRowCells& cells, const char* type) {
  const std::string* text = cellOf(index, cells, type);
  if (!text) return std::nullopt;
  auto value = readNumericCell(*text);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A missing cell becomes an empty string, which matches none of the words the callers compare with
// and so falls to their default.
std::string trimmedLower(const std::string* text) { return text ? toLowerUtf8(trimUtf8(*text)) : std::string(); }

// Without a ticker, or for a symbol the contract specs do not know, the multiplier is 1 and P&L
// comes out as plain price difference times quantity.
double futuresMultiplier(const SemanticColumnIndex& index, const MappedRowCells& cells) {
  const std::string* ticker = cellOf(index, cells, "TICKER");
  if (!ticker) return 1;
  return symbolMultiplier(trimUtf8(*ticker), std::string_view("Futures")).value_or(1);
}

double multiplierFor(OrderAssetClass assetClass, const SemanticColumnIndex& index, const MappedRowCells& cells) {
  switch (assetClass) {
    case OrderAssetClass::stocksForexCrypto: return 1;
    case OrderAssetClass::futures: return futuresMultiplier(index, cells);
    case OrderAssetClass::options: return 100;
    case OrderAssetClass::mixed: {
      // In a mixed file the row's own multiplier wins over its asset class. Zero or a negative
      // number is passed over, since it would wipe out the P&L or turn its sign.
      if (auto m = numberOf(index, cells, "MULTIPLIER"); m && *m > 0) return *m;
      const std::string kind = trimmedLower(cellOf(index, cells, "ASSET_CLASS"));
      if (kind == "options" || kind == "option") return 100;
      if (kind == "futures" || kind == "future") return futuresMultiplier(index, cells);
      return 1;
    }
  }
  return 1;
}

// Does nothing when the index has no column of the type, so callers may write a result without
// checking for a column first.
void writeNumber(const SemanticColumnIndex& index, MappedRowCells& cells, const char* type, double value) {
  auto col = index.find(type);
  if (col != index.end()) cells[col->second] = stringifyNum(value).value_or("");
}

// Decimal places of a number as its shortest text writes it; kMappedNoRounding for an
// exponent form. Sums and products of such numbers have no more places than their
// terms' (sums: the largest; products: the total), so rounding to those places takes
// off only the binary noise (410.2 - 405.1 is 5.099999999999966).
constexpr int kMappedNoRounding = 1000;
// A result that would need more places than this stays as computed. kMappedNoRounding lies above
// it, so one input in exponent form switches rounding off for the whole sum or product.
constexpr int kMappedMostPlaces = 10;

int mappedPlacesOf(double value) {
  const std::string text = stringifyNum(value).value_or("");
  if (text.find_first_of("eE") != std::string::npos) return kMappedNoRounding;
  const size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Scaling a very large value can overflow to infinity; the unrounded value is returned then, so
// rounding cannot make a finite amount infinite.
double mappedRoundedTo(double value, int places) {
  if (places > kMappedMostPlaces || !std::isfinite(value)) return value;
  const double scale = std::pow(10.0, places);
  const double rounded = std::round(value * scale) / scale;
  return std::isfinite(rounded) ? rounded : value;
}

}  // namespace

void fillComputedPnl(OrderAssetClass assetClass, const SemanticColumnIndex& index, MappedRowCells& cells) {
  // A readable net P&L ends the work at once: gross and total fee are then not filled in either,
  // even when they are missing.
  if (numberOf(index, cells, "PNL_NET")) return;
  std::optional<double> gross = numberOf(index, cells, "PNL_GROSS");
  int grossPlaces = gross ? mappedPlacesOf(*gross) : 0;
  double fees = 0;
  int feePlaces = 0;
  for (const char* type : {"COMMISSIONS", "FEE", "FUNDING_FEE", "SWAP", "TAX"})
    if (auto v = numberOf(index, cells, type)) {
      // Files write costs with either sign, so the sign is dropped: commissions of -1.25 and a fee
      // of 0.5 add up to 1.75, with two places.
      fees += std::fabs(*v);
      feePlaces = std::max(feePlaces, mappedPlacesOf(*v));
    }
  // Written as the amounts the statistics read: to the places the inputs hold.
  fees = mappedRoundedTo(fees, feePlaces);
  if (!gross) {
    auto entry = numberOf(index, cells, "ENTRY_PRICE");
    auto exit = numberOf(index, cells, "EXIT_PRICE");
    auto quantity = numberOf(index, cells, "QUANTITY");
    if (!entry || !exit || !quantity) return;
    const std::string direction = trimmedLower(cellOf(index, cells, "DIRECTION"));
    const double sign = direction == "short" || direction == "sell" || direction == "s" ? -1 : 1;
    const double multiplier = multiplierFor(assetClass, index, cells);
    // The product has at most the places of the price difference plus those of its factors. Entry
    // 405.1, exit 410.2, quantity 2 and multiplier 1 give 1 + 0 + 0 = 1 place, so the gross is
    // written as 10.2.
    grossPlaces = std::max(mappedPlacesOf(*entry), mappedPlacesOf(*exit)) + mappedPlacesOf(*quantity) + mappedPlacesOf(multiplier);
    gross = mappedRoundedTo((*exit - *entry) * *quantity * multiplier * sign, grossPlaces);
    writeNumber(index, cells, "PNL_GROSS", *gross);
  }
  // Net is written when some fee was read. With gross 10.2 and fees 1.75 it is rounded to max(1,
  // 2) places, giving 8.45. Without fees the row keeps just its gross, which the summary line
  // falls back to.
  if (fees > 0) {
    writeNumber(index, cells, "PNL_NET", mappedRoundedTo(*gross - fees, std::max(grossPlaces, feePlaces)));
    // A total fee the row already holds is kept; the sum fills the cell when it is missing or
    // unreadable.
    if (!numberOf(index, cells, "TOTAL_FEE")) writeNumber(index, cells, "TOTAL_FEE", fees);
  }
}

MappedRowFingerprints rowFingerprints(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells) {
  std::optional<int64_t> entryTime, exitTime;
  std::optional<std::string> ticker, direction;
  std::optional<double> quantity, entryPrice, exitPrice, gross;
  // Assignment overwrites, so a later time cell that cannot be read also clears the time an
  // earlier mapping had set.
  for (const auto& m : mappings) {
    if (!m.targetColumnId || !m.targetSemanticType) continue;
    auto cell = cells.find(*m.targetColumnId);
    if (cell == cells.end()) continue;
    const std::string& type = *m.targetSemanticType;
    const std::string& text = cell->second;
    if (type == "ENTRY_DATETIME") entryTime = parseIso8601Ms(text, utcZone());
    else if (type == "EXIT_DATETIME") exitTime = parseIso8601Ms(text, utcZone());
    else if (type == "TICKER") ticker = text;
    else if (type == "DIRECTION") direction = text;
    else if (type == "QUANTITY") quantity = parseDouble(text);
    else if (type == "ENTRY_PRICE") entryPrice = parseDouble(text);
    else if (type == "EXIT_PRICE") exitPrice = parseDouble(text);
    else if (type == "PNL_GROSS") gross = parseDouble(text);
  }
  // Prices, quantity, exit time and gross may be missing and are handed on as empty optionals. The
  // two fingerprints come together or not at all.
  if (!ticker || !direction || !entryTime) return {};
  return {FingerprintService::computeStrict(*ticker, *direction, *entryTime, entryPrice, exitTime, exitPrice, gross,
                                            quantity),
          FingerprintService::compute(*direction, entryPrice, quantity, *ticker, *entryTime)};
}

// The first mapping with a non-empty cell decides, unlike rowFingerprints, where the last one
// does. If that cell cannot be read the result is nullopt and later mappings are not tried.
std::optional<int64_t> candidateEntryTime(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells) {
  for (const auto& m : mappings) {
    if (m.targetSemanticType != "ENTRY_DATETIME" || !m.targetColumnId) continue;
    auto cell = cells.find(*m.targetColumnId);
    if (cell != cells.end() && !cell->second.empty()) return parseIso8601Ms(cell->second, utcZone());
  }
  return std::nullopt;
}

std::string candidateDisplayLine(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells) {
  // Picks the cell by the same first-non-empty rule as candidateEntryTime, which keeps the two in
  // agreement on the entry time.
  auto textOf = [&](const char* type) -> std::string {
    for (const auto& m : mappings) {
      if (m.targetSemanticType != type || !m.targetColumnId) continue;
      auto cell = cells.find(*m.targetColumnId);
      if (cell != cells.end() && !cell->second.empty()) return cell->second;
    }
    return {};
  };
  std::vector<std::string> parts;
  if (const std::string entry = textOf("ENTRY_DATETIME"); !entry.empty()) {
    // The text is read as UTC and shown in local time. An entry that cannot be parsed is left out
    // of the line rather than shown raw.
    if (auto ms = parseIso8601Ms(entry, utcZone())) {
      const auto f = fieldsAt(*ms, localZone());
      char buf[32];
      std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", f.month, f.day, f.hour, f.minute);
      parts.emplace_back(buf);
    }
  }
  parts.push_back(textOf("TICKER"));
  parts.push_back(textOf("DIRECTION"));
  parts.push_back(textOf("QUANTITY"));
  const std::string entryPrice = textOf("ENTRY_PRICE"), exitPrice = textOf("EXIT_PRICE");
  // One known price is enough: the arrow stays, and the empty side shows which of the two is
  // missing.
  if (!entryPrice.empty() || !exitPrice.empty()) parts.push_back(entryPrice + "\u2192" + exitPrice);
  const std::string net = textOf("PNL_NET");
  parts.push_back(net.empty() ? textOf("PNL_GROSS") : net);
  std::string line;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!line.empty()) line += " \u00b7 ";
    line += p;
  }
  return line;
}

std::vector<std::string> findUnmappedRequiredFields(const std::vector<ColumnMapping>& mappings,
                                                    const std::vector<db::TemplateColumn>& templateColumns,
                                                    ImportMode mode) {
  std::set<std::string> covered;
  for (const auto& m : mappings) {
    // A mapping's own semantic type counts even without a column id, as for a column still to be
    // created. The template column's type is looked up just for mappings that carry none.
    if (m.targetSemanticType) {
      covered.insert(*m.targetSemanticType);
    } else if (m.targetColumnId) {
      for (const auto& c : templateColumns)
        if (c.id == *m.targetColumnId && c.semanticType) covered.insert(*c.semanticType);
    }
  }
  const std::vector<std::string> required =
      mode == ImportMode::orders
          ? std::vector<std::string>{"TICKER", "ORDER_SIDE", "QUANTITY", "ORDER_PRICE", "FILL_TIME", "EXTERNAL_ID"}
          : std::vector<std::string>{"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER", "DIRECTION"};
  std::vector<std::string> missing;
  for (const auto& type : required)
    if (!covered.count(type)) missing.push_back(type);
  // An average price can stand in for the fill price, so mapping AVG_PRICE alone satisfies the
  // price requirement.
  if (mode == ImportMode::orders && covered.count("AVG_PRICE"))
    missing.erase(std::remove(missing.begin(), missing.end(), "ORDER_PRICE"), missing.end());
  return missing;
}

}  // namespace vp
