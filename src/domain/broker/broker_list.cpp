/*
 * Supplies two fixed column lists as shared tables, each built on its first call and then returned
 * by reference. A row gives the shown name, semantic type, data type, broker lock and dropdown
 * options, in that order. Row order is sheet order, so moving a row moves the column. The lists
 * are written out separately although 16 of the 17 OANDA rows stand unchanged in the unified list,
 * so a change to a shared column has to be made in both.
 */
#include "domain/broker/broker_list.h"

namespace vp {

// Spread is the one column here that the unified list does not have. Holding Time has data type
// "text", yet its semantic type HOLDING_TIME gives it the duration filter editor.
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

// Adds nine columns to the 16 shared ones, among them asset class, the option fields and the
// funding and total fees. The option text "Options" has to keep its exact spelling to match the
// test in symbolMultiplier, which gives 100 for it.
const std::vector<BrokerColumnDef>& unifiedBrokerColumnDefs() {
  static const std::vector<BrokerColumnDef> defs = {
      {"Entry Date, Time", "ENTRY_DATETIME", "datetime", true, {}},
      {"Ticker", "TICKER", "autocomplete", true, {}},
      {"Asset Class", "ASSET_CLASS", "dropdown", true,
       {"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}},
      {"Direction", "DIRECTION", "dropdown", true, {"Long", "Short"}},
      {"Entry Price", "ENTRY_PRICE", "number", true, {}},
      {"First Entry Price", "FIRST_ENTRY_PRICE", "number", true, {}},
      {"Exit Date, Time", "EXIT_DATETIME", "datetime", true, {}},
      {"Exit Price", "EXIT_PRICE", "number", true, {}},
      {"Holding Time", "HOLDING_TIME", "text", true, {}},
      {"Quantity", "QUANTITY", "number", true, {}},
      {"Entry Position Size", "ENTRY_POSITION_SIZE", "number", true, {}},
      {"Total Trade Value", "TRADE_VALUE", "number", true, {}},
      {"Strike Price", "STRIKE_PRICE", "number", true, {}},
      {"Expiry", "EXPIRY_DATE", "date", true, {}},
      {"Put/Call", "PUT_CALL", "dropdown", true, {"Put", "Call"}},
      {"Multiplier", "MULTIPLIER", "number", true, {}},
      {"PnL Gross", "PNL_GROSS", "number", true, {}},
      {"PnL Net", "PNL_NET", "number", true, {}},
      {"Risk $", "RISK_DOLLARS", "number", false, {}},
      {"Planned Risk $", "PLANNED_RISK_DOLLARS", "number", false, {}},
      {"R Net", "NET_RISK_RESULT", "number", true, {}},
      {"Commissions", "COMMISSIONS", "number", true, {}},
      {"Swap", "SWAP", "number", true, {}},
      {"Funding Fee", "FUNDING_FEE", "number", true, {}},
      {"Total Fee", "TOTAL_FEE", "number", true, {}},
  };
  return defs;
}

}  // namespace vp
