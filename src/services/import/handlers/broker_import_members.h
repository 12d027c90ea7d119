#pragma once
// The brokers whose statement files the broker file import reads, as one table: how each
// file is read, which importers may take it and how one is chosen, which options it
// needs, the texts the user sees and the label its trades carry. The handler routine in
// the UI layer runs every member from this table; importers are made by a factory so
// that tests can stand in for them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/ninjatrader_rates.h"
#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"
#include "services/import/tradovate_rates.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// Every importer a member may run.
enum class BrokerImporterKind {
  silexx, sierraChart, sterlingTrader, oanda, tc2000, tastytrade, thinkorswim, tdDirect, tradeZero,
  rithmic, lightspeed, moomoo, questrade, etradePower, tradingView, webull, capitalCom, quantower,
  motiveWave, tickblaze, tefsEvolution, ibkrFlex, ftmo, matchTrader, cqg, atas, tradovatePositionHistory,
  tradovateOrders, ninjaTraderOrders, ninjaTraderPositionHistory, ninjaTraderGrid, ctraderCsv, ctraderHtml,
  topStepOrders, topStepTrades, mt5, mt4,
};

// How the picked file reaches the importer.
enum class BrokerFileReading {
  text,          // read and decoded in one step; no text or an empty one: "Could not read file."
  decodedBytes,  // bytes first, then decoded; an empty decoding: "Could not decode file."
  bytes,         // the bytes themselves (workbooks)
};

// Whose options a member reads.
enum class BrokerOptionsSource { none, tradovate, ninjaTrader, oanda, lightspeed, tradingView, webull, wallClock };

// What one importer of a member takes besides content, progress, sheet and user.
struct BrokerImporterChoice {
  BrokerImporterKind kind;
  std::string sourceLabel;  // the label its trades carry; forced duplicates get it too
  bool takesZone = false;
  bool takesPlan = false;
  // Shown once the choice is made (cTrader names the form it found).
  std::optional<std::string> importingText{};
};

struct BrokerImportMember {
  std::string handlerName;  // "runTradovateImportFromPickedFile": its failure lines begin with it
  std::string key;          // the connections screen's broker key
  std::vector<std::string> otherKeys;  // "topstepx"
  std::optional<std::string> validatingText;  // none: the progress keeps "Reading file…"
  BrokerFileReading reading = BrokerFileReading::text;
  // In order: the first whose check holds runs.
  std::vector<BrokerImporterChoice> importers;
  BrokerOptionsSource options = BrokerOptionsSource::none;
  std::string wallClockKey;  // the wall-clock options' key
  // No zone at all is passed when the option is unset or empty (the file's own stamps).
  bool unsetZoneMeansNone = false;
  std::string helpText;
  std::optional<std::string> summaryHelpText;  // a layout refused before the check
  std::string resultTitle;
  std::string totalPrefix = "Total trades: ";
  bool readsBeforeProgress = false;  // the file is read before the progress dialog opens
  bool checksAccount = false;        // the file's account against the sheet's
};

// The 32 members, in a fixed order.
const std::vector<BrokerImportMember>& brokerImportMembers();
// The member of that broker key (its own or one of its other keys); null when none.
const BrokerImportMember* brokerImportMemberForKey(std::string_view key);
// The member whose handler has that name; null when none.
const BrokerImportMember* brokerImportMemberNamed(std::string_view handlerName);

// The name of the broker's web site inside the TradeZero help text.
inline constexpr std::string_view kTradeZeroWebSiteName = "the TradeZero web platform";

// Shown while the picked file is read.
inline constexpr std::string_view kReadingFileText = "Reading file…";
inline constexpr std::string_view kCouldNotReadFile = "Could not read file.";
inline constexpr std::string_view kCouldNotDecodeFile = "Could not decode file.";

// What the broker file import dialog says when a preset has no instructions, with the
// given broker name or "this broker".
std::string brokerFileImportFallbackText(const std::optional<std::string>& brokerName);

// "Importing 3/12…" when total is above 0, else the label.
std::string brokerImportProgressText(int done, int total, const std::string& label);

// ---- importers behind a factory ----

// What a run receives. Only what the chosen importer takes is set.
struct BrokerImporterRun {
  std::string_view content;
  StatementProgress onProgress;
  std::string sheetId;
  std::string userId;
  std::optional<std::string> zone;
  std::optional<TradovatePlan> tradovatePlan;
  std::optional<NinjaTraderPlan> ninjaTraderPlan;
};

class BrokerImporter {
 public:
  virtual ~BrokerImporter() = default;
  virtual bool validate(std::string_view content) = 0;
  virtual ImportResult run(const BrokerImporterRun& run) = 0;
  // TD Direct's summary export, refused before the check.
  virtual bool isSummaryRejectLayout(std::string_view) { return false; }
  // IBKR Flex: the account the file is of.
  virtual std::optional<std::string> extractAccountId(std::string_view) { return std::nullopt; }
};

class BrokerImporterFactory {
 public:
  virtual ~BrokerImporterFactory() = default;
  // One importer per import; `db` outlives it.
  virtual std::unique_ptr<BrokerImporter> make(BrokerImporterKind kind, db::AppDatabase& db) = 0;
};

// Makes the landed importers.
std::shared_ptr<BrokerImporterFactory> statementImporterFactory();

}  // namespace vp
