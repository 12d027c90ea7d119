#pragma once

#include <vector>

#include <QWidget>

namespace vp {

// Cards of one height in as many columns as fit at their widest, the last column's right
// edge on the grid's; the grid's minimum height follows its rows.
class CardFlowGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 16;
  CardFlowGrid(int cardMaxWidth, int cardHeight, QWidget* parent = nullptr);
  static int columnsFor(int width, int cardMaxWidth);
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void placeCards(std::vector<QWidget*> cards);
  void resizeEvent(QResizeEvent*) override;

 private:
  void _place();
  const int _cardMaxWidth;
  const int _cardHeight;
  std::vector<QWidget*> _cards;
};

// The grid over one card type, which keeps the cards it was given as that type.
template <class Card>
class TypedCardFlowGrid : public CardFlowGrid {
 public:
  explicit TypedCardFlowGrid(QWidget* parent = nullptr) : CardFlowGrid(Card::kMaxWidth, Card::kHeight, parent) {}
  void setCards(std::vector<Card*> cards) {
    _typed = std::move(cards);
    placeCards(std::vector<QWidget*>(_typed.begin(), _typed.end()));
  }
  const std::vector<Card*>& cards() const { return _typed; }
  static int columnsFor(int width) { return CardFlowGrid::columnsFor(width, Card::kMaxWidth); }

 private:
  std::vector<Card*> _typed;
};

}  // namespace vp
