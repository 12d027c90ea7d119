#pragma once
// The statistics strip of one setup's trades (keyed by the setup's identifier): trades, win
// rate, average R, profit factor and total R, or a hint while no trade carries the setup.
// While the statistics are first computed the box stays empty.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"

class QPainter;

namespace vp {

struct SetupStatItem {
  QString label;
  QString value;
  QColor color;
  bool operator==(const SetupStatItem&) const = default;
};

// The five items of a summary with trades, in order.
std::vector<SetupStatItem> setupStatItems(const SummaryMetrics& summary);

// Draws the items side by side in `box`, each as wide as the others, its value (in
// `valueFont`) above its label (in `labelFont`), with thin dividers between them.
void paintSetupStatItems(QPainter& painter, const QRect& box, const std::vector<SetupStatItem>& items,
                         const QFont& valueFont, const QFont& labelFont);

class SetupStatsBanner : public QWidget {
  Q_OBJECT
 public:
  // `container` must outlive the banner.
  SetupStatsBanner(state::ProviderContainer& container, std::string identifier, QWidget* parent = nullptr);
  const SummaryMetrics& summary() const { return _summary; }
  // The statistics are being computed (the summary shown is the one before, if any).
  bool loading() const { return _loading; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string _identifier;
  SummaryMetrics _summary;
  bool _loading = false;
  state::Subscription _sub;
};

}  // namespace vp
