#pragma once
// The mentor's comparison of its own mentees: trades, win rate, R profit factor, total R
// and the relationship's last change, one row per mentee, computed from each mentee's
// pulled snapshot and sorted by any column. A row opens the mentee.
#include <QWidget>

#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "domain/mentoring/mentor_dashboard_aggregates.h"
#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "state/container/provider_container.h"

class QVBoxLayout;

namespace vp {

class AnalyticsTable : public QWidget {
  Q_OBJECT
 public:
  AnalyticsTable(state::ProviderContainer& container, std::vector<db::MentorRelationship> relationships,
                 MentoringNavigate navigate, QWidget* parent = nullptr);
  // A tap on the column's title.
  void tapColumn(mentoring::AnalyticsSortColumn column);
  mentoring::AnalyticsSort sort() const { return _sort; }
  // The rows as shown, in order.
  const std::vector<mentoring::MenteeAnalyticsRow>& rows() const { return _rowRecords; }
  QWidget* headerCell(mentoring::AnalyticsSortColumn column) const;
  // The texts of a row's cells and the total R's colour.
  struct RowTexts {
    QStringList cells;
    QColor totalRColor;
  };
  static RowTexts rowTexts(state::ProviderContainer& container, const mentoring::MenteeAnalyticsRow& row);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  std::vector<db::MentorRelationship> _relationships;
  MentoringNavigate _navigate;
  mentoring::AnalyticsSort _sort;
  std::vector<mentoring::MenteeAnalyticsRow> _rowRecords;
  QWidget* _header;
  QVBoxLayout* _body;
  std::vector<QWidget*> _headerCells;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
