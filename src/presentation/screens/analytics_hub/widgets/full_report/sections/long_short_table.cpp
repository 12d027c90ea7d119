/*
 * Shows each metric's long and short values side by side under a header, or a single pill when the
 * section has no direction. The header and all rows are built by the same lambda, so they share
 * one set of weights and gaps and their columns line up without a grid.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/sections/long_short_table.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"
#include "presentation/theme/app_colors.h"

namespace vp {

LongShortTable::LongShortTable(const ReportSectionModel& section, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Returns before the rows are read, so rows present in a section without a direction are not
  // shown.
  if (!section.hasDirection) {
    column->addWidget(new MissingColumnsPills({QStringLiteral("Direction")}, false));
    return;
  }
  // Wraps three widgets in one line and appends it to the column; the layouts take ownership of
  // them.
  auto band = [&](QWidget* label, QWidget* longValue, QWidget* shortValue, int top, int bottom) {
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, top, 0, bottom);
    line->setSpacing(0);
    line->addWidget(label, 5);
    line->addWidget(longValue, 4);
    // The spacing is 0, so this gap separates only the two values. A band of 272 px leaves 260 for
    // 13 parts of 20 px: 100 for the label and 80 for each value.
    line->addSpacing(12);
    line->addWidget(shortValue, 4);
    column->addWidget(w);
  };
  const QFont headerFont = report_style::font(12, QFont::DemiBold);
  const QColor headerColor = colors::withOpacity(colors::secondaryText, 0.8);
  band(new ReportText(QStringLiteral("Metric"), headerFont, headerColor),
       new ReportText(QStringLiteral("Long"), headerFont, headerColor, Qt::AlignRight),
       new ReportText(QStringLiteral("Short"), headerFont, headerColor, Qt::AlignRight), 0, 4);
  const QFont valueFont = report_style::font(13, QFont::Normal, true);
  for (const auto& row : section.longShort) {
    band(new ReportText(QString::fromStdString(row.label), report_style::font(13), colors::secondaryText),
         new ReportText(QString::fromStdString(row.longText), valueFont, report_style::colorOf(row.longColor),
                        Qt::AlignRight),
         new ReportText(QString::fromStdString(row.shortText), valueFont, report_style::colorOf(row.shortColor),
                        Qt::AlignRight),
         4, 4);
  }
}

}  // namespace vp
