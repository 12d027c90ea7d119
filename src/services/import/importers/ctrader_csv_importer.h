#pragma once
// The statement cTrader Web downloads as CSV: sections headed by banner rows, of which
// the first Deals section holds one closed trade per row. Each time column carries its
// own UTC offset in its header. Columns, rows and display line are the HTML
// statement's (CtraderHtmlImporter).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/importers/ctrader_html_importer.h"

namespace vp {

using CtraderCsvTrade = CtraderTrade;

class CtraderCsvImporter {
 public:
  explicit CtraderCsvImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the cTrader statement. Make sure the Deals section is populated \u2014 open cTrader "
      "Web \u2192 History \u2192 Save as HTML, then click Save in the new tab so the file downloads as a CSV.";

  // At least 80 UTF-16 units; on raw lines, the first non-blank one is "deals" (trailing
  // commas aside, any case) and the next begins "deal id," and names "order id" and
  // "opening direction".
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The deals in file order. `warnings` (when given) gets the reader's lines.
  static std::vector<CtraderCsvTrade> extractTrades(std::string_view content,
                                                    std::vector<std::string>* warnings = nullptr);

  // Minutes east of UTC of the first "UTC+h", "UTC-h:mm" (any case) in a header; nullopt
  // without one. `valid` is false for an offset of 24 hours or more.
  struct Offset {
    int minutes = 0;
    bool valid = true;
  };
  static std::optional<Offset> parseTzOffset(std::string_view header);
  // "15 Jan 2024 14:30:05" (any month name whose first three letters name a month, an
  // ignored fraction) at `offsetMinutes` east of UTC; days roll over.
  static std::optional<int64_t> parseDateTime(std::string_view text, int offsetMinutes);
  // Blanks and no-break spaces removed, a leading three-capital currency code dropped,
  // then the number reader's reading.
  static std::optional<double> parseNum(std::string_view text);
  // A quantity cell: a trailing "Lots" and then "Stakes" (any case) removed first.
  static std::optional<double> parseQuantity(std::string_view text);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
