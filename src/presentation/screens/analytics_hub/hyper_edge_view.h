#pragma once
// The hub's "Hyper Edge" body: the minimum-trades slider over the search's state: a
// spinner while it runs, the error, the empty state, or the two lists of cards.
#include <QStringList>
#include <QWidget>

#include <vector>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"
#include "state/container/provider_container.h"

class QVBoxLayout;

namespace vp {

class EdgeCard;
class MinTradesSlider;

// Pieces the hub's body and a mentor's view of a mentee share.
// The spinner over "Analyzing combinations...", centred: a search under way.
QWidget* makeHyperEdgeLoadingBox(QWidget* parent);
// One EdgeCard per edge, ranked from 1, each followed by 8 px.
void addHyperEdgeCards(QVBoxLayout* column, const std::vector<CombinatorialEdge>& edges, bool positive, QWidget* parent);
// Every non-empty text of a result area, top to bottom (its own first when it is a label).
QStringList hyperEdgeResultTexts(const QWidget* result);

class HyperEdgeView : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, error, empty, list };
  explicit HyperEdgeView(state::ProviderContainer& container, QWidget* parent = nullptr);
  Shown shown() const { return _shown; }
  MinTradesSlider* slider() const { return _slider; }
  QList<EdgeCard*> cards() const;
  // Every text of the result area, top to bottom (headings, card lines, footer, states).
  QStringList texts() const;

 private:
  void _show(const state::AsyncValue<CombinatorialResult>& value);
  state::ProviderContainer& _container;
  state::Subscription _subscription;
  MinTradesSlider* _slider;
  QVBoxLayout* _column;
  QWidget* _result = nullptr;
  Shown _shown = Shown::loading;
};

}  // namespace vp
