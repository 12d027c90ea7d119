#pragma once
// CQG Desktop's Orders Filled report (XLSX): each filled order is an execution, the
// executions of a symbol are cut into position cycles, and each cycle is one trade with
// its gross and net P&L priced by the contract multiplier. The report's times carry no
// zone, so the caller names one. Trades are stored without fills.
#include <cstdint>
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
struct XlsxSheet;
struct XlsxWorkbook;

class CqgDesktopXlsxImporter {
 public:
  explicit CqgDesktopXlsxImporter(db::AppDatabase& db) : _db(db) {}

  struct SymbolTriple {
    std::string displaySymbol;
    std::string assetClass;  // "Futures" or "Options"
    std::string root;
    bool operator==(const SymbolTriple&) const = default;
  };

  // Some sheet has a header row (see findHeaderRowIndex). Throws only for a workbook too
  // large to read (XlsxLimitError).
  static bool validate(std::string_view bytes);

  // `timeZoneId`: an IANA name, "auto" or empty (the computer's zone). A workbook that
  // cannot be decoded throws its XlsxError before anything is written.
  ImportResult run(std::string_view bytes, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timeZoneId, const std::string& userId);

  // EPZ24 -> (EPZ24, Futures, ES); ENQH25C18000 -> (ENQH25C18000, Options, NQ).
  static SymbolTriple cleanCqgSymbol(std::string_view symbol);
  // The first of the sheet's first ten rows with at least six of the report's eight
  // column names; -1 when there is none.
  static int findHeaderRowIndex(const XlsxSheet& sheet);
  // The bytes already repaired and decoded.
  static std::vector<Execution> extractExecutions(const XlsxWorkbook& book, const std::string& timeZoneId);
  // "M/D/YY[YY]" and "H:MM:SS AM|PM" or "H:MM:SS", wall clock of the zone.
  static std::optional<int64_t> parseDateTime(std::string_view date, std::string_view time,
                                              const std::string& timeZoneId);
  static std::string cellAsString(const XlsxCell* cell);
  static std::optional<double> cellAsDouble(const XlsxCell* cell);
  static std::string displayLine(const PairedTrade& trade, const std::string& displaySymbol);
  // The eleven columns seeded into a template without live columns.
  static const std::vector<ColumnSpec>& columnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
