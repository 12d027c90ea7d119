/*
 * Picks the table widget that suits a section's kind and wraps it, with the title, in a
 * ReportSection that takes ownership of it.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/sections/report_section_view.h"

#include "presentation/screens/analytics_hub/widgets/full_report/breakdown_table.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"
#include "presentation/screens/analytics_hub/widgets/full_report/sections/long_short_table.h"

namespace vp {

QWidget* reportSectionView(const ReportSectionModel& section) {
  QWidget* child = nullptr;
  // A new kind needs its own case: without one, child stays null and is passed on to
  // ReportSection's layout.
  switch (section.kind) {
    case ReportSectionModel::Kind::table: child = new ReportTable(section.rows); break;
    case ReportSectionModel::Kind::breakdown: child = new BreakdownTable(section.breakdown); break;
    // Takes the whole section because it needs hasDirection as well as the rows.
    case ReportSectionModel::Kind::longShort: child = new LongShortTable(section); break;
  }
  return new ReportSection(QString::fromStdString(section.title), child);
}

}  // namespace vp
