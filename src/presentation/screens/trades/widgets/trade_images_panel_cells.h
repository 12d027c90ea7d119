#pragma once
// What one cell of the screenshot viewer's trade data panel shows, decided apart from any
// widget so the rules can be checked by tables: a text in a colour, a row of chips, or an
// icon. The panel only paints the answer.
#include <QColor>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/models/setup_conditions.h"
#include "domain/utils/json.h"

namespace vp {
class DateTimeFormatter;

struct CellChip {
  QString label;
  QColor color;
  bool operator==(const CellChip&) const = default;
};

struct CellValueDisplay {
  enum class Icon { none, check, cancel };
  QString text;  // "—" for the dash
  QColor color;
  bool numeric = false;  // drawn in the tabular face
  std::vector<CellChip> chips{};
  Icon icon = Icon::none;
  bool isDash() const { return chips.empty() && icon == Icon::none && text == QStringLiteral("\u2014"); }
};

// `value` null: the cell is absent.
CellValueDisplay _buildCellValueWidget(const db::TemplateColumn& column, const Json* value,
                                       const DateTimeFormatter& formatter, const SetupConditions& conditions,
                                       CellsRef data, const std::vector<db::TemplateColumn>& columns,
                                       double activeRisk, const std::set<std::string>& excludedFeeSems);

// The conditions of the setup named by the last SETUP column's cell; empty when none matches.
SetupConditions _resolveSetupConditions(const std::vector<db::TemplateColumn>& columns, CellsRef data,
                                        const std::vector<db::Setup>& setups);

// A column name in sentence case: "ENTRY PRICE" reads "Entry price".
QString sentenceCaseLabel(const std::string& name);

}  // namespace vp
