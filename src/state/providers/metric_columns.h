#pragma once
// Adding the columns a banner metric needs: one semantic type at a time onto the current
// sheet's template, bringing back a deleted column of the type where there is one, and
// hiding the other metrics that the new column makes computable.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/metric_definitions.h"
#include "state/container/provider_container.h"

namespace vp::state {

// How many add buttons are under the pointer; global for the run.
inline const NotifierProvider<ValueNotifier<int>> metricAddHoverCountProvider(
    "metricAddHoverCountProvider", [](Ref&) { return std::make_shared<ValueNotifier<int>>(0); });

// Messages go to the caller's screen; it may drop them when it is gone.
using NoticeSink = std::function<void(const std::string&)>;

// One step: returns true when a column of the type was added or restored. A step with
// nothing to do (no writable template, no registry row, the type present) returns false
// quietly; database errors reach the caller, with the step's writes undone.
bool addColumnFromSemanticType(ProviderContainer& container, const std::string& semanticType, MetricId askedBy,
                               const NoticeSink& notice);

// Runs the option's types in order, each seeing the columns of the one before. A failing
// step ends the run without a message; the steps before stay.
void addColumnsForMetric(ProviderContainer& container, MetricId metric, const RequirementOption& option,
                         const NoticeSink& notice);

// Choices run one after the other: a choice made while another runs waits its turn, so
// two choices never add one type twice.
class MetricColumnsQueue {
 public:
  explicit MetricColumnsQueue(ProviderContainer& container) : _container(container) {}
  void enqueue(MetricId metric, RequirementOption option, NoticeSink notice);
  bool running() const { return _running; }

 private:
  struct Job {
    MetricId metric;
    RequirementOption option;
    NoticeSink notice;
  };
  ProviderContainer& _container;  // not owned
  std::deque<Job> _jobs;
  bool _running = false;
};

}  // namespace vp::state
