#pragma once
// Turns a trade's cells into the typed values of its statistics row. Shared by the
// database rebuild (syncTradeStats) and the in-memory path (tradeStatsFromTradeData).
//
// Cells are keyed by template-column id; the columns tell which cell carries which
// semantic type. Readers never throw: a value they cannot read gives nullopt.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// The semantic types the statistics row reads, spelled as the field registry spells them.
enum class StatSemantic : int {
  entryDatetime,
  exitDatetime,
  ticker,
  session,
  direction,
  scenarioResult,
  tradeResult,
  riskResult,
  netRiskResult,
  oneToOne,
  entryQuality,
  maxR,
  maeR,
  style,
  stopType,
  riskDollars,
  stopTicks,
  stopDollars,
  plannedRiskDollars,
  quantity,
  fee,
  totalFee,
  commissions,
  swap,
  fundingFee,
  pnlGross,
  pnlNet,
  rDollars,
  setup,
  followedPlan,
  emotionBefore,
  mistakeTags,
  conditions,
  plannedRr,
  higherTfBias,
  asset,
  count_
};

// "ENTRY_DATETIME" -> entryDatetime; nullopt for a type the row does not read.
std::optional<StatSemantic> statSemanticFromName(std::string_view registryName);

// A column a statistic reads, its type told once: a template's columns are matched against
// every trade's cells of a bulk pass.
struct SemanticColumn {
  std::string id;
  StatSemantic type;
};
using SemanticColumns = std::vector<SemanticColumn>;
// The columns of `columns` whose type the row reads, in their order.
SemanticColumns semanticColumnsOf(const ColumnRefs& columns);

// Semantic type -> the cell recorded for it. Pointers into the cell map (not owned):
// the map must outlive this. A recorded null cell and a missing type both read as none.
class SemanticCells {
 public:
  // Visits the columns in order; a column whose id is a key of the cells records that
  // cell (null included), replacing what an earlier column of the same type recorded.
  // Cells that are not a JSON object give an empty map.
  SemanticCells(CellsRef cells, const ColumnRefs& columns);
  // The same map from columns whose types are already told.
  SemanticCells(CellsRef cells, const SemanticColumns& columns);
  // The same from each column's cell, already found: cellOf[i] the cell of columns[i], or
  // nullptr when the trade has none (cellOf has a place for every column).
  SemanticCells(const std::vector<const Json*>& cellOf, const SemanticColumns& columns);

  // nullptr when nothing was recorded for the type.
  const Json* get(StatSemantic type) const { return _cells[static_cast<size_t>(type)]; }

 private:
  std::array<const Json*, static_cast<size_t>(StatSemantic::count_)> _cells{};
};

// Reads column descriptions of the form {"id": ..., "semantic_type": ...}; a description
// whose id or semantic type is missing, null or not text is skipped.
ColumnRefs statsColumnsFromDescriptions(const Json& descriptions);

namespace trade_stats_cells {

// Cell readers; a null or absent cell (nullptr) gives nullopt.
//
// Text: the text exactly as stored. No writer of the system stores another kind in a text
// cell, but one that does must not break the row: a list or map is read as its compact
// JSON text (the form a multi-select cell is stored in), a number or flag as its display
// text ("3", "2.5", "true").
std::optional<std::string> readText(const Json* cell);
// Number: reals and integers as themselves; text as a decimal number, then with every ","
// read as "."; nothing else.
std::optional<double> parseDouble(const Json* cell);
// Whole number: integers, reals truncated toward zero, text as a signed decimal integer.
std::optional<int64_t> parseInt(const Json* cell);
// Flag: bools, integers (non-zero = true), text (true only for "true" in any letter
// case, untrimmed; any other text is false). Reals, lists and maps give nullopt.
std::optional<bool> parseBool(const Json* cell);
// Date-time: non-empty text read as ISO-8601 (local wall clock when it names no zone);
// epoch milliseconds. Out-of-range components (30 February, 25:00) give nullopt.
std::optional<int64_t> parseDateTime(const Json* cell);
// The ISO-8601 reading of parseDateTime on plain text.
std::optional<int64_t> parseIsoDateTimeMs(std::string_view text);

// Normalisers: text form, trimmed, nullopt when blank; then matched lower-cased
// against the vocabulary; an unmatched text passes through trimmed, case kept.
std::optional<std::string> normalizeTradeResult(const Json* cell);
std::optional<std::string> normalizeScenarioResult(const Json* cell);
std::optional<std::string> normalizeDirection(const Json* cell);

// None when every element is none; else the sum of the present ones, in order.
std::optional<double> sumNullable(std::initializer_list<std::optional<double>> values);

// RISK_DOLLARS above 0, else STOP_TICKS above 0 times the futures tick value of the
// symbol, else STOP_DOLLARS above 0, else none.
std::optional<double> resolveRiskDollars(const SemanticCells& cells,
                                         const std::optional<std::string>& symbol);

// Local midnight of the calendar day the instant has in UTC.
int64_t entryDayMs(int64_t entryInstantMs);

}  // namespace trade_stats_cells

// The typed values of one statistics row, before the sheet's columns are added.
// Instants are epoch milliseconds.
struct TradeStatsValues {
  std::optional<int64_t> entryDate;  // local midnight of the entry's UTC day
  std::optional<int64_t> entryTime;  // the entry instant (also the row's entry_at)
  std::optional<std::string> ticker;
  std::optional<std::string> session;
  std::optional<std::string> direction;
  std::optional<std::string> scenarioResult;
  std::optional<std::string> tradeResult;
  std::optional<double> rValue;
  std::optional<double> rValueNet;
  std::optional<bool> oneToOne;
  std::optional<int64_t> entryQuality;
  std::optional<double> maxR;
  std::optional<double> maeR;
  std::optional<std::string> style;
  std::optional<std::string> stopType;
  std::optional<double> riskDollars;
  std::optional<double> plannedRiskDollars;
  std::optional<int64_t> quantity;
  std::optional<double> fee;
  std::optional<double> totalFee;
  std::optional<double> pnlGross;
  std::optional<double> pnlNet;
  std::optional<double> rDollars;
  std::optional<std::string> setup;
  std::optional<bool> followedPlan;
  std::optional<std::string> emotionBefore;
  std::optional<std::string> mistakeTags;
  std::optional<std::string> conditions;
  std::optional<double> plannedRr;
  std::optional<std::string> higherTfBias;
  std::optional<int64_t> exitTime;
  std::optional<std::string> asset;
  bool operator==(const TradeStatsValues&) const = default;
};

enum class RiskRule {
  resolved,  // the database rebuild: above-0 rule with the stop-ticks and stop-dollars fall-backs
  plain,     // the in-memory path: RISK_DOLLARS read as a number, nothing else
};

// Every value of the row from the cells; `asset` is the ASSET cell's text only.
TradeStatsValues readTradeStatsValues(const SemanticCells& cells, RiskRule riskRule);

// What the currency fall-back knows of the sheet's broker connection.
struct ConnectionCurrencyInfo {
  std::string brokerType;
  std::optional<std::string> importSettings;
};

// The ASSET cell's text, else a currency the broker connection implies, else the sheet's
// default currency. `readConnection` is called only when the cell gives nothing; it
// returns nullopt when the sheet has no connection or the row is missing.
std::optional<std::string> resolveCurrency(
    const std::optional<std::string>& assetCell, const std::optional<std::string>& instrumentType,
    const std::optional<std::string>& defaultCurrency,
    const std::function<std::optional<ConnectionCurrencyInfo>()>& readConnection);

// True when at least one value that counts is present (texts must also be non-empty).
// Planned risk, total fee and setup do not count.
bool hasAnyStatistic(const TradeStatsValues& values);

}  // namespace vp
