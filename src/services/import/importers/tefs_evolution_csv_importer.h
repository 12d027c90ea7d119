#pragma once
// The Orders History of the TEFS Evolution terminal (semicolons, European numbers,
// day-first times): executed orders paired first in, first out, each round trip with its
// share of the execution fees and the gross and net P&L computed here.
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

class TefsEvolutionCsvImporter {
 public:
  explicit TefsEvolutionCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Date/Time, Symbol, Side, Quantity, Price, Net P/L and Execution fee.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, ids tefs:row<N> (the header is row 1), the row's
  // execution fee as its commission.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "DD/MM/YYYY HH:MM:SS" read as UTC.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  // The standard line and the net P&L, two decimals and signed ("· +3.00").
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
