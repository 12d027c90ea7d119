#include "presentation/widgets/card_flow_grid.h"

#include <algorithm>
#include <cmath>

namespace vp {

CardFlowGrid::CardFlowGrid(int cardMaxWidth, int cardHeight, QWidget* parent)
    : QWidget(parent), _cardMaxWidth(cardMaxWidth), _cardHeight(cardHeight) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int CardFlowGrid::columnsFor(int width, int cardMaxWidth) {
  return std::max(1, int(std::ceil(double(width) / (cardMaxWidth + kSpacing))));
}

int CardFlowGrid::heightForWidth(int width) const {
  if (_cards.empty()) return 0;
  const int columns = columnsFor(width, _cardMaxWidth);
  const int rows = int((_cards.size() + size_t(columns) - 1) / size_t(columns));
  return rows * _cardHeight + (rows - 1) * kSpacing;
}

void CardFlowGrid::placeCards(std::vector<QWidget*> cards) {
  _cards = std::move(cards);
  for (auto* card : _cards) {
    // Given again, a card keeps its place: a new parent would hide it and show it again.
    if (card->parentWidget() != this) card->setParent(this);
    if (card->isHidden()) card->show();
  }
  updateGeometry();
  _place();
}

void CardFlowGrid::resizeEvent(QResizeEvent*) { _place(); }

void CardFlowGrid::_place() {
  const int columns = columnsFor(width(), _cardMaxWidth);
  const double cardWidth = std::min<double>(_cardMaxWidth, (width() - (columns - 1) * kSpacing) / double(columns));
  for (size_t i = 0; i < _cards.size(); ++i) {
    const int row = int(i / size_t(columns));
    const int col = int(i % size_t(columns));
    const int x = int(std::lround(col * (cardWidth + kSpacing)));
    const int next = int(std::lround((col + 1) * (cardWidth + kSpacing) - kSpacing));
    _cards[i]->setGeometry(x, row * (_cardHeight + kSpacing), next - x, _cardHeight);
  }
  const int wanted = heightForWidth(width());
  if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

}  // namespace vp
