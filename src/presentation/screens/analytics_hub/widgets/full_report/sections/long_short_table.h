#pragma once
// Long against short side by side; only the "Direction" pill without that column.
#include <QWidget>

#include "domain/statistics/report/full_report_model.h"

namespace vp {

class LongShortTable : public QWidget {
  Q_OBJECT
 public:
  explicit LongShortTable(const ReportSectionModel& section, QWidget* parent = nullptr);
};

}  // namespace vp
