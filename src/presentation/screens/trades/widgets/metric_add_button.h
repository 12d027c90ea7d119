#pragma once
// The small plus of a metric whose columns the sheet lacks: a menu of the column sets
// that would feed it; the chosen one goes to the action.
#include <functional>

#include "domain/statistics/metric_definitions.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

namespace vp {

class MetricAddButton : public KitControl {
  Q_OBJECT
 public:
  using Action = std::function<void(const RequirementOption&)>;
  // `container` is not owned and outlives the button.
  MetricAddButton(state::ProviderContainer& container, MetricId metric, Action action, int size = 16,
                  QWidget* parent = nullptr);
  ~MetricAddButton() override;
  MetricId metric() const { return _metric; }
  // "Add: Session + Result + Net R", one per option, in menu order.
  static QStringList menuTexts(MetricId metric);
  // Says what it adds, as its menu does.
  QString accessibleLabel() const override { return menuTexts(_metric).join(QStringLiteral(" / ")); }

 protected:
  void tapped() override { _open(); }
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _open();
  void _countHover(bool inside);
  state::ProviderContainer& _container;
  MetricId _metric;
  Action _action;
  int _size;
  bool _counted = false;
};

}  // namespace vp
