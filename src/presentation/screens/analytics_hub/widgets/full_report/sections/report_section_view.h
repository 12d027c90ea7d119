#pragma once
// One section of the report laid out: its title over its table.
#include <QWidget>

#include "domain/statistics/report/full_report_model.h"

namespace vp {

QWidget* reportSectionView(const ReportSectionModel& section);

}  // namespace vp
