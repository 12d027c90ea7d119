/*
 * Maps a broker type to the handler and import preset that load its file into the sheet on screen.
 * A table holds the type key, short label and handler; the preset is looked up separately, and
 * both must be found before a dialog opens. The picked path then goes from the dialog to the
 * handler together with the sheet id. Callers that hold only a widget reach the state container
 * through a property set on an ancestor, so bindBrokerImportContainer has to run before the
 * overload without a container can open anything.
 */
#include "presentation/screens/trades/widgets/current_sheet_broker_import.h"

#include <QVariant>
#include <QWidget>

#include <array>
#include <string_view>

#include "domain/utils/log.h"
#include "presentation/screens/connections/widgets/broker_file_import_dialog.h"
#include "presentation/screens/import/broker_file_import_handlers.h"
#include "services/import/presets/import_preset_definitions.h"

namespace vp {

namespace {

using Handler = void (*)(QWidget*, state::ProviderContainer&, const std::string&, const std::string&,
                         BrokerImportDone);

// One table row. The views point at string literals and the handler is a plain function pointer,
// so a row owns nothing and can be copied freely.
struct Shortcut {
  std::string_view key;
  std::string_view label;
  Handler handler;
};

// MetaTrader 4 has a handler but no shortcut: its sheets are filled from the connections
// screen only.
const std::array<Shortcut, 31> kShortcuts{{
    {"ib_flex", "IBKR", &runIbkrFlexImportFromPickedFile},
    {"mt5", "MT5", &runMt5ImportFromPickedFile},
    {"oanda", "OANDA", &runOandaImportFromPickedFile},
    {"ninjatrader", "NinjaTrader", &runNinjaTraderImportFromPickedFile},
    {"tradovate", "Tradovate", &runTradovateImportFromPickedFile},
    {"atas", "ATAS", &runAtasImportFromPickedFile},
    {"cqg", "CQG", &runCqgImportFromPickedFile},
    {"match_trader", "Match-Trader", &runMatchTraderImportFromPickedFile},
    {"ftmo", "FTMO", &runFtmoImportFromPickedFile},
    {"tefs_evolution", "TEFS Evolution", &runTefsEvolutionImportFromPickedFile},
    {"tickblaze", "Tickblaze", &runTickblazeImportFromPickedFile},
    {"motivewave", "MotiveWave", &runMotiveWaveImportFromPickedFile},
    {"quantower", "Quantower", &runQuantowerImportFromPickedFile},
    {"capital_com", "Capital.com", &runCapitalComImportFromPickedFile},
    {"webull", "Webull", &runWebullImportFromPickedFile},
    {"tradingview", "TradingView", &runTradingViewImportFromPickedFile},
    {"etrade_power", "E*TRADE", &runEtradePowerImportFromPickedFile},
    {"questrade", "Questrade", &runQuestradeImportFromPickedFile},
    {"moomoo", "Moomoo", &runMoomooImportFromPickedFile},
    {"lightspeed", "Lightspeed", &runLightspeedImportFromPickedFile},
    {"rithmic", "Rithmic", &runRithmicImportFromPickedFile},
    {"tradezero", "TradeZero", &runTradeZeroImportFromPickedFile},
    {"td_direct", "TD Direct", &runTdDirectImportFromPickedFile},
    {"thinkorswim", "thinkorswim", &runThinkorSwimImportFromPickedFile},
    {"tastytrade", "tastytrade", &runTastytradeImportFromPickedFile},
    {"tc2000", "TC2000", &runTc2000ImportFromPickedFile},
    {"sterling_trader", "Sterling Trader", &runSterlingTraderImportFromPickedFile},
    {"sierra_chart", "Sierra Chart", &runSierraChartImportFromPickedFile},
    {"silexx", "Silexx", &runSilexxImportFromPickedFile},
    {"topstep", "TopStep", &runTopStepImportFromPickedFile},
    {"ctrader", "cTrader", &runCtraderImportFromPickedFile},
}};

// Exact, case-sensitive search: "MT5" does not match the key "mt5". The returned pointer leads
// into the static table, so it stays valid and must not be deleted.
const Shortcut* shortcutFor(const std::optional<std::string>& type) {
  if (!type || type->empty()) return nullptr;
  for (const auto& s : kShortcuts)
    if (s.key == *type) return &s;
  return nullptr;
}

// Type and preset keys agree except for one: "ib_flex" becomes "ibkr_flex", while "mt5" stays
// "mt5".
std::string presetKeyForBrokerType(const std::string& type) { return type == "ib_flex" ? "ibkr_flex" : type; }

// getImportPreset returns a reference, which cannot say "not found". The preset therefore counts
// only if it carries the key that was asked for; otherwise the result is null.
const ImportPresetInfo* presetFor(const std::string& type) {
  const std::string key = presetKeyForBrokerType(type);
  const ImportPresetInfo& preset = getImportPreset(key);
  return preset.key == key ? &preset : nullptr;
}

// Shared by the writer (bindBrokerImportContainer) and the reader (the parent walk); both also
// have to agree on void* as the stored type.
constexpr const char* kContainerProperty = "vpBrokerImportContainer";

}  // namespace

std::optional<std::string> brokerImportShortcutLabel(const std::optional<std::string>& brokerType) {
  const Shortcut* s = shortcutFor(brokerType);
  if (!s) return std::nullopt;
  return std::string(s->label);
}

bool brokerHasFileImportShortcut(const std::optional<std::string>& brokerType) {
  // The order matters: shortcutFor rejects a missing type first, so the dereference on the right
  // is reached only with a value.
  return shortcutFor(brokerType) && presetFor(*brokerType);
}

void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, state::ProviderContainer& ref,
                                    std::function<void()> done) {
  const Shortcut* shortcut = shortcutFor(brokerType);
  const ImportPresetInfo* preset = presetFor(brokerType);
  if (!shortcut || !preset) {
    // A caller waiting for the end of the import still gets its callback, here before this
    // function returns.
    if (done) done();
    return;
  }
  const Handler handler = shortcut->handler;
  // The callback can run after this function has returned, so it captures the handler pointer and
  // the sheet id by value and no reference to the arguments.
  showBrokerFileImportDialog(
      std::nullopt, QString::fromStdString(label), context,
      [handler, sheetId](QWidget* dialogContext, state::ProviderContainer& r, const std::string& path) {
        // The handler gets an empty completion callback because `done` belongs to the dialog;
        // passing it here too would run it twice.
        handler(dialogContext, r, path, sheetId, {});
      },
      *preset, ref, std::move(done));
}

void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, std::function<void()> done) {
  state::ProviderContainer* ref = nullptr;
  // Starts at `context` itself and climbs, so the nearest bound widget wins. A widget without the
  // property yields an invalid QVariant, which converts to a null pointer and lets the walk go on.
  for (QWidget* w = context; w && !ref; w = w->parentWidget())
    ref = static_cast<state::ProviderContainer*>(w->property(kContainerProperty).value<void*>());
  if (!ref) {
    debugLog("Import", "No container for the broker file import of " + brokerType);
    if (done) done();
    return;
  }
  importBrokerFileToCurrentSheet(label, brokerType, context, sheetId, *ref, std::move(done));
}

void bindBrokerImportContainer(QWidget* root, state::ProviderContainer& ref) {
  // Only the address is stored, so the container must outlive the lookups made under `root`.
  if (root) root->setProperty(kContainerProperty, QVariant::fromValue<void*>(&ref));
}

}  // namespace vp
