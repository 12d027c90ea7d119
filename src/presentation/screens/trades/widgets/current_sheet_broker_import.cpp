#include "presentation/screens/trades/widgets/current_sheet_broker_import.h"

#include <array>
#include <string_view>
#include <utility>

#include "domain/utils/log.h"
#include "services/import/presets/import_preset_definitions.h"

namespace vp {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kLabels{{
    {"ib_flex", "IBKR"},
    {"mt5", "MT5"},
    {"mt4", "MT4"},
    {"oanda", "OANDA"},
    {"ninjatrader", "NinjaTrader"},
    {"tradovate", "Tradovate"},
    {"atas", "ATAS"},
    {"cqg", "CQG"},
    {"match_trader", "Match-Trader"},
    {"ftmo", "FTMO"},
    {"tefs_evolution", "TEFS Evolution"},
    {"tickblaze", "Tickblaze"},
    {"motivewave", "MotiveWave"},
    {"quantower", "Quantower"},
    {"capital_com", "Capital.com"},
    {"webull", "Webull"},
    {"tradingview", "TradingView"},
    {"etrade_power", "E*TRADE"},
    {"questrade", "Questrade"},
    {"moomoo", "Moomoo"},
    {"lightspeed", "Lightspeed"},
    {"rithmic", "Rithmic"},
    {"tradezero", "TradeZero"},
    {"td_direct", "TD Direct"},
    {"thinkorswim", "thinkorswim"},
    {"tastytrade", "tastytrade"},
    {"tc2000", "TC2000"},
    {"sterling_trader", "Sterling Trader"},
    {"sierra_chart", "Sierra Chart"},
    {"silexx", "Silexx"},
    {"topstep", "TopStep"},
    {"ctrader", "cTrader"},
}};

// Every broker of the label table has a file-import handler except MetaTrader 4, whose
// trades arrive through its expert advisor.
bool hasFileImportHandler(std::string_view type) {
  if (type == "mt4") return false;
  for (const auto& [key, label] : kLabels)
    if (key == type) return true;
  return false;
}

}  // namespace

std::optional<std::string> brokerImportShortcutLabel(const std::optional<std::string>& brokerType) {
  if (!brokerType || brokerType->empty()) return std::nullopt;
  for (const auto& [key, label] : kLabels)
    if (key == *brokerType) return std::string(label);
  return std::nullopt;
}

bool brokerHasFileImportShortcut(const std::optional<std::string>& brokerType) {
  if (!brokerType || brokerType->empty() || !hasFileImportHandler(*brokerType)) return false;
  const std::string presetKey = *brokerType == "ib_flex" ? std::string("ibkr_flex") : *brokerType;
  return getImportPreset(presetKey).key == presetKey;
}

void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, std::function<void()> done) {
  (void)context;
  // The broker file-import dialogs are not part of this build yet: nothing opens.
  if (brokerHasFileImportShortcut(brokerType))
    debugLog("Import", "Broker file import for " + label + " (" + brokerType + ") into sheet " + sheetId +
                           " is not available yet");
  if (done) done();
}

}  // namespace vp
