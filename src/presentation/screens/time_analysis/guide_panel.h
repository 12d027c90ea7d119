#pragma once
// The guide of the Time Analysis tab: for each view an ideal and a warning pattern drawn
// from fixed example figures, short annotations and a one-line rule. It reads no state;
// its only state is its own show-values switch (not the heatmap's) and the switch's hover.
#include <QList>
#include <QWidget>

#include "state/container/provider_container.h"

namespace vp {

namespace guide {
class GuideColumns;
class GuideHeatmap;
class GuideShowValuesButton;
}  // namespace guide

class GuidePanel : public QWidget {
  Q_OBJECT
 public:
  // The container is not read: the guide's content is constant.
  explicit GuidePanel(state::ProviderContainer& container, QWidget* parent = nullptr);

  bool showValues() const { return _showValues; }
  // The groups' rows of cards, top to bottom: hourly, day of week, hold time, session.
  const QList<guide::GuideColumns*>& cardRows() const { return _rows; }
  QWidget* hourDayCard() const { return _hourDayCard; }
  guide::GuideHeatmap* heatmap() const { return _heatmap; }
  guide::GuideShowValuesButton* showValuesButton() const { return _button; }

 private:
  void _toggleShowValues();
  bool _showValues = false;
  QList<guide::GuideColumns*> _rows;
  QWidget* _hourDayCard = nullptr;
  guide::GuideHeatmap* _heatmap = nullptr;
  guide::GuideShowValuesButton* _button = nullptr;
};

}  // namespace vp
