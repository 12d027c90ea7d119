#pragma once
// The read-only sections of the mentor's hub: the cohort strip and the insight cards above
// the mentee list, the mentor leaderboard below it. Each follows one provider and takes no
// space while it has nothing to show.
#include <QWidget>

#include <vector>

#include "state/container/provider_container.h"

namespace vp {

class _CohortOverview : public QWidget {
  Q_OBJECT
 public:
  explicit _CohortOverview(state::ProviderContainer& container, QWidget* parent = nullptr);
  bool isShown() const { return _shown; }
  // "+" for 0 or more, then formatNumber; NaN counts as negative.
  static QString signedTotal(double totalR);

 private:
  void _rebuild();
  state::ProviderContainer& _container;
  state::Subscription _sub;
  bool _shown = false;
};

class _AnalyticsInsights : public QWidget {
  Q_OBJECT
 public:
  explicit _AnalyticsInsights(state::ProviderContainer& container, QWidget* parent = nullptr);
  bool isShown() const { return _shown; }

 private:
  void _rebuild();
  state::ProviderContainer& _container;
  state::Subscription _sub;
  bool _shown = false;
};

class _LeaderboardSection : public QWidget {
  Q_OBJECT
 public:
  explicit _LeaderboardSection(state::ProviderContainer& container, QWidget* parent = nullptr);
  bool isShown() const { return _shown; }

 private:
  void _rebuild();
  state::ProviderContainer& _container;
  state::Subscription _sub;
  bool _shown = false;
};

}  // namespace vp
