#pragma once
// One cell of the trades grid as data: what it shows for a trade and a column (the format
// by data and semantic type, the derived values computed when the stored one is empty),
// whether it is locked or inapplicable, what a click on it does, and what its editor
// opens with. Pure functions over the trade, the column and a per-template context; the
// row paints what they return.
#include <QColor>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/columns/column_ref.h"
#include "domain/compute/net_r_compute.h"
#include "domain/compute/risk_load_compute.h"
#include "domain/models/setup_conditions.h"
#include "domain/utils/date_time_formatter.h"

namespace vp::grid {

// What every cell of one template reads besides its own trade and column; built once per
// change of the template's columns or of a setting, shared by all cells.
struct TradeCellContext {
  ColumnRefs allColumns;    // every column of the template, hidden ones included
  ColumnRefs shownColumns;  // the grid's columns (setup column, holding-time inputs)
  std::optional<std::string> assetClassColumnId;
  std::optional<std::string> setupColumnId;  // the last shown SETUP column
  double propRisk = 0;
  std::set<std::string> excludedFeeSems;
  DateTimeFormatter formatter;        // date-times: the display zone
  DateTimeFormatter fieldsFormatter;  // dates and times: their own fields (UTC), same choices
  std::vector<std::string> setupIdentifiers;             // in the setups' order
  std::map<std::string, SetupConditions> setupConditions;  // by identifier, the first setup wins
};

TradeCellContext makeTradeCellContext(const std::vector<db::TemplateColumn>& allColumns,
                                      const std::vector<db::TemplateColumn>& shownColumns, double propRisk,
                                      std::set<std::string> excludedFeeSems, const DateTimeFormatter& formatter,
                                      const std::vector<db::Setup>& setups);

enum class CellContent { blank, dash, text, notes, check, cancel, chips };

struct CellChip {
  QString text;
  QColor color;
  bool operator==(const CellChip&) const = default;
};

// The painted content: one line, left-aligned, vertically centred.
struct CellDisplay {
  CellContent content = CellContent::blank;
  QString text;  // text and notes; "—" for the dash
  int pixelSize = 12;
  bool tabular = false;
  bool italic = false;
  QColor color;  // text or icon
  double opacity = 1;
  std::vector<CellChip> chips;
  int chipRadius = 0, chipPadX = 0, chipPadY = 0, chipGap = 0;
  QString tooltip;  // the full date of a date cell
  bool operator==(const CellDisplay&) const = default;
};

// True for a broker-locked column on a synced or user-organised trade.
bool isCellLocked(const db::Trade& trade, const db::TemplateColumn& column);
// False when the trade's asset class has no use for the column (SWAP on a futures trade).
bool isCellApplicable(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx);

// The content of an applicable cell that is not being edited. Throws when a value cannot
// be shown; the caller then paints the raw text.
CellDisplay buildCellDisplay(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx);
// Runs at the start of every buildCellDisplay: lets tests make one cell fail. Empty: none.
void setCellDisplayFaultForTesting(std::function<void(const db::TemplateColumn&)> fault);
// The debug line of a cell that failed to build.
std::string renderFallbackMessage(const db::TemplateColumn& column, const std::string& error);

// The R multiple as the cell writes it: two decimals at most, "+" above 0, "-" below
// (so -0.001 gives "-0"), nothing for 0.
std::string formatNetRTwoDecimals(double value);

// What a click on a cell does after focusing it.
enum class CellClickAction { focusOnly, autoComputeInfo, netRInfo, edit };
struct CellClick {
  CellClickAction action = CellClickAction::focusOnly;
  AutoComputeContext autoCompute;  // for autoComputeInfo
  NetRContext netR;                // for netRInfo
};
CellClick decideCellClick(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx);

// Only a holding-time column whose formula gives nothing for the trade may be edited.
bool isEditableComputed(const db::Trade& trade, const db::TemplateColumn& column);

// The editor each column gets: "computed" for holding time, "dropdown" for asset, else
// the data type.
std::string editorKindFor(const db::TemplateColumn& column);
// The stored value, or for none and the empty text the derived value the cell shows.
std::optional<std::string> editorInitialText(const db::Trade& trade, const db::TemplateColumn& column,
                                             const TradeCellContext& ctx);
std::optional<std::string> prefillAutoComputeValueForEditor(const db::Trade& trade, const db::TemplateColumn& column,
                                                            const TradeCellContext& ctx);
// Exit minus entry of the last shown entry and exit date-time columns, for the duration editor.
std::optional<std::chrono::seconds> holdingDurationForEditor(const db::Trade& trade, const TradeCellContext& ctx);

// The sixteen currencies an asset column offers first.
const std::vector<std::string>& assetCurrencyOptions();
// The dropdown editor's options: setup columns add the setups' identifiers, asset
// columns start with the currencies; each text once, at its first place.
std::vector<std::string> dropdownEditorOptions(const db::TemplateColumn& column, const TradeCellContext& ctx);
std::optional<std::map<std::string, std::string>> columnOptionColors(const db::TemplateColumn& column);
std::vector<std::string> columnOptions(const db::TemplateColumn& column);

// The conditions editor's options: the trade's setup's must-have, good and avoid names
// with their group colours; a name in two groups keeps its first.
struct ConditionOptions {
  std::vector<std::string> options;
  std::map<std::string, std::string> colors;
};
ConditionOptions conditionEditorOptions(const db::Trade& trade, const TradeCellContext& ctx);
// The conditions of the trade's setup; empty without a setup column, value or known setup.
SetupConditions resolveSetupConditions(const db::Trade& trade, const TradeCellContext& ctx);

}  // namespace vp::grid
