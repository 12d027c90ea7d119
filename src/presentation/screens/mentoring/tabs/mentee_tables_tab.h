#pragma once
// The Tables tab of a mentee's detail screen: the selected shared sheet (else the first one)
// as the mentor's read-only table, with its filter panel and metrics banner, or the
// mentee's calendar on sub-tab 1. Everything in it runs in a scope of its own keyed by
// "mentee_" and the sheet id, over the screen's container: the dashboard and calendar
// holders there read the mentee's pulled statistics, and choosing another sheet makes a
// fresh scope, so the table's own state (widths) starts again.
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

namespace vp {

class MentorTableView;
class MentorFilterPanel;
class MentorMetricsBanner;

// What the tab's scope makes its own over the screen's container: the dashboard's list
// reads the mentee's pulled statistics; the period, custom range, Last N count, month,
// calendar metric mode and the calendar holders are the scope's.
std::vector<state::Override> menteeTablesScopeOverrides(const std::string& menteeId);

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

  // Read-outs for tests; null when not shown.
  MentorTableView* table() const { return _table; }
  MentorFilterPanel* filterPanel() const { return _filterPanel; }
  MentorMetricsBanner* banner() const { return _banner; }
  QWidget* calendarBody() const { return _calendar; }
  QLabel* emptyLabel() const { return _empty; }

 signals:
  void contentWidthChanged(double width);

 private:
  void _sync();
  void _rebuildScope(const std::optional<std::string>& sheetId);
  void _rebuildContent();
  void _feedTable();
  void _clearContent();

  state::ProviderContainer& _container;
  std::string _menteeId;
  std::string _scopeKey;
  std::optional<std::string> _sheetId;
  int _subTab = -1;
  bool _syncPending = false;
  std::unique_ptr<state::ProviderContainer> _scope;
  state::JsonMapList _groupedImages;
  std::shared_ptr<const std::map<std::string, std::shared_ptr<const std::vector<Json>>>> _screenshots;
  std::vector<state::Subscription> _subscriptions;
  std::vector<state::Subscription> _scopeSubscriptions;
  QStackedLayout* _stack = nullptr;
  QWidget* _content = nullptr;
  QLabel* _empty = nullptr;
  MentorTableView* _table = nullptr;
  MentorFilterPanel* _filterPanel = nullptr;
  MentorMetricsBanner* _banner = nullptr;
  QWidget* _calendar = nullptr;
};

}  // namespace vp
