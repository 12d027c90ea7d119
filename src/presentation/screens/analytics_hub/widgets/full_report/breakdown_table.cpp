/*
 * Lays out the breakdown table as a header line followed by one band per row, each band wrapped in
 * a hoverable row. Header and bands are separate layouts, so their columns line up only because
 * both use 6 px side margins, 16 px spacing and stretches of 4, 5 and 5. A row with missing
 * columns shows pills in place of its two cells. A cell that has text also prepares a tooltip,
 * which its enter and leave events start and stop through a timer.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/breakdown_table.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"
#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"
#include "presentation/theme/app_colors.h"

namespace vp {

BreakdownCell::BreakdownCell(const std::string& names, const std::string& value, const ReportColor& color,
                             QWidget* parent)
    : QWidget(parent) {
  // The Ignored width leaves the column's size to the stretch factors; a long list of names would
  // otherwise widen its cell and push it out of line with the header.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  const QFont font = report_style::font(13);
  // Returning here leaves _tip empty and the timer unconnected, so enterEvent starts nothing for a
  // dash.
  if (names.empty() && value.empty()) {
    line->addWidget(new ReportText(QStringLiteral("\u2014"), font, colors::secondaryText), 1);
    return;
  }
  const QString n = QString::fromStdString(names), v = QString::fromStdString(value);
  line->addWidget(new ReportText(n, font, report_style::kValue), 1);
  auto* valueText = new ReportText(v, report_style::font(13, QFont::Normal, true), report_style::colorOf(color),
                                   Qt::AlignRight);
  valueText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // ReportText ignores its width hint by default and would shrink along with the names. Fixed at
  // its full width, the value stays whole and the names are cut instead.
  valueText->setFixedWidth(valueText->sizeHint().width());
  line->addWidget(valueText);
  _tip = v.isEmpty() ? n : n + QStringLiteral("  ") + v;
  _hover.setSingleShot(true);
  _hover.setInterval(400);
  QObject::connect(&_hover, &QTimer::timeout, this, [this] { QToolTip::showText(QCursor::pos(), _tip, this); });
}

void BreakdownCell::enterEvent(QEnterEvent*) {
  if (!_tip.isEmpty()) _hover.start();
}

void BreakdownCell::leaveEvent(QEvent*) {
  // Leaving within the 400 ms cancels the pending tip; hideText closes one that is already
  // showing.
  _hover.stop();
  QToolTip::hideText();
}

BreakdownTable::BreakdownTable(const std::vector<BreakdownRow>& rows, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget;
  auto* headerLine = new QHBoxLayout(header);
  headerLine->setContentsMargins(6, 0, 6, 4);
  headerLine->setSpacing(16);
  const QFont headerFont = report_style::font(12, QFont::DemiBold);
  const QColor headerColor = colors::withOpacity(colors::secondaryText, 0.8);
  headerLine->addWidget(new ReportText(QStringLiteral("Group"), headerFont, headerColor), 4);
  headerLine->addWidget(new ReportText(QStringLiteral("Best"), headerFont, headerColor), 5);
  headerLine->addWidget(new ReportText(QStringLiteral("Worst"), headerFont, headerColor), 5);
  column->addWidget(header);

  for (const auto& row : rows) {
    auto* band = new QWidget;
    auto* line = new QHBoxLayout(band);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(16);
    line->addWidget(new ReportText(QString::fromStdString(row.label), report_style::font(13), colors::secondaryText),
                    4, Qt::AlignTop);
    if (!row.missingColumns.empty()) {
      // The stretch of 10 stands for the 5 + 5 of the two cells, so the label still gets 4 parts
      // of 14. With one 16 px gap fewer, it ends up about 5 px wider than in the other rows.
      line->addWidget(new MissingColumnsPills(toQStringList(row.missingColumns), true), 10, Qt::AlignTop);
    } else {
      line->addWidget(new BreakdownCell(row.bestGroups, row.bestValue, row.bestColor), 5, Qt::AlignTop);
      line->addWidget(new BreakdownCell(row.worstGroups, row.worstValue, row.worstColor), 5, Qt::AlignTop);
    }
    column->addWidget(new HoverableTableRow(band));
  }
}

}  // namespace vp
