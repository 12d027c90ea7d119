#pragma once
// The full statistics report of a set of trades: thirteen sections in pairs on one
// scrolling page. Inputs left out are read from the current sheet; the page rebuilds when
// any of those changes. It writes nothing.
#include <QScrollArea>

#include <vector>

#include "state/container/provider_container.h"
#include "state/providers/full_report_provider.h"

namespace vp {

class FullReportContent : public QScrollArea {
 public:
  // `container` is not owned and outlives the page.
  explicit FullReportContent(state::ProviderContainer& container, state::FullReportOverrides inputs = {},
                             QWidget* parent = nullptr);
  ~FullReportContent() override;

  const FullReportModel& model() const { return *_model; }

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  state::FullReportOverrides _inputs;
  state::FullReportModelPtr _model;
  std::vector<state::Subscription> _subscriptions;
};

}  // namespace vp
