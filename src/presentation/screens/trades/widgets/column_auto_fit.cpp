/*
 * Computes a column's auto-fit width by measuring its header and the text of each trade's cell,
 * then padding and clamping the widest. Cell texts go through the same parsing and formatting by
 * data type before they are measured, so the raw stored text counts only where no typed form
 * applies. The measuring fonts must match the ones the grid paints with, or the fitted column cuts
 * its text or leaves a gap.
 */
#include "presentation/screens/trades/widgets/column_auto_fit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "domain/compute/cell_readers.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_fonts.h"
#include "state/providers/trades_table_column_actions.h"

namespace vp::grid {

namespace {

QFont cellFont(bool tabular) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  return tabular ? tabularFont(f) : f;
}

bool measuresTabular(const std::string& type) { return type == "number" || type == "date" || type == "time"; }

}  // namespace

QFont headerLabelFont() {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(10);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  return f;
}

// A number, date or time that does not parse falls through to its raw text, so "abc" in a number
// column is measured as "abc" and still counts towards the width.
std::optional<QString> autoFitCellText(const db::Trade& trade, const db::TemplateColumn& column,
                                       const std::string& columnId, const DateTimeFormatter& formatter) {
  const std::string& type = column.dataType;
  if (type == "boolean") return std::nullopt;
  auto text = cellTextAt(trade.data, columnId);
  if (!text) return std::nullopt;
  if (type == "number") {
    if (auto v = parseDouble(*text)) return QString::fromStdString(stripTrailingZeros(2, *v));
  } else if (type == "date" || type == "time") {
    // Dates and times are stored as their own fields in UTC and shown unconverted.
    if (auto ms = parseIso8601Ms(*text, utcZone())) {
      const DateTimeFormatter fields(formatter.dateFormat(), formatter.timeFormat(), utcZone());
      return QString::fromStdString(type == "date" ? fields.date(*ms) : fields.time(*ms));
    }
  }
  return QString::fromStdString(*text);
}

int autoFitColumnWidth(const db::TemplateColumn& column, const std::string& columnId, const state::TradeList& trades,
                       const DateTimeFormatter& formatter) {
  const QFontMetricsF header(headerLabelFont());
  // The upper-cased header is the starting maximum, so a column without trades or values still
  // fits its own title.
  double widest = header.horizontalAdvance(QString::fromStdString(column.displayName).toUpper());
  const QFontMetricsF cells(cellFont(measuresTabular(column.dataType)));
  // Many trades share a text (a ticker, a side): each distinct one is measured once.
  std::unordered_set<QString> seen;
  for (const auto& trade : trades) {
    auto text = autoFitCellText(*trade, column, columnId, formatter);
    if (!text || !seen.insert(*text).second) continue;
    widest = std::max(widest, cells.horizontalAdvance(*text));
  }
  // The padding is added before the clamp: a widest text of 120.4 gives 160, while one of 10 gives
  // 50 and is raised to the minimum of 60.
  return static_cast<int>(std::lround(state::clampColumnWidth(widest + 40)));
}

}  // namespace vp::grid
