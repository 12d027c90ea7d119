#pragma once
// The width a double click on a header's grip gives its column: the widest of the header
// text and the texts its shown trades display, plus 40, within 60 to 500.
#include <QFont>
#include <QString>

#include "data/database/tables/template_columns.h"
#include "domain/utils/date_time_formatter.h"
#include "state/providers/trades_table_selection.h"

namespace vp::grid {

// The header's own style: Geist 10 px, weight 600, letter spacing 0.7.
QFont headerLabelFont();
// What auto-fit measures for the value of the cell under `columnId`; none for a trade that
// does not count (no value, or a boolean column).
std::optional<QString> autoFitCellText(const db::Trade& trade, const db::TemplateColumn& column,
                                       const std::string& columnId, const DateTimeFormatter& formatter);
// Whole pixels. `columnId` is where the trades hold the column's values.
int autoFitColumnWidth(const db::TemplateColumn& column, const std::string& columnId, const state::TradeList& trades,
                       const DateTimeFormatter& formatter);

}  // namespace vp::grid
