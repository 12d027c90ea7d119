#pragma once
// Which columns belong to which broker and to which asset class.
#include <optional>
#include <string_view>

namespace vp {

// Whether a column of this semantic type belongs on a sheet bound to this broker type.
// Broker-specific types (SWAP for "oanda", FUNDING_FEE for the crypto exchanges, the
// option fields for "ib_flex", ...) are left out of other brokers' sheets; a sheet
// without a broker, a column without a type and every other type always apply.
bool isColumnApplicable(std::optional<std::string_view> semanticType, std::optional<std::string_view> brokerType);

// Whether a cell of this type is used by a row of this asset class (exact text: case
// and spaces count). MULTIPLIER only for "Futures" and "Options", the option fields
// only for "Options", FUNDING_FEE for "Crypto Futures", SWAP and SPREAD for "Forex".
// True without a type, without an asset class or with an empty one.
bool isColumnApplicableForRow(std::optional<std::string_view> semanticType,
                              std::optional<std::string_view> assetClass);

}  // namespace vp
