#pragma once
// Column definitions of the sheets made for broker accounts. Only the OANDA list lives
// here yet: the importer toolkit seeds an empty template from it.
#include <optional>
#include <string_view>
#include <vector>

namespace vp {

struct BrokerColumnDef {
  std::string_view displayName;
  std::string_view semanticType;
  std::string_view dataType;
  // The sheet keeps the column under the broker's control (cells filled by sync).
  bool isBrokerLocked = false;
  std::vector<std::string_view> dropdownOptions;  // empty: the column has no options

  bool operator==(const BrokerColumnDef&) const = default;
};

// The 17 columns of an OANDA sheet, in sheet order.
const std::vector<BrokerColumnDef>& oandaBrokerColumnDefs();

}  // namespace vp
