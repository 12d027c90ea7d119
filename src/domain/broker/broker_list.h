#pragma once
// Column definitions of the sheets made for broker accounts and importers: the OANDA list
// and the unified multi-asset list of the stock, options and multi-asset importers. The
// importer toolkit turns them into the columns it seeds.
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

// The 25 unified columns, in sheet order.
const std::vector<BrokerColumnDef>& unifiedBrokerColumnDefs();

}  // namespace vp
