#pragma once
// The CSV text of every export: "," between fields, CR LF between rows, no line break
// after the last row; a field is quoted only when it holds a comma, CR, LF or double
// quote, or begins or ends with a blank.
#include <string>
#include <string_view>
#include <vector>

namespace vp {

using CsvRow = std::vector<std::string>;

std::string encodeCsv(const std::vector<CsvRow>& rows);
std::string encodeCsvField(std::string_view field);

// Text from files and users that a spreadsheet would run as a formula ("=", "@",
// "+" or "-" not followed by a digit) gets a leading apostrophe; other text is
// returned unchanged. Apply only to text cells, never to formatted numbers.
std::string guardCsvText(std::string_view text);

// Every character other than an ASCII letter, digit or "_" becomes "_", runs of "_"
// collapse: "My Trades!" -> "My_Trades_".
std::string safeFileNamePart(std::string_view text);
// The local date of now as yyyy-MM-dd.
std::string todayText();

}  // namespace vp
