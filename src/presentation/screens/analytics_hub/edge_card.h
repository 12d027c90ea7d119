#pragma once
// One combination of the hyper-edge search as a card, the minimum-trades slider above the
// lists, and the texts both show.
#include <QFrame>
#include <QString>
#include <QWidget>

#include <vector>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"
#include "state/container/provider_container.h"

class QLabel;
class QSlider;

namespace vp {

// "+" from 0 up, then formatNumber: 0.77 -> "+0.77", 0 -> "+0", -0.95 -> "-0.95".
QString _formatR(double x);
// "#1  London + Breakout"
QString edgeCardTitle(const CombinatorialEdge& edge, int rank);
// "Win Rate: 62.5%  |  PF: 2.4  |  16 trades"
QString edgeCardStatsLine(const CombinatorialEdge& edge);
// "Avg Win: +1.8R  |  Avg Loss: -0.95R  |  Expected: +0.77R/trade"
QString edgeCardRLine(const CombinatorialEdge& edge);
// "Evaluated 120 combinations (35 met min trades filter)"
QString hyperEdgeFooter(const CombinatorialResult& result);

class EdgeCard : public QFrame {
  Q_OBJECT
 public:
  EdgeCard(CombinatorialEdge edge, int rank, bool isEdge, QWidget* parent = nullptr);
  bool isEdge() const { return _isEdge; }
  int rank() const { return _rank; }
  QColor borderColor() const;
  QStringList lines() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CombinatorialEdge _edge;
  int _rank;
  bool _isEdge;
  QLabel* _title;
  QLabel* _stats;
  QLabel* _rLine;
};

// "Min trades", a slider over every whole number from 2 to 50, and the current minimum.
class MinTradesSlider : public QWidget {
  Q_OBJECT
 public:
  explicit MinTradesSlider(state::ProviderContainer& container, QWidget* parent = nullptr);
  QSlider* slider() const { return _slider; }
  QString valueText() const;

 private:
  state::ProviderContainer& _container;
  state::Subscription _subscription;
  QSlider* _slider;
  QLabel* _value;
};

}  // namespace vp
