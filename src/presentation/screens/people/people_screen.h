#pragma once
// The page at "/people": the team's roster in one sortable table, with filters by status,
// by kind of group and by group, the roster's key figures, the expiring banner, "Add
// people", and the actions of every member. It changes nothing itself.
#include <QWidget>

#include <string>
#include <vector>

#include "presentation/screens/people/people_rows.h"
#include "presentation/screens/team/team_table.h"
#include "state/container/provider_container.h"

class QScrollArea;

namespace vp {

class ExpiringBanner;
class PrimaryButton;
class TeamKpiBar;

using PeopleTable = TeamTable<people::PeopleRow>;

inline constexpr int kPeopleCopySnackMs = 1000;

class PeopleScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PeopleScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~PeopleScreen() override;

  PeopleTable* table() const { return _table; }
  TeamKpiBar* kpiBar() const { return _kpis; }
  ExpiringBanner* banner() const { return _banner; }
  PrimaryButton* addButton() const { return _add; }
  QScrollArea* scrollArea() const { return _scroll; }
  // Whether the table shows a row of that member now.
  bool showsMember(const std::string& userId) const;
  // Builds the rows and columns again from the providers (they call it on every change).
  void rebuild();

  // The column indexes.
  enum Column { name, role, group, type, mentor, accessUntil, status };

 protected:
  void paintEvent(QPaintEvent*) override;
  // Each visit reads the team again: what others changed shows without waiting.
  void showEvent(QShowEvent*) override;

 private:
  std::vector<TeamColumn<people::PeopleRow>> _columns(const std::shared_ptr<const std::vector<teams::TeamGroup>>& groups);
  void _copy(const std::string& text, const QString& what);

  state::ProviderContainer& _container;
  PeopleTable* _table;
  TeamKpiBar* _kpis;
  ExpiringBanner* _banner;
  PrimaryButton* _add;
  QScrollArea* _scroll;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
