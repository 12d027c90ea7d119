#pragma once
// The one run every statement importer goes through: read the sheet, read the file into
// units (round trips or closed-trade rows), make the sheet's template writable, seed or
// complete its columns, then per unit build the row, hold back duplicates and insert the
// rest, and back-fill the derived columns. An importer is a configuration of it: labels,
// its columns, its reader and its per-unit row builder, plus optional hooks.
//
// Synchronous, like the DAOs: the caller runs it off the UI thread. The file is read
// before anything is written. Transactions: the template, column and unit steps go in
// one outer transaction; the units in groups with a savepoint each that a failing unit
// makes replay a savepoint per unit, so a failing unit leaves nothing of itself and the
// others go on. Each new trade gets its derived cells as it is written; the back-fill of
// the rest of the sheet runs in a savepoint of its own. A run that throws, or ends with
// nothing imported and no duplicate candidate, rolls the outer transaction back: the
// sheet, its template, the columns and the outbox stay as they were.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/json.h"
#include "services/import/records/import_records.h"
#include "services/import/toolkit/import_duplicate_lookup.h"

namespace date {
class time_zone;
}

namespace vp::db {
class AppDatabase;
struct TemplateColumn;
}  // namespace vp::db

namespace vp {

// Done, total, label.
using StatementProgress = std::function<void(int done, int total, const std::string& label)>;

// Semantic type -> template column id of the sheet's live columns; of two columns with
// one type the later in sort order wins.
class StatementColumns {
 public:
  StatementColumns() = default;
  explicit StatementColumns(const std::vector<db::TemplateColumn>& liveColumns);

  const std::string* idFor(std::string_view semanticType) const;
  // The last live column whose display name is exactly `displayName`; null when none.
  const std::string* idNamed(std::string_view displayName) const;
  // Writes `text` under the column of that type; nothing for an empty or absent text or
  // a type the template lacks.
  void put(Json& data, std::string_view semanticType, const std::optional<std::string>& text) const;
  void put(Json& data, std::string_view semanticType, std::optional<std::string>&& text) const;
  // The same under the column found by idNamed.
  void putNamed(Json& data, std::string_view displayName, const std::optional<std::string>& text) const;

 private:
  std::map<std::string, std::string, std::less<>> _byType;
  std::map<std::string, std::string, std::less<>> _byName;
};

// What a unit becomes. An empty `data` makes it skipped.
struct StatementTrade {
  Json data = Json::object();
  std::optional<std::string> externalId;
  bool externalIdIsPositional = false;
  // The id is the broker's number of this one trade (a position or ticket): part of the
  // duplicate key (see findImportDuplicate).
  bool externalIdNamesTrade = false;
  // The id is the file's own number of the trade (positional across files): alike trades
  // under other numbers of one file are all kept (see ImportDuplicateFinder::find).
  bool externalIdNumbersTradeInFile = false;
  std::optional<std::string> fingerprint;
  std::string displayLine;
  std::optional<std::vector<ImportedFill>> fills;  // none: the trade is stored alone
};

struct StatementImportConfig {
  std::string parseLabel;                 // first progress report
  std::optional<std::string> readLabel;   // (0, 0, label) right before `read`
  std::vector<ColumnSpec> seedColumns;    // into a template without live columns
  std::vector<ColumnSpec> ensureColumns;  // then each added when its type is missing
  // False: a template seeded by this run gets none of `ensureColumns` (the forex
  // importers add theirs only to a template that already had columns).
  bool ensureAfterSeeding = true;
  // Last, each added when no live column has exactly its display name ("Pips").
  std::vector<ColumnSpec> ensureNamedColumns;
  std::string noUnitsMessage;             // `read` found nothing
  std::string sourceLabel;
  std::string debugTag;                   // "tradovate": lines "[tradovate] trade 3 failed: ..."
  std::string debugUnit = "trade ";
  std::string progressPrefix = "Importing trade ";

  // Reads the content into the importer's units; returns their number. Runs before the
  // column step, outside any transaction.
  std::function<size_t()> read;
  // The unit's row; thrown errors become the unit's ImportError. Asked once per unit, in
  // order, from one thread that may be another than the run's (a large file's rows are
  // built beside the writes of those before them): it may read what `read` left and carry
  // state from one unit to the next, but must not touch the database or the other hooks'
  // state.
  std::function<StatementTrade(size_t index, const StatementColumns& columns)> buildTrade;
  // Key of a duplicate candidate, ImportError row number and context of a unit.
  std::function<std::string(size_t index)> candidateKey;
  std::function<int64_t(size_t index)> errorRow;  // default: index + 1
  std::function<Json(size_t index)> errorContext;

  // Optional hooks.
  std::function<void()> onStart;  // after the first progress report (clears side maps)
  // After the column step (the file read by then), with the live columns (a column
  // found by its name).
  std::function<void(const std::vector<db::TemplateColumn>&)> onColumns;
  // Errors the reader met, reported ahead of the units' (they count as failed).
  std::function<std::vector<ImportError>()> errorsBeforeUnits;
  // A look-up of the importer's own, asked when neither the external id nor the
  // fingerprint found the unit; the candidate keeps the unit's own fingerprint.
  std::function<DuplicateMatch(size_t index)> extraDuplicateLookup;
  // Right before the "Complete" report, with the result so far (the account id).
  std::function<void(ImportResult&)> beforeComplete;
};

class StatementImportRunner {
 public:
  explicit StatementImportRunner(db::AppDatabase& db) : _db(db) {}

  // Throws BadStateError "Sheet not found: <id>", and BadStateError with the
  // configuration's message when the file holds no unit, both before any write; what the
  // reader or a progress report throws comes through with every write rolled back.
  // Everything else ends in the result.
  ImportResult run(const StatementImportConfig& config, const StatementProgress& onProgress,
                   const std::string& sheetId, const std::string& userId);

 private:
  db::AppDatabase& _db;  // not owned
};

// The step between reading a statement's executions and pairing them: an id that
// several executions of the file carry (an order id or reference shared by its fills)
// names no single execution, so those executions are marked positional and their
// trades are matched by fingerprint only.
void markRepeatedExecutionIds(std::vector<Execution>& executions);
// The executions marked so, then paired (pairExecutionsFifo or pairExecutionsByPosition).
std::vector<PairedTrade> pairStatementExecutions(
    std::vector<Execution> executions, std::vector<PairedTrade> (*pairer)(const std::vector<Execution>&));

// "MM/DD HH:MM" of an instant's wall clock in `zone` (the computer's when null).
std::string displayMonthDayTime(int64_t epochMs, const date::time_zone* zone = nullptr);

// The parts that are not empty, joined by " · ".
std::string joinDisplayParts(const std::vector<std::string>& parts);

}  // namespace vp
