#pragma once
// Proposes, for each header of a statement file, the template column or semantic type
// it should feed (trades mode) or the order field it holds (orders mode).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

enum class ImportMode { trades, orders };

struct MappingSuggestion {
  std::string header;  // as given, not trimmed
  std::optional<std::string> semanticType;
  std::optional<std::string> columnId;  // trades mode only
  double score = 0;
  bool operator==(const MappingSuggestion&) const = default;
};

enum class OrderField {
  ticker, side, quantity, price, avgPrice, fillTime, status, commission, fee, fundingFee,
  swap, tax, externalId, putCall, strikePrice, expiryDate, underlyingSymbol
};
// "OrderField.ticker" ...
std::string orderFieldText(OrderField field);

struct OrderFieldSpec {
  OrderField field;
  std::string semanticKey;
  std::string label;
  bool required = false;
  std::string help;
  std::vector<std::string> synonyms;  // lower case, no separators
};
const std::vector<OrderFieldSpec>& orderFieldSpecs();
const OrderFieldSpec* orderFieldSpecBySemantic(std::string_view semanticKey);

// What the scoring reads of a template column (pass the live columns sorted by sort
// order) and of a field-registry row (pass the whole registry in its order).
struct MappingColumn {
  std::string id;
  std::string displayName;
  std::optional<std::string> semanticType;
};
struct RegistryField {
  std::string semanticType;
  std::string displayName;
};

std::vector<MappingSuggestion> suggestMappings(const std::vector<std::string>& headers,
                                               const std::vector<MappingColumn>& templateColumns,
                                               const std::vector<RegistryField>& registryFields,
                                               const std::set<std::string>& excludeSemanticTypes = {},
                                               ImportMode mode = ImportMode::trades);

// 0, 0.7, 0.75, 0.8 or 1; `header` arrives lower-cased and trimmed.
double matchScore(std::string_view header, std::string_view name,
                  std::optional<std::string_view> semanticType);

}  // namespace vp
