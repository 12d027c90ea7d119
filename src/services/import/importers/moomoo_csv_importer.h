#pragma once
// The filled-order history that the Moomoo desktop platform exports: filled rows with up
// to four regulatory fee columns, paired first in, first out, the fees written as Fee.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/reading/csv_reader.h"
#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class StatementHeader;

class MoomooCsvImporter {
 public:
  explicit MoomooCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Side, Symbol, Status, Fill Qty, Fill Price and Fill Time.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled row, ids moomoo:row<N> (the header is row 1), the row's
  // fees as its commission.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // The row's readable cells of the four fee columns summed; 0 when none.
  static double sumFeeColumns(const CsvRowView& row, const StatementHeader& header);
  // "Jan 5, 2024 09:30:15" and an ignored trailing word ("ET"), read as UTC.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
