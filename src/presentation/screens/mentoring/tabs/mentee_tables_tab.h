#pragma once
// The Tables tab of a mentee's detail screen (and of the oversight member detail, which
// passes the member's user id): the selected shared sheet (else the first one) under a
// 28 px toolbar with nine sub-tabs: the mentor's read-only table with its filter panel and
// metrics banner, then the calendar, equity curve, time analysis, distributions, compare,
// hyper edge, full report and psyche views of the application, all reading the mentee's
// pulled snapshot. They run in an analysis scope of their own keyed by "mentee_" and the
// sheet id (mentee_analysis_scope.h), over the screen's container: choosing another sheet
// makes a fresh scope, so its modes, period and minimum trades start again.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

class MentorTableView;
class MentorFilterPanel;
class MentorMetricsBanner;

// The tab's scope overrides; the same as menteeAnalysisScopeOverrides.
std::vector<state::Override> menteeTablesScopeOverrides(const std::string& menteeId);

// The sub-tabs, in their order.
enum class MenteeSubTab { table, calendar, equityCurve, timeAnalysis, distributions, compare, hyperEdge, fullReport, psyche };
inline constexpr int kMenteeSubTabCount = 9;
// "Table", "Calendar", ... "Psyche".
QString menteeSubTabLabel(int index);

class MenteeTablesTab : public QWidget {
  Q_OBJECT
 public:
  // `container`: the screen's scope, not owned; it outlives the tab. `menteeId`: the
  // mentee's user id (the oversight screen passes the member's).
  MenteeTablesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MenteeTablesTab() override;

  const std::string& menteeId() const { return _menteeId; }

  // The table's content width in pixels (its columns and the 96 px of row number and
  // indicators), 0 while no table shows. The same value is in
  // `menteeTableContentWidthProvider` of the mentee; the screen sizes its canvas to it.
  double contentWidth() const;

  // The tab's scope ("mentee_<sheetId>"); null while the mentee shares no sheet.
  state::ProviderContainer* scope() const { return _scope.get(); }
  const std::string& scopeKey() const { return _scopeKey; }
  // The sub-tab on view (an index outside 1 to 8 shows the table).
  MenteeSubTab shownSubTab() const { return _shown; }

  // Read-outs for tests; null when not shown.
  QWidget* toolbar() const { return _toolbar; }
  QWidget* subTabContent() const { return _body; }
  MentorTableView* table() const { return _table; }
  MentorFilterPanel* filterPanel() const { return _filterPanel; }
  MentorMetricsBanner* banner() const { return _banner; }
  QWidget* calendarBody() const { return _calendar; }
  QLabel* emptyLabel() const { return _empty; }

 signals:
  void contentWidthChanged(double width);

 private:
  void _scheduleSync();
  void _sync();
  void _rebuildScope(const std::optional<std::string>& sheetId);
  void _rebuildContent();
  void _rebuildToolbar();
  QWidget* _buildTable(QWidget* parent);
  void _feedTable();
  void _clearContent();

  state::ProviderContainer& _container;
  std::string _menteeId;
  std::string _scopeKey;
  std::optional<std::string> _sheetId;
  int _subTab = -1;
  MenteeSubTab _shown = MenteeSubTab::table;
  bool _syncPending = false;
  std::unique_ptr<state::ProviderContainer> _scope;
  state::JsonMapList _groupedImages;
  std::shared_ptr<const std::map<std::string, std::shared_ptr<const std::vector<Json>>>> _screenshots;
  std::vector<state::Subscription> _subscriptions;
  std::vector<state::Subscription> _scopeSubscriptions;
  QStackedLayout* _stack = nullptr;
  QWidget* _page = nullptr;
  QVBoxLayout* _pageLayout = nullptr;
  QWidget* _toolbar = nullptr;
  QWidget* _body = nullptr;
  QLabel* _empty = nullptr;
  MentorTableView* _table = nullptr;
  MentorFilterPanel* _filterPanel = nullptr;
  MentorMetricsBanner* _banner = nullptr;
  QWidget* _calendar = nullptr;
};

}  // namespace vp
