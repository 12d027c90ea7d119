#pragma once
// The records every import road ends in: what a run reports, the executions an importer
// reads, the round trips the pairer makes of them and the columns a template is seeded
// with. Plain values made whole and then only read; never stored as such.
//
// Times are instants in epoch milliseconds (UTC).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// One failed unit of an import.
struct ImportError {
  // Mapped import: the data row's position plus 2 (its line with the header on line 1);
  // broker importers: the 1-based position of the trade; 0 for the run as a whole.
  int64_t rowNumber = 0;
  std::string message;
  // What identifies the unit: header -> cell for the mapped import; "symbol" and "qty"
  // for broker importers.
  Json context = Json::object();
  bool operator==(const ImportError&) const = default;
};

// One fill of a round trip, in the shape it is stored as a trade fill.
struct ImportedFill {
  std::optional<std::string> externalId;
  int64_t time = 0;
  std::string side;  // as the importer gave it; "Buy" or "Sell" for synthetic fills
  double price = 0.0;
  double quantity = 0.0;    // the part of the execution in this round trip; positive
  double commission = 0.0;  // that part's share of the execution's commission
  bool operator==(const ImportedFill&) const = default;
};

// A trade held back because it matched one of the sheet. It carries its fills, so that
// loading it anyway stores its executions too.
struct ImportDuplicateCandidate {
  std::string key;  // unique within one result: "row_5", "tv_0", ...
  std::string displayLine;
  Json data = Json::object();  // template column id -> cell value
  std::optional<std::string> externalId;
  std::optional<std::string> fingerprint;
  std::optional<std::string> mergedAnchorId;  // set: never inserted
  std::vector<ImportedFill> fills;
  // The trade's entry, epoch ms, when the display line begins with its "MM/DD HH:MM" in
  // the computer's zone: the list shows that part in the display zone.
  std::optional<int64_t> entryTimeMs;
  bool operator==(const ImportDuplicateCandidate&) const = default;
};

// The outcome of one import run. Each unit ends in exactly one of imported, failed,
// skipped or duplicates; failed == errors.size(), duplicates == duplicateCandidates.size().
struct ImportResult {
  int64_t total = 0;
  int64_t imported = 0;
  int64_t failed = 0;
  int64_t skipped = 0;
  int64_t duplicates = 0;
  std::vector<ImportError> errors;  // in the order they happened
  std::chrono::microseconds duration{0};
  std::vector<ImportDuplicateCandidate> duplicateCandidates;  // in input order
  std::optional<std::string> accountId;
  bool operator==(const ImportResult&) const = default;
};

// One execution of a statement, as an importer hands it to the pairer.
struct Execution {
  std::string symbol;  // grouped by exact text
  std::string side;    // "Buy" or "Sell" in any case; the strategies read others differently
  double quantity = 0.0;  // positive; 0 or less is ignored
  double price = 0.0;
  int64_t time = 0;
  // The broker's order or fill id, or a row key ("tv:row12") when the file has none.
  std::optional<std::string> externalId;
  double commission = 0.0;  // all fees of the execution together, not per unit
  std::optional<std::string> openClose;  // "Open", "Close" or none; carried, never read
  // The id is made from the row's position or a per-file counter: a later file's row 12
  // is another execution, so a match on it alone proves nothing.
  bool positionalId = false;
  bool operator==(const Execution&) const = default;
};

// One round trip.
struct PairedTrade {
  std::string symbol;
  std::string direction;  // "Long" or "Short"
  double quantity = 0.0;
  int64_t entryTime = 0;
  int64_t exitTime = 0;
  double avgEntryPrice = 0.0;
  double avgExitPrice = 0.0;
  double firstEntryPrice = 0.0;
  double lastExitPrice = 0.0;
  double commission = 0.0;
  std::optional<std::string> entryExternalId;
  std::optional<std::string> exitExternalId;
  // Entry fills in order, then exit fills in order; never empty.
  std::vector<ImportedFill> fills;
  // entryExternalId or exitExternalId is positional (see Execution::positionalId), so
  // an external id built from them is no evidence of a duplicate by itself.
  bool positionalIds = false;
  bool operator==(const PairedTrade&) const = default;
};

struct InsertedTradeWithFills {
  std::string tradeId;
  bool operator==(const InsertedTradeWithFills&) const = default;
};

// One column to seed into an empty template.
struct ColumnSpec {
  std::string displayName;
  std::string dataType;  // "number", "text", "datetime", "dropdown", "autocomplete", ...
  std::optional<std::string> semanticType;
  std::optional<std::vector<std::string>> options;
  int64_t width = 100;
  bool operator==(const ColumnSpec&) const = default;
};

}  // namespace vp
