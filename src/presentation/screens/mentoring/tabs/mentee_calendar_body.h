#pragma once
// The Calendar sub-tab of a mentee's tables tab: the mentee's results by day, month,
// quarter, range or year from the pulled statistics, in the tab's scope. Each opening
// starts on the current month over all trades; the mentor's own calendar is not touched.
#include <QWidget>

#include <memory>
#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class CalendarHeader;
class CalendarMonthSummary;
class CalendarRangeBody;

class MenteeCalendarBody : public QWidget {
  Q_OBJECT
 public:
  // `scope`: the tables tab's scope, not owned; it outlives the body.
  explicit MenteeCalendarBody(state::ProviderContainer& scope, QWidget* parent = nullptr);
  ~MenteeCalendarBody() override;

  // The month grid's gestures, as a tap and a drag run them.
  void tapDay(int day);
  void selectDays(int firstDay, int lastDay);

  QLabel* emptyLabel() const { return _empty; }
  CalendarHeader* header() const { return _header; }
  QWidget* rangeBody() const;

 private:
  void _refresh();

  state::ProviderContainer& _scope;
  QLabel* _empty = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _inner = nullptr;
  CalendarHeader* _header = nullptr;
  CalendarMonthSummary* _summary = nullptr;
  std::unique_ptr<CalendarRangeBody> _views;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
