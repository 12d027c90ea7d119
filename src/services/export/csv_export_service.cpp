#include "services/export/csv_export_service.h"

#include <algorithm>
#include <cmath>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

const char* kDash = "\xE2\x80\x94";

// Computed amounts carry binary noise (40.19999999999982 for 40.2); ten decimals keep
// every digit a statement or a user wrote and drop the noise.
constexpr int kAmountDecimals = 10;

std::string amountText(double x) {
  if (!std::isfinite(x)) return doubleText(x);
  return doubleText(parseDouble(fixedText(x, kAmountDecimals)).value_or(x));
}

// A stored number text with more decimals than an amount keeps (a computed cell's
// "40.19999999999982") is written rounded; any other text as it is.
std::string storedNumberText(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 <= size_t(kAmountDecimals)) return text;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = i == 0 && (c == '-' || c == '+');
    if (!sign && i != point && (c < '0' || c > '9')) return text;
  }
  const auto value = parseDouble(text);
  return value ? amountText(*value) : text;
}

std::string scalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
  if (v.is_number_integer()) return intText(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) return amountText(v.get<double>());
  if (v.is_null()) return {};
  return toCompactJson(v);
}

// Text of a value read as a date: strings as they are, numbers in their text form.
std::string storedText(const Json& v) { return v.is_string() ? v.get<std::string>() : scalarText(v); }

template <typename Row>
std::string rowsCsv(const std::vector<db::TemplateColumn>& columns, const DateTimeFormatter& formatter,
                    const std::vector<Row>& rows) {
  const auto cols = exportedColumns(columns);
  std::vector<CsvRow> out;
  CsvRow header{"#"};
  for (const auto& c : cols) header.push_back(guardCsvText(c.displayName));
  out.push_back(std::move(header));
  for (size_t i = 0; i < rows.size(); ++i) {
    CsvRow row{std::to_string(i + 1)};
    for (const auto& c : cols) row.push_back(renderCsvCell(c, rows[i].data, formatter));
    out.push_back(std::move(row));
  }
  return encodeCsv(out);
}

std::string csvFileName(const std::string& name, const char* kind) {
  return safeFileNamePart(name) + "_" + kind + "_" + todayText() + ".csv";
}

}  // namespace

std::vector<db::TemplateColumn> exportedColumns(const std::vector<db::TemplateColumn>& columns) {
  std::vector<db::TemplateColumn> out;
  for (const auto& c : columns)
    if (c.isVisible) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  return out;
}

std::string renderCsvCell(const db::TemplateColumn& column, CellsRef data, const DateTimeFormatter& formatter) {
  const Json& value = jsonMember(data, column.id);
  if (value.is_null()) return {};
  if (column.dataType == "date" || column.dataType == "time") {
    const std::string text = storedText(value);
    // A bare date or a date-time without a zone is read on the display clock, so the
    // day shown is the day stored.
    if (auto ms = parseIso8601Ms(text, formatter.location()))
      return column.dataType == "date" ? formatter.date(*ms) : formatter.time(*ms);
    return value.is_string() ? guardCsvText(text) : text;
  }
  if (value.is_array()) {
    std::string joined;
    for (size_t i = 0; i < value.size(); ++i) joined += (i ? "; " : "") + scalarText(value[i]);
    return guardCsvText(joined);
  }
  if (value.is_string() && column.dataType == "number") return guardCsvText(storedNumberText(value.get<std::string>()));
  if (value.is_string() || value.is_object()) return guardCsvText(scalarText(value));
  return scalarText(value);
}

std::string tradesCsvText(const std::vector<db::TemplateColumn>& columns, const DateTimeFormatter& formatter,
                          const std::vector<db::Trade>& trades) {
  return rowsCsv(columns, formatter, trades);
}

std::string researchCsvText(const std::vector<db::TemplateColumn>& columns, const DateTimeFormatter& formatter,
                            const std::vector<db::ResearchEntry>& entries) {
  return rowsCsv(columns, formatter, entries);
}

PrerequisitesCsv prerequisitesCsvText(const std::vector<db::ResearchEntry>& entries,
                                      const std::vector<db::TemplateColumn>& columns,
                                      const std::optional<std::string>& configuration) {
  Json config = Json::object();
  if (configuration) {
    auto parsed = parseJson(*configuration);
    if (!parsed || !parsed->is_object()) return {std::nullopt, "study configuration is not a JSON object"};
    config = *parsed;
  }
  std::vector<std::string> prerequisites;
  const Json& list = jsonMember(config, "prerequisites");
  if (list.is_array())
    for (const auto& item : list) prerequisites.push_back(item.is_string() ? item.get<std::string>() : scalarText(item));

  const auto cols = exportedColumns(columns);
  std::vector<CsvRow> out;
  CsvRow header{"#", "Prerequisite"};
  for (const auto& c : cols) header.push_back(guardCsvText(c.displayName));
  out.push_back(std::move(header));
  for (size_t i = 0; i < prerequisites.size(); ++i) {
    CsvRow row{std::to_string(i + 1), guardCsvText(prerequisites[i])};
    for (const auto& c : cols) {
      const std::string key = c.id + ":" + std::to_string(i);
      int64_t met = 0, notMet = 0;
      for (const auto& e : entries) {
        const Json& v = jsonMember(e.data, key);
        if (v.is_boolean()) (v.get<bool>() ? met : notMet) += 1;
      }
      if (met + notMet == 0) {
        row.push_back(kDash);
        continue;
      }
      const auto pct = static_cast<long long>(
          std::round(static_cast<double>(met) / static_cast<double>(met + notMet) * 100.0));
      row.push_back(std::to_string(pct) + "% (" + std::to_string(met) + "\xE2\x9C\x93/" + std::to_string(notMet) +
                    "\xE2\x9C\x97)");
    }
    out.push_back(std::move(row));
  }
  return {encodeCsv(out), {}};
}

std::string tradesCsvFileName(const std::string& sheetName) { return csvFileName(sheetName, "trades"); }

ExportOutcome exportTradesCsv(SaveFileDialog& dialog, const std::vector<db::TemplateColumn>& columns,
                              const DateTimeFormatter& formatter, const std::string& sheetName,
                              const std::vector<db::Trade>& trades) {
  return saveCsvText(dialog, "Export CSV", tradesCsvFileName(sheetName), tradesCsvText(columns, formatter, trades),
                     "CSV exported");
}

ExportOutcome exportResearchCsv(SaveFileDialog& dialog, const std::vector<db::TemplateColumn>& columns,
                                const std::vector<db::ResearchEntry>& entries, const DateTimeFormatter& formatter,
                                const std::string& studyName, const std::string& studySource,
                                const std::optional<std::string>& configuration) {
  if (studySource == "prerequisites") {
    auto csv = prerequisitesCsvText(entries, columns, configuration);
    if (!csv.text) return {ExportOutcome::Kind::failed, "Export failed: " + csv.error, std::nullopt};
    return saveCsvText(dialog, "Export CSV", csvFileName(studyName, "prerequisites"), *csv.text, "CSV exported");
  }
  return saveCsvText(dialog, "Export CSV", csvFileName(studyName, "research"),
                     researchCsvText(columns, formatter, entries), "CSV exported");
}

}  // namespace vp
