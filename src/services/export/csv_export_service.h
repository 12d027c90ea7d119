#pragma once
// CSV of a sheet's trades or a study's entries: one column per visible template
// column, values as the user sees them. Rows and columns come in as values, so the
// text can be built and checked without a database.
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/statistics/report/csv_text.h"
#include "domain/utils/date_time_formatter.h"
#include "services/export/export_outcome.h"

namespace vp {

// One cell as the grid shows it: dates and times through the formatter, lists joined
// by "; ", booleans "Yes"/"No"; text that a spreadsheet would run is guarded.
std::string renderCsvCell(const db::TemplateColumn& column, CellsRef data, const DateTimeFormatter& formatter);

// Visible columns in ascending sort order.
std::vector<db::TemplateColumn> exportedColumns(const std::vector<db::TemplateColumn>& columns);

std::string tradesCsvText(const std::vector<db::TemplateColumn>& columns, const DateTimeFormatter& formatter,
                          const std::vector<db::Trade>& trades);
std::string researchCsvText(const std::vector<db::TemplateColumn>& columns, const DateTimeFormatter& formatter,
                            const std::vector<db::ResearchEntry>& entries);

struct PrerequisitesCsv {
  std::optional<std::string> text;  // none: the configuration is not a JSON object
  std::string error;
};
PrerequisitesCsv prerequisitesCsvText(const std::vector<db::ResearchEntry>& entries,
                                      const std::vector<db::TemplateColumn>& columns,
                                      const std::optional<std::string>& configuration);

// <safe sheet name>_trades_<today>.csv, ..._research_..., ..._prerequisites_...
std::string tradesCsvFileName(const std::string& sheetName);

ExportOutcome exportTradesCsv(SaveFileDialog& dialog, const std::vector<db::TemplateColumn>& columns,
                              const DateTimeFormatter& formatter, const std::string& sheetName,
                              const std::vector<db::Trade>& trades);
// A study whose source is "prerequisites" exports its prerequisite table instead;
// when its configuration is not a JSON object nothing is asked or written and the
// outcome is a failure.
ExportOutcome exportResearchCsv(SaveFileDialog& dialog, const std::vector<db::TemplateColumn>& columns,
                                const std::vector<db::ResearchEntry>& entries, const DateTimeFormatter& formatter,
                                const std::string& studyName, const std::string& studySource,
                                const std::optional<std::string>& configuration);

}  // namespace vp
