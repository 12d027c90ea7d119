#pragma once
// The share card of one trade: a painted tile with the mark, ticker and direction, the date
// and source lines, the P&L hero, the price metrics, the footer and, on a verified card, the
// QR stamp. Stateless: the share dialog hands it every value.
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

#include "presentation/screens/trades/widgets/share_trade_card_rules.h"

namespace vp {

class RithmicAttributionStrip;

struct TradeCardInputs {
  QString dateTimeLine;
  QString ticker;
  QString direction;
  std::vector<ShareMetricEntry> metrics;
  std::optional<PnlHeroData> hero;
  QString format = QStringLiteral("1:1");
  QString displayName;
  QString verificationUrl;  // empty: no stamp
  QString screenshotPath;   // the resolved file; empty: no screenshot
  QString asset;
  QString sourceLine;
  bool rithmic = false;
};

class TradeCardContent : public QWidget {
  Q_OBJECT
 public:
  explicit TradeCardContent(QWidget* parent = nullptr);
  void setInputs(const TradeCardInputs& inputs);
  const TradeCardInputs& inputs() const { return _in; }

  bool winning() const { return !_in.hero || _in.hero->value >= 0; }
  QColor accent() const;
  // The hero figure as drawn ("--" without a hero) and the asset code after it, if any.
  QString heroAmountText() const;
  QString heroSuffix() const;
  // Where the screenshot is drawn (empty rectangle without one), and the stamp.
  QRectF screenshotRect() const { return _shotRect; }
  QRectF stampRect() const;
  // The right edge of the brand, ticker and date rows.
  double topRowsRight() const;
  RithmicAttributionStrip* rithmicStrip() const { return _strip; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _relayout();
  double _sourceBlockHeight() const;
  void _paintSource(QPainter& p, double top, double inset);
  void _paintBrand(QPainter& p, const QRectF& row, double icon, double size);
  void _paintTickerRow(QPainter& p, const QRectF& row, double size, double spacing);
  void _paintHeroAmount(QPainter& p, const QRectF& box, double size, Qt::Alignment align);
  void _paintMetrics(QPainter& p, const QRectF& row, bool separators, double labelSize, double valueSize);
  void _paintStamp(QPainter& p, QPointF topRight);

  TradeCardInputs _in;
  QString _loadedShotPath;
  QImage _shot;  // scaled to the card's width once per path
  bool _shotReadable = false;
  QRectF _shotRect;
  double _headerHeight = 0;
  RithmicAttributionStrip* _strip = nullptr;
};

}  // namespace vp
