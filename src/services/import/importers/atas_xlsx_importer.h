#pragma once
// ATAS's statistics workbook: the Executions sheet's fills, paired first in, first out
// into round trips written with their fills; the Journal sheet, when there is one,
// adds each round trip's P&L and profit in ticks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct XlsxCell;
struct XlsxWorkbook;

class AtasXlsxImporter {
 public:
  explicit AtasXlsxImporter(db::AppDatabase& db) : _db(db) {}

  struct JournalEntry {
    std::optional<double> pnl;
    std::optional<double> profitTicks;
    bool operator==(const JournalEntry&) const = default;
  };

  // A workbook with a sheet named "Executions" or "Журнал" (any case). Throws only for
  // a workbook too large to read (XlsxLimitError).
  static bool validate(std::string_view bytes);

  // The workbook is decoded once, before the column step; a workbook that cannot be
  // decoded throws its XlsxError from there, before anything is written.
  ImportResult run(std::string_view bytes, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // Executions in row order; empty without a usable executions sheet (the one named
  // "Executions", else the last sheet).
  static std::vector<Execution> extractExecutions(const XlsxWorkbook& book);
  // Journal key -> entry; a later row of one key replaces the earlier.
  static std::map<std::string, JournalEntry> extractJournal(const XlsxWorkbook& book);

  static std::string cellAsString(const XlsxCell* cell);
  static std::optional<double> cellAsDouble(const XlsxCell* cell);
  // An instant; cells without zone are wall-clock time of the computer's zone.
  static std::optional<int64_t> cellAsDateTime(const XlsxCell* cell);
  // A serial date (days since 1899-12-30, to the millisecond) as the computer's wall
  // clock; none for values no calendar holds.
  static std::optional<int64_t> oaDateToDateTime(double serial);
  // "ESZ4@CME" -> "ES", "MNQH25" -> "MNQ", "6E" stays.
  static std::string cleanAtasSymbol(std::string_view instrument);
  // "<symbol>|<entry µs>|<exit µs>".
  static std::string journalKey(const std::string& symbol, int64_t entryMs, int64_t exitMs);
  static std::string displayLine(const PairedTrade& trade);
  // The eleven columns seeded into a template without live columns.
  static const std::vector<ColumnSpec>& futuresColumnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
