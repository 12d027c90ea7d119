#include "domain/broker/broker_list.h"

namespace vp {

const std::vector<BrokerColumnDef>& oandaBrokerColumnDefs() {
  // Risk columns are the trader's own numbers, so the broker does not lock them.
  static const std::vector<BrokerColumnDef> defs = {
      {"Entry Date, Time", "ENTRY_DATETIME", "datetime", true, {}},
      {"Ticker", "TICKER", "autocomplete", true, {}},
      {"Direction", "DIRECTION", "dropdown", true, {"Long", "Short"}},
      {"Entry Price", "ENTRY_PRICE", "number", true, {}},
      {"First Entry Price", "FIRST_ENTRY_PRICE", "number", true, {}},
      {"Exit Date, Time", "EXIT_DATETIME", "datetime", true, {}},
      {"Exit Price", "EXIT_PRICE", "number", true, {}},
      {"Holding Time", "HOLDING_TIME", "text", true, {}},
      {"Quantity", "QUANTITY", "number", true, {}},
      {"PnL Gross", "PNL_GROSS", "number", true, {}},
      {"PnL Net", "PNL_NET", "number", true, {}},
      {"Risk $", "RISK_DOLLARS", "number", false, {}},
      {"Planned Risk $", "PLANNED_RISK_DOLLARS", "number", false, {}},
      {"R Net", "NET_RISK_RESULT", "number", true, {}},
      {"Commissions", "COMMISSIONS", "number", true, {}},
      {"Swap", "SWAP", "number", true, {}},
      {"Spread", "SPREAD", "number", true, {}},
  };
  return defs;
}

}  // namespace vp
