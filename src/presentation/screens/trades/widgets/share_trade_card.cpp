/*
 * Lays out and paints one trade as a share card, in a fixed format or, when a screenshot path is
 * set, at a width of 480 with the image between header and footer. setInputs() stores the inputs,
 * loads the image, creates the strip when it is first needed and calls _relayout(), which fixes
 * the widget's size. paintEvent() then walks the same heights again with the _paint helpers, so a
 * spacing changed in one place has to change in the other.
 */
#include "presentation/screens/trades/widgets/share_trade_card.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kShareTradeCardGreen(0x4D, 0x9C, 0x76);
const QColor kShareTradeCardRed(0xF0, 0x66, 0x66);
const QColor kShareTradeCardGrey(0x9E, 0x9E, 0xA3);
const QColor kWhite(0xF5, 0xF5, 0xF7);
constexpr double kStampWidth = 78;
// 78 for the code, 5 for the gap and 12 for the label, as _paintStamp() draws them.
constexpr double kStampHeight = 78 + 5 + 12;

QColor shareTradeCardWithAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

double shareTradeCardLineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

// Text cut with an ellipsis to `width`.
QString elided(const QFont& f, const QString& text, double width) {
  return QFontMetricsF(f).elidedText(text, Qt::ElideRight, width);
}

}  // namespace

TradeCardContent::TradeCardContent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpTradeCard"));
  setInputs({});
}

QColor TradeCardContent::accent() const { return winning() ? kShareTradeCardGreen : kShareTradeCardRed; }

// The amount and heroSuffix() split the asset between them: one with a currency icon is formatted
// into the amount and gets no suffix, while another keeps the ready amount text and is written
// after it.
QString TradeCardContent::heroAmountText() const {
  if (!_in.hero) return QStringLiteral("--");
  if (!_in.asset.isEmpty() && currencyIcon(ss(_in.asset))) return qs(formatMoneyFull(ss(_in.asset), _in.hero->value));
  return _in.hero->amountText;
}

QString TradeCardContent::heroSuffix() const {
  if (_in.asset.isEmpty() || currencyIcon(ss(_in.asset))) return {};
  return _in.asset;
}

void TradeCardContent::setInputs(const TradeCardInputs& inputs) {
  _in = inputs;
  // Keyed by the path alone: a file that changes under the same path is not read again, and one
  // that failed to load is not retried until the path changes.
  if (_in.screenshotPath != _loadedShotPath) {
    // Scaled to the card's width once per file, not on every rebuild.
    _loadedShotPath = _in.screenshotPath;
    _shot = QImage();
    _shotReadable = false;
    if (!_loadedShotPath.isEmpty()) {
      QImageReader reader(_loadedShotPath);
      reader.setAutoTransform(true);
      QImage full = reader.read();
      if (!full.isNull()) {
        // A 1600 by 900 image becomes 1440 by 810 and, at a ratio of 3, covers 480 by 270 on the
        // card, which matches the ratio captureShareCard() exports at.
        _shot = full.scaledToWidth(480 * 3, Qt::SmoothTransformation);
        _shot.setDevicePixelRatio(3.0);
        _shotReadable = true;
      }
    }
  }
  // Made once and then shown or hidden. It has to exist before _relayout(), because
  // _sourceBlockHeight() adds its size hint.
  if (_in.rithmic && !_strip) {
    _strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
  }
  if (_strip) _strip->setVisible(_in.rithmic);
  _relayout();
  update();
}

// Has to match _paintSource(): 6 px and the text line, then 3 px and the strip. Without a source
// line the strip takes no room either, and _paintSource() hides it.
double TradeCardContent::_sourceBlockHeight() const {
  if (_in.sourceLine.isEmpty()) return 0;
  double h = 6 + shareTradeCardLineHeight(shareFont(10));
  if (_in.rithmic && _strip) h += 3 + _strip->sizeHint().height();
  return h;
}

void TradeCardContent::_relayout() {
  _shotRect = {};
  if (_in.screenshotPath.isEmpty()) {
    const auto& f = shareCardFormat(_in.format);
    setFixedSize(f.width, f.height);
    return;
  }
  // Adds up the header in the order paintEvent() draws it. First the top margin 20, brand 22, gap
  // 10, date, source block, gap 8 and ticker row 34.
  double h = 20 + 22 + 10 + shareTradeCardLineHeight(shareFont(10)) + _sourceBlockHeight() + 8 + 34;
  // Then the gap 10, the amount of 70.4 px, the optional R line and 16 px below. A missing part
  // adds 0 here, and paintEvent() skips the same part.
  h += 10 + 80 * 0.88 + (_in.hero && _in.hero->rText ? 6 + shareTradeCardLineHeight(shareFont(13)) : 0) + 16;
  if (!_in.metrics.empty()) h += shareTradeCardLineHeight(shareFont(8)) + 3 + shareTradeCardLineHeight(shareFont(12)) + 14;
  h += 1;
  // Rounded up so that the image starts on a whole pixel; the 1 px added last is for the divider.
  _headerHeight = std::ceil(h);
  const double shotHeight = _shotReadable ? _shot.height() / 3.0 : 180;
  _shotRect = QRectF(0, _headerHeight, 480, shotHeight);
  const double footer = 12 + shareTradeCardLineHeight(shareFont(12, 500)) + 12;
  setFixedSize(480, static_cast<int>(std::ceil(_headerHeight + shotHeight + footer)));
}

// Uses the same offsets that paintEvent() passes to _paintStamp(): 24 from the right and 22 from
// the top without a screenshot, 22 and 18 with one.
QRectF TradeCardContent::stampRect() const {
  if (_in.verificationUrl.isEmpty()) return {};
  const bool shot = !_in.screenshotPath.isEmpty();
  const double top = shot ? 18 : 22, right = shot ? 22 : 24;
  return QRectF(width() - right - kStampWidth, top, kStampWidth, kStampHeight);
}

// Keeps the top rows clear of the stamp: 118 is its right margin 24, its width 78 and 16 of air,
// and 114 is 22 + 78 + 14. Without a stamp the plain side margin applies.
double TradeCardContent::topRowsRight() const {
  const bool shot = !_in.screenshotPath.isEmpty();
  const double inset = _in.verificationUrl.isEmpty() ? (shot ? 28 : 32) : (shot ? 114 : 118);
  return width() - inset;
}

void TradeCardContent::_paintBrand(QPainter& p, const QRectF& row, double icon, double size) {
  const QPixmap& mark = shareAppIcon();
  if (!mark.isNull()) p.drawPixmap(QRectF(row.left(), row.top(), icon, icon), mark, mark.rect());
  p.setFont(shareFont(size, 700));
  p.setPen(QColor(0xB0, 0xB8, 0xC4));
  p.drawText(QRectF(row.left() + icon + (icon > 22 ? 8 : 7), row.top(), row.width() - icon - 8, icon),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plix"));
}

void TradeCardContent::_paintTickerRow(QPainter& p, const QRectF& row, double size, double spacing) {
  const QFont tickerFont = shareFont(size, 700, spacing);
  const DirectionBadge badge = shareDirectionBadge(_in.direction);
  const QFont badgeFont = shareFont(13, badge.hasBackground ? 400 : 600);
  // The badge's width is reserved first, so a long ticker is cut before the badge is: 10 px of
  // gap, the text and, with a background, 8 px of padding on each side.
  const double badgeWidth =
      _in.direction.isEmpty() ? 0 : 10 + QFontMetricsF(badgeFont).horizontalAdvance(badge.text) + (badge.hasBackground ? 16 : 0);
  const QString ticker = elided(tickerFont, _in.ticker.isEmpty() ? QStringLiteral("--") : _in.ticker,
                                std::max(0.0, row.width() - badgeWidth));
  p.setFont(tickerFont);
  p.setPen(kWhite);
  p.drawText(QRectF(row.left(), row.top(), row.width(), size), Qt::AlignLeft | Qt::AlignVCenter, ticker);
  if (_in.direction.isEmpty()) return;
  const double x = row.left() + QFontMetricsF(tickerFont).horizontalAdvance(ticker) + 10;
  const double textWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge.text);
  const double bh = 13 + 6;
  const QRectF box(x, row.top() + (size - bh) / 2, textWidth + (badge.hasBackground ? 16 : 0), bh);
  if (badge.hasBackground) {
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, shareTradeCardWithAlpha(badge.color, 0.15));
  }
  p.setFont(badgeFont);
  p.setPen(badge.color);
  p.drawText(box, Qt::AlignCenter, badge.text);
}

void TradeCardContent::_paintSource(QPainter& p, double top, double inset) {
  if (_in.sourceLine.isEmpty()) {
    if (_strip) _strip->hide();
    return;
  }
  const QFont f = shareFont(10);
  p.setFont(f);
  p.setPen(kShareTradeCardGrey);
  const QRectF line(inset, top + 6, width() - 2 * inset, shareTradeCardLineHeight(f));
  p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, elided(f, _in.sourceLine, line.width()));
  if (_strip && _in.rithmic) {
    // The strip is a child widget that paints itself; here it is only placed under the source
    // line, so its position follows from the last paint.
    _strip->setGeometry(static_cast<int>(inset), static_cast<int>(line.bottom() + 3), static_cast<int>(line.width()),
                        _strip->sizeHint().height());
    _strip->show();
  }
}

void TradeCardContent::_paintHeroAmount(QPainter& p, const QRectF& box, double size, Qt::Alignment align) {
  const QColor colour = _in.hero ? accent() : kShareTradeCardGrey;
  const QString amount = heroAmountText();
  const QString suffix = heroSuffix();
  const QFont amountFont = shareFont(size, 800, 0, true);
  const QFont suffixFont = shareFont(size / 3, 600, 0, true);
  const double amountWidth = QFontMetricsF(amountFont).horizontalAdvance(amount);
  const double suffixWidth = suffix.isEmpty() ? 0 : QFontMetricsF(suffixFont).horizontalAdvance(QLatin1Char(' ') + suffix);
  const double total = amountWidth + suffixWidth;
  // Scaled down to fit, never up.
  const double scale = total > box.width() && total > 0 ? box.width() / total : 1.0;
  const double h = size * 0.88;
  p.save();
  // A total of 800 px in a 400 px box is scaled by 0.5, so an 88 px line becomes 44 px. It then
  // rests on the box's bottom or is centred in it, whichever `align` asks for.
  const double y = align & Qt::AlignBottom ? box.bottom() - h * scale : box.center().y() - h * scale / 2;
  p.translate(box.left(), y);
  p.scale(scale, scale);
  p.setFont(amountFont);
  p.setPen(colour);
  const QFontMetricsF fm(amountFont);
  // Line height 0.88: the baseline sits at the box's bottom less the descent share.
  const double baseline = h - (h - fm.ascent() * 0.88) * 0.3;
  // At size 80, h is 70.4; a font ascent of 70 counts as 61.6, and the baseline lands 2.64 px
  // above the bottom, at 67.76.
  p.drawText(QPointF(0, baseline), amount);
  if (!suffix.isEmpty()) {
    p.setFont(suffixFont);
    p.setPen(shareTradeCardWithAlpha(colour, 0.5));
    p.drawText(QPointF(amountWidth, baseline), QLatin1Char(' ') + suffix);
  }
  p.restore();
}

void TradeCardContent::_paintMetrics(QPainter& p, const QRectF& row, bool separators, double labelSize,
                                     double valueSize) {
  if (_in.metrics.empty()) return;
  const double share = row.width() / _in.metrics.size();
  const QFont labelFont = shareFont(labelSize, 400, 0.4);
  // Has to agree with the 5 and 3 px used for the metrics' height in paintEvent() and _relayout():
  // value size 15 gives 5, size 12 gives 3.
  const double gap = valueSize > 12 ? 5 : 3;
  for (size_t i = 0; i < _in.metrics.size(); ++i) {
    const auto& m = _in.metrics[i];
    double x = row.left() + i * share;
    double w = share;
    if (separators && i > 0) {
      p.fillRect(QRectF(x, row.top() + (row.height() - 24) / 2, 1, 24), QColor(0x16, 0x16, 0x16));
      // 1 px for the rule and 12 px of air. In a 424 px row with four metrics each cell has 106
      // px, which leaves 93 px for the text after a rule.
      x += 13;
      w -= 13;
    }
    p.setFont(labelFont);
    p.setPen(kShareTradeCardGrey);
    const double lh = shareTradeCardLineHeight(labelFont);
    p.drawText(QRectF(x, row.top(), w, lh), Qt::AlignLeft | Qt::AlignVCenter, elided(labelFont, m.label, w));
    const QFont valueFont = shareFont(valueSize, m.weight.value_or(500), 0, true);
    p.setFont(valueFont);
    p.setPen(m.color);
    p.drawText(QRectF(x, row.top() + lh + gap, w, shareTradeCardLineHeight(valueFont)), Qt::AlignLeft | Qt::AlignVCenter,
               elided(valueFont, m.value, w));
  }
}

void TradeCardContent::_paintStamp(QPainter& p, QPointF topRight) {
  const QRectF box(topRight.x() - kStampWidth, topRight.y(), kStampWidth, kStampWidth);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  p.fillPath(path, Qt::white);
  paintQrCode(p, box.adjusted(1, 1, -1, -1), _in.verificationUrl);
  const QRectF label(box.left(), box.bottom() + 5, kStampWidth, 12);
  const QFont f = shareFont(9, 500, 0.1);
  const QString text = QStringLiteral("Verified by Plix");
  const double w = 11 + 3 + QFontMetricsF(f).horizontalAdvance(text);
  // The disc, the gap and the text are one line, shrunk together when wider than the 78 px plate:
  // 104 px are drawn at 0.75.
  const double scale = std::min(1.0, label.width() / w);
  p.save();
  p.translate(label.left() + (label.width() - w * scale) / 2, label.top());
  p.scale(scale, scale);
  // The verified mark: a green disc with a tick.
  p.setPen(Qt::NoPen);
  p.setBrush(kShareTradeCardGreen);
  p.drawEllipse(QRectF(0, 0.5, 11, 11));
  p.setPen(QPen(QColor(0x0C, 0x0C, 0x0C), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(5, 8), QPointF(8.2, 4)}));
  p.setFont(f);
  p.setPen(kShareTradeCardGrey);
  p.drawText(QRectF(14, 0, w, 12), Qt::AlignLeft | Qt::AlignVCenter, text);
  p.restore();
}

void TradeCardContent::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card(rect());
  // Comes before the other drawing because it leaves the clip at the rounded tile, which trims the
  // glows, the mark and the footer at the corners.
  paintShareCardTile(p, card);
  const QColor acc = accent();
  const bool verified = !_in.verificationUrl.isEmpty();
  const QPixmap& mark = shareAppIcon();

  if (_in.screenshotPath.isEmpty()) {
    const double W = width(), H = height();
    paintShareGlows(p, card, acc);
    if (!mark.isNull()) {
      p.setOpacity(0.06);
      // Reaches 80 px past the right and bottom edges, so 240 of its 320 px show in each
      // direction.
      p.drawPixmap(QRectF(W + 80 - 320, H + 80 - 320, 320, 320), mark, mark.rect());
      p.setOpacity(1);
    }
    const double right = topRowsRight();
    double y = 26;
    _paintBrand(p, QRectF(32, y, right - 32, 24), 24, 14);
    y += 24 + 20;
    _paintTickerRow(p, QRectF(32, y, right - 32, 28), 28, -0.56);
    y += 28 + 5;
    const QFont dateFont = shareFont(10);
    p.setFont(dateFont);
    p.setPen(kShareTradeCardGrey);
    p.drawText(QRectF(32, y, right - 32, shareTradeCardLineHeight(dateFont)), Qt::AlignLeft | Qt::AlignVCenter,
               elided(dateFont, _in.dateTimeLine, right - 32));
    y += shareTradeCardLineHeight(dateFont);
    _paintSource(p, y, 32);
    y += _sourceBlockHeight();

    // From the bottom: footer, metrics, divider; the hero takes what is left.
    const double footerH = 14 + shareTradeCardLineHeight(shareFont(14, 500)) + 14;
    // Same parts as _paintMetrics() draws, with 16 px above and below. Without metrics it is 0 and
    // the divider sits right on the footer.
    const double metricsH =
        _in.metrics.empty() ? 0 : 16 + shareTradeCardLineHeight(shareFont(9)) + 5 + shareTradeCardLineHeight(shareFont(15)) + 16;
    const double footerTop = H - footerH;
    const double metricsTop = footerTop - metricsH;
    const double dividerTop = metricsTop - 1;
    paintShareFooter(p, QRectF(0, footerTop, W, footerH), QColor(0x0E, 0x0E, 0x0E), 32, _in.displayName, 14, 11, 14);
    // With no metrics the height passed is negative, but _paintMetrics() returns before using it.
    _paintMetrics(p, QRectF(32, metricsTop + 16, W - 64, metricsH - 32), false, 9, 15);
    paintShareDivider(p, QRectF(0, dividerTop, W, 1), acc, 0.55);

    const QRectF heroArea(32, y, W - 64, dividerTop - y);
    const QFont labelFont = shareFont(10, 400, 1.0);
    const double labelH = shareTradeCardLineHeight(labelFont);
    const double amountH = 100 * 0.88;
    const bool hasR = _in.hero && _in.hero->rText;
    const double rH = hasR ? 10 + shareTradeCardLineHeight(shareFont(14)) : 0;
    const double columnH = labelH + 4 + amountH + rH;
    double cy = heroArea.top() + (heroArea.height() - columnH) / 2;
    p.setFont(labelFont);
    p.setPen(shareTradeCardWithAlpha(acc, 0.5));
    p.drawText(QRectF(32, cy, W - 64, labelH), Qt::AlignLeft | Qt::AlignVCenter,
               _in.hero ? _in.hero->label : QStringLiteral("PnL"));
    cy += labelH + 4;
    _paintHeroAmount(p, QRectF(32, cy, W - 64, amountH), 100, Qt::AlignVCenter);
    cy += amountH;
    if (hasR) {
      p.setFont(shareFont(14, 400, 0, true));
      p.setPen(shareTradeCardWithAlpha(acc, 0.35));
      p.drawText(QRectF(32, cy + 10, W - 64, shareTradeCardLineHeight(shareFont(14))), Qt::AlignLeft | Qt::AlignVCenter,
                 *_in.hero->rText);
    }
    if (verified) _paintStamp(p, QPointF(W - 24, 22));
    return;
  }

  // With a screenshot: header, image, footer.
  const double W = 480;
  const QRectF header(0, 0, W, _headerHeight);
  p.save();
  // Intersected with the tile's clip, so the rounded top corners stay cut while the glows and the
  // mark end at the header; restore() brings the tile's clip back for the image and the footer.
  p.setClipRect(header, Qt::IntersectClip);
  paintShareGlows(p, header, acc);
  if (!mark.isNull()) {
    p.setOpacity(0.05);
    p.drawPixmap(QRectF(W + 70 - 260, _headerHeight - 44 - 260, 260, 260), mark, mark.rect());
    p.setOpacity(1);
  }
  p.restore();
  const double right = topRowsRight();
  double y = 20;
  _paintBrand(p, QRectF(28, y, right - 28, 22), 22, 13);
  y += 22 + 10;
  const QFont dateFont = shareFont(10);
  p.setFont(dateFont);
  p.setPen(kShareTradeCardGrey);
  p.drawText(QRectF(28, y, right - 28, shareTradeCardLineHeight(dateFont)), Qt::AlignLeft | Qt::AlignVCenter,
             elided(dateFont, _in.dateTimeLine, right - 28));
  y += shareTradeCardLineHeight(dateFont);
  _paintSource(p, y, 28);
  y += _sourceBlockHeight() + 8;
  _paintTickerRow(p, QRectF(28, y, right - 28, 34), 34, -0.68);
  y += 34 + 10;

  const QFont labelFont = shareFont(9, 400, 0.9);
  const QString label = _in.hero ? _in.hero->label : QStringLiteral("PnL");
  const double labelW = QFontMetricsF(labelFont).horizontalAdvance(label);
  const double amountH = 80 * 0.88;
  p.setFont(labelFont);
  p.setPen(shareTradeCardWithAlpha(acc, 0.4));
  p.drawText(QRectF(28, y + amountH - 6 - shareTradeCardLineHeight(labelFont), labelW + 1, shareTradeCardLineHeight(labelFont)),
             Qt::AlignLeft | Qt::AlignVCenter, label);
  // A 30 px label puts the amount at 72 with 380 px of width, ending at 452, which leaves the
  // right margin of 28.
  _paintHeroAmount(p, QRectF(28 + labelW + 14, y, W - 56 - labelW - 14, amountH), 80, Qt::AlignBottom);
  y += amountH;
  if (_in.hero && _in.hero->rText) {
    p.setFont(shareFont(13, 400, 0, true));
    p.setPen(shareTradeCardWithAlpha(acc, 0.3));
    p.drawText(QRectF(28, y + 6, W - 56, shareTradeCardLineHeight(shareFont(13))), Qt::AlignLeft | Qt::AlignVCenter,
               *_in.hero->rText);
    y += 6 + shareTradeCardLineHeight(shareFont(13));
  }
  y += 16;
  if (!_in.metrics.empty()) {
    const double mh = shareTradeCardLineHeight(shareFont(8)) + 3 + shareTradeCardLineHeight(shareFont(12));
    _paintMetrics(p, QRectF(28, y, W - 56, mh), true, 8, 12);
    y += mh + 14;
  }
  // Fills the last pixel row of the header, the one _relayout() adds for it.
  paintShareDivider(p, QRectF(0, _headerHeight - 1, W, 1), acc, 0.55);
  if (_shotReadable) p.drawImage(_shotRect, _shot);
  const double footerTop = _shotRect.bottom();
  // Takes all the height that is left, so the rounding up of the widget's height falls into the
  // footer and no gap opens below it.
  paintShareFooter(p, QRectF(0, footerTop, W, height() - footerTop), QColor(0x0A, 0x0A, 0x0A), 28, _in.displayName, 12,
                   10, 12);
  if (verified) _paintStamp(p, QPointF(W - 22, 18));
}

}  // namespace vp
