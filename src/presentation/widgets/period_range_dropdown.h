#pragma once
// The "Range" chip of the analytics headers: chooses the period the dashboard's filtered
// list covers, steps the steppable periods back and forward over the periods with trades,
// asks for the last N, or opens the calendar popover for a custom range.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "domain/statistics/period.h"
#include "state/container/provider_container.h"

namespace vp {

class LabeledDropdown;

class PeriodRangeDropdown : public QWidget {
  Q_OBJECT
 public:
  // Works on the period holders of `container` (not owned; it outlives the widget), so a
  // nested scope's dropdown writes that scope's selection.
  explicit PeriodRangeDropdown(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~PeriodRangeDropdown() override;

  LabeledDropdown* dropdown() const { return _dropdown; }
  QString valueText() const;

  // What the menu's items and chevrons do; public so that other callers (and tests) reach
  // the same behaviour.
  void choose(Period item);
  void step(Period item, int direction);

 private:
  void refresh();
  state::ProviderContainer& _container;
  LabeledDropdown* _dropdown;
  std::vector<state::Subscription> _subscriptions;
};

// "Number of Trades": one field prefilled with `current`; `onClosed` gets the accepted
// number, or none after "Cancel" or a click beside the dialog.
QWidget* showTradeCountDialog(QWidget* context, int64_t current, std::function<void(std::optional<int64_t>)> onClosed);

}  // namespace vp
