/*
 * Starts broker file imports, whichever handle the caller has on the broker. A caller that knows
 * the broker calls its named entry; one that holds only a connection's key asks
 * brokerFileImportHandlerFor and has to test the returned handler before calling it; one that
 * holds a BrokerImportMember passes it to runBrokerFileImport. Nothing is returned, so done is the
 * one signal that an import has ended, and follow-up work belongs in it and not after the call. A
 * test puts its importer factory into the container that it passes as ref.
 */
#pragma once
// The broker file imports: one routine runs a picked statement file of any member of the
// broker table into a sheet (progress, read, check, options, run off the UI thread,
// duplicates, result), and one named entry per broker calls it. Each entry never throws:
// every failure ends in the "Import Error" dialog, or in silence when the window has gone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/import/handlers/broker_import_members.h"
#include "state/container/provider_container.h"

class QWidget;

namespace vp {

namespace state {
// The factory the imports make their importers with; tests override it with fakes.
extern const Provider<std::shared_ptr<BrokerImporterFactory>> brokerImporterFactoryProvider;
}  // namespace state

// Runs once the import has ended: after the error dialog opened, after the result dialog
// closed, or at once when a stop leaves nothing to show.
using BrokerImportDone = std::function<void()>;
using BrokerFileImportHandler =
    std::function<void(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                       const std::string& sheetId, BrokerImportDone done)>;

// `context` is the widget that started the import; its window carries the dialogs.
// `ref` outlives the import.
void runBrokerFileImport(const BrokerImportMember& member, QWidget* context, state::ProviderContainer& ref,
                         const std::string& file, const std::string& sheetId, BrokerImportDone done = {});

// The handler of a connection's broker key ("tradovate", "topstepx", "mt4", ...); empty
// for a key without one.
BrokerFileImportHandler brokerFileImportHandlerFor(std::string_view key);

// The TradingView import's second stage, on a text already read.
void runTradingViewImport(QWidget* context, std::string content, state::ProviderContainer& ref,
                          const std::string& sheetId, std::optional<std::string> timezoneId,
                          BrokerImportDone done = {});

// The parameters match BrokerFileImportHandler, so this function and the entries below can be
// stored in one. A default argument is not part of a function's type: a direct call may leave done
// out, but a call through the alias passes all five arguments, with {} for no callback. An empty
// done must be tested before it is invoked, since calling an empty std::function throws
// std::bad_function_call.
void runSilexxImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done = {});
// file and sheetId arrive as references, here and in the other entries. Work that goes on after
// the call has returned needs copies of its own, because a caller may pass a temporary that dies
// at the end of the statement.
void runSierraChartImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
void runSterlingTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                            const std::string& sheetId, BrokerImportDone done = {});
// The options panel for OANDA offers a timezone and no commission plan. Its hint says that a
// recognised row tag such as CDT or UTC can supply the zone by default, so a change to how this
// import reads times has to keep that text true.
void runOandaImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                   const std::string& sheetId, BrokerImportDone done = {});
void runTc2000ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done = {});
void runTastytradeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done = {});
void runThinkorSwimImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
void runTdDirectImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                      const std::string& sheetId, BrokerImportDone done = {});
void runTradeZeroImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done = {});
void runRithmicImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done = {});
// By the panel's hint, Lightspeed's rows carry no zone tag, so the hour of a trade rests on the
// timezone picked there or on the display timezone.
void runLightspeedImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done = {});
void runMoomooImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done = {});
void runQuestradeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done = {});
void runEtradePowerImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
// This entry starts from a path, while runTradingViewImport starts from text already read. That
// function puts content before ref and adds timezoneId, so it does not fit
// BrokerFileImportHandler; this one does.
void runTradingViewImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
void runWebullImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done = {});
void runCapitalComImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done = {});
void runQuantowerImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done = {});
void runMotiveWaveImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done = {});
void runTickblazeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done = {});
void runTefsEvolutionImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                           const std::string& sheetId, BrokerImportDone done = {});
void runIbkrFlexImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                      const std::string& sheetId, BrokerImportDone done = {});
void runFtmoImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                  const std::string& sheetId, BrokerImportDone done = {});
void runMatchTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
void runCqgImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done = {});
void runAtasImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                  const std::string& sheetId, BrokerImportDone done = {});
// Tradovate's options hold a commission plan besides the timezone. The panel tells the user that
// the plan counts only for a file without a Commissions column.
void runTradovateImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done = {});
// NinjaTrader has the same pair of options as Tradovate, but under a provider of its own, so a
// choice made for one leaves the other alone.
void runNinjaTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done = {});
void runCtraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done = {});
// topStepImportResultCopy names rows and not trades in the total line: a total of 12 reads "Total
// rows: 12".
void runTopStepImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done = {});
void runMt5ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done = {});
// MT4 has no copy function beside the MT5 one, so its total line keeps the default prefix of
// BrokerImportResultCopy, "Total trades: ".
void runMt4ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done = {});

}  // namespace vp
