#pragma once
// Helpers every importer shares: preparing the sheet's template before trades are written
// and reading numbers written with a decimal comma. Cell texts of numbers and holding
// times come from domain/utils/import_format.h (stringifyNum, formatHoldingTime).
//
// Every column these functions write is queued for cloud sync in the same transaction.
// Inside a caller's transaction they leave waking the pusher to the caller, after its
// commit, so that it never reads rows that may still roll back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/import_format.h"
#include "services/import/records/import_records.h"

namespace vp {
struct BrokerColumnDef;
}

namespace vp::db {
class AppDatabase;
}

namespace vp {

// Adds a column of `semanticType` at the end of the template unless a live column of
// that type is there already (whatever its name). A soft-deleted column of the type is
// revived at the end instead of added (the template allows one column per type), and
// queued as an "update". Database errors reach the caller; nothing is half-written.
void ensureColumn(db::AppDatabase& db, const std::string& displayName,
                  const std::string& semanticType, const std::string& templateId,
                  const std::string& userId, const std::string& dataType = "number",
                  const std::optional<std::vector<std::string>>& options = std::nullopt,
                  int64_t width = 100);

// Adds a column without semantic type at the end of the template unless a live column
// has exactly that display name (case-sensitive), whatever its type.
void ensureNamedColumn(db::AppDatabase& db, const std::string& displayName, const std::string& templateId,
                       const std::string& userId, const std::string& dataType = "number", int64_t width = 100);

// Seeds a template that has no live columns: one visible, not required column for each
// ColumnSpec, with sort orders 0, 1, 2 ... in one transaction. A soft-deleted column of
// the same semantic type is revived with the ColumnSpec's values.
void seedColumns(db::AppDatabase& db, const std::vector<ColumnSpec>& specs,
                 const std::string& templateId, const std::string& userId);

// seedColumns, but only into a template that has no live column, tested inside the
// seed's transaction: a column added meanwhile, or an interrupted seed, never leaves a
// partly seeded template. True when the columns were written.
bool seedEmptyTemplate(db::AppDatabase& db, const std::vector<ColumnSpec>& specs,
                       const std::string& templateId, const std::string& userId);

// Runs `body` in one transaction and commits what it wrote when it returns true; when
// it returns false everything it wrote is rolled back, as when it throws (rethrown).
// True when committed. A journal closed (or about to close) by the time `body` returns
// commits nothing: ImportFailedError.
bool commitIf(db::AppDatabase& db, const std::function<bool()>& body);

// The column specs of the OANDA broker sheet (width 100 each), in order.
std::vector<ColumnSpec> brokerDefColumnSpecs();
// The specs of any broker column list (width 100 each; the lock flag is not carried).
std::vector<ColumnSpec> brokerDefColumnSpecs(const std::vector<BrokerColumnDef>& defs);
// seedColumns with brokerDefColumnSpecs().
void seedFromBrokerDefs(db::AppDatabase& db, const std::string& templateId,
                        const std::string& userId);

// "1.234,56 EUR" -> 1234.56, "-12,50" -> -12.5, "1,234" -> 1234, "12,5" -> 12.5,
// "1,234.56" -> 1234.56; nullopt for empty, unreadable or non-finite text.
std::optional<double> parseNumericEuropean(std::string_view text);

}  // namespace vp
