#pragma once
// The best and worst groups of the report's breakdown sections, one row per grouping.
#include <QTimer>
#include <QWidget>

#include <vector>

#include "domain/statistics/report/full_report_model.h"

namespace vp {

// The group names (cut with "…" when long), 8 px, the value; "—" when both are empty.
// Hovering 400 ms shows the names and the value in full.
class BreakdownCell : public QWidget {
  Q_OBJECT
 public:
  BreakdownCell(const std::string& names, const std::string& value, const ReportColor& color,
                QWidget* parent = nullptr);
  QString tip() const { return _tip; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QString _tip;
  QTimer _hover;
};

class BreakdownTable : public QWidget {
  Q_OBJECT
 public:
  explicit BreakdownTable(const std::vector<BreakdownRow>& rows, QWidget* parent = nullptr);
};

}  // namespace vp
