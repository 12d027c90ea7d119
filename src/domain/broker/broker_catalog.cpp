/*
 * Holds the built-in broker table and the lookup that turns a broker type back into its catalogue
 * entry. The table is built once and then shared by reference, while the lookup works on whatever
 * list the caller passes. The lookup and the broker type follow the same rule, adapter key before
 * id, so a type taken from an entry can be looked up again. Built-in entries have no adapter key,
 * so they are found by id.
 */
#include "domain/broker/broker_catalog.h"

namespace vp {

// The result points into the caller's vector, so it must not outlive that vector or a change that
// moves its elements.
const BrokerCatalogEntry* brokerCatalogEntryForAdapterKey(const std::vector<BrokerCatalogEntry>& entries,
                                                          const std::string& key) {
  // Adapter keys get a full pass of their own, so a later entry with adapter key "x" wins over an
  // earlier one whose id is "x".
  for (const auto& e : entries)
    if (e.adapterKey && *e.adapterKey == key) return &e;
  for (const auto& e : entries)
    if (e.id == key) return &e;
  return nullptr;
}

// Only an unset adapter key falls back to the id; one that is set but empty is returned as it is.
std::string brokerTypeOf(const BrokerCatalogEntry& entry) { return entry.adapterKey.value_or(entry.id); }

// The list is filled on the first call and lives until the program ends, so callers may keep
// pointers to its entries.
const std::vector<BrokerCatalogEntry>& builtInBrokerCatalog() {
  // (broker type, name, preset key). IBKR's broker type differs from its preset's key.
  static const std::vector<BrokerCatalogEntry> entries = [] {
    const struct {
      const char* id;
      const char* name;
      const char* preset;
    } rows[] = {
        {"mt4", "MetaTrader 4", "mt4"},
        {"mt5", "MetaTrader 5", "mt5"},
        {"topstep", "TopStep", "topstep"},
        {"topstepx", "TopStepX", "topstepx"},
        {"ib_flex", "IBKR", "ibkr_flex"},
        {"tradovate", "Tradovate", "tradovate"},
        {"ninjatrader", "NinjaTrader", "ninjatrader"},
        {"rithmic", "Rithmic", "rithmic"},
        {"sierra_chart", "Sierra Chart", "sierra_chart"},
        {"atas", "ATAS", "atas"},
        {"cqg", "CQG", "cqg"},
        {"quantower", "Quantower", "quantower"},
        {"motivewave", "MotiveWave", "motivewave"},
        {"tickblaze", "Tickblaze", "tickblaze"},
        {"alpha_ticks", "Alpha Futures", "alpha_ticks"},
        {"silexx", "Silexx", "silexx"},
        {"thinkorswim", "thinkorswim", "thinkorswim"},
        {"sterling_trader", "Sterling Trader Pro", "sterling_trader"},
        {"tc2000", "TC2000", "tc2000"},
        {"tastytrade", "tastytrade", "tastytrade"},
        {"td_direct", "TD Direct Investments", "td_direct"},
        {"tradezero", "TradeZero", "tradezero"},
        {"lightspeed", "Lightspeed", "lightspeed"},
        {"moomoo", "Moomoo", "moomoo"},
        {"questrade", "Questrade", "questrade"},
        {"etrade_power", "Power E*TRADE", "etrade_power"},
        {"tradingview", "TradingView", "tradingview"},
        {"webull", "Webull", "webull"},
        {"tefs_evolution", "TEFS Evolution", "tefs_evolution"},
        {"tradestation", "TradeStation", "tradestation"},
        {"das_trader", "DAS Trader Pro", "das_trader"},
        {"coinbase", "Coinbase", "coinbase"},
        {"oanda", "OANDA", "oanda"},
        {"capital_com", "Capital.com", "capital_com"},
        {"ftmo", "FTMO", "ftmo"},
        {"match_trader", "Match-Trader", "match_trader"},
        {"ctrader", "cTrader", "ctrader"},
    };
    std::vector<BrokerCatalogEntry> out;
    // The values follow the field order of BrokerCatalogEntry: the two empty ones are logo and
    // adapter key, and the preset comes last.
    for (const auto& r : rows) out.push_back({r.id, r.name, std::nullopt, std::nullopt, std::string(r.preset)});
    return out;
  }();
  return entries;
}

}  // namespace vp
