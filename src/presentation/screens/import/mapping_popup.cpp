#include "presentation/screens/import/mapping_popup.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/popup_shadow.h"

namespace vp {

namespace {

class MappingPopupPopupPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A click on the panel's own padding is no click outside.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

}  // namespace

QWidget* popupSectionHeader(const QString& text) {
  auto* caption = new ElidedText(text, colors::secondaryText);
  caption->setPixelSize(11);
  caption->setWeight(500);
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(8, 8, 8, 2);
  line->addWidget(caption);
  return holder;
}

QScrollArea* popupScroll(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

QString oneLineText(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) c = QLatin1Char(' ');
  }
  return out;
}

void paintOneLine(QPainter& p, const QRect& box, const QString& text, const QFont& font, const QColor& color) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetrics(font).elidedText(oneLineText(text), Qt::ElideRight, box.width()));
}

QFont mappingFont(const QFont& base, int pixelSize, int weight, bool italic) {
  QFont f = base;
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  return f;
}

ElidedText::ElidedText(const QString& text, QColor color, QWidget* parent)
    : QWidget(parent), _text(text), _color(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setPixelSize(13);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text) {
  _text = text;
  updateGeometry();
  update();
}

void ElidedText::setItalic(bool italic) {
  QFont f = font();
  f.setItalic(italic);
  setFont(f);
}

void ElidedText::setWeight(int weight) {
  QFont f = font();
  f.setWeight(QFont::Weight(weight));
  setFont(f);
}

void ElidedText::setPixelSize(int size) {
  QFont f = font();
  f.setPixelSize(size);
  setFont(f);
}

void ElidedText::setTabular(bool tabular) {
  if (tabular) setFont(tabularFont(font()));
}

QString ElidedText::shownText() const {
  return fontMetrics().elidedText(oneLineText(_text), Qt::ElideRight, width());
}

QSize ElidedText::sizeHint() const {
  const QFontMetrics m = fontMetrics();
  return {m.horizontalAdvance(oneLineText(_text)) + 1, m.height() + 2};
}

void ElidedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(_color);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

void paintMappingGlyph(QPainter& p, MappingGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case MappingGlyph::unfoldMore:
      p.drawPolyline(QPolygonF({{8, 9}, {12, 5}, {16, 9}}));
      p.drawPolyline(QPolygonF({{8, 15}, {12, 19}, {16, 15}}));
      break;
    case MappingGlyph::info:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 7.8), 1.3, 1.3);
      break;
    case MappingGlyph::split: {
      QPainterPath path;
      path.moveTo(12, 21);
      path.lineTo(12, 13);
      path.lineTo(6, 5);
      path.moveTo(12, 13);
      path.lineTo(18, 5);
      p.drawPath(path);
      p.drawPolyline(QPolygonF({{4, 9}, {5, 4}, {10, 4.5}}));
      p.drawPolyline(QPolygonF({{14, 4.5}, {19, 4}, {20, 9}}));
      break;
    }
    case MappingGlyph::checkCircle:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
      p.setPen(QPen(colors::windowBackground, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}));
      break;
    case MappingGlyph::arrow:
      p.drawLine(QPointF(4, 12), QPointF(19, 12));
      p.drawPolyline(QPolygonF({{14, 7}, {19, 12}, {14, 17}}));
      break;
  }
  p.restore();
}

GlyphView::GlyphView(MappingGlyph glyph, QColor color, int size, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _color(color) {
  setFixedSize(size, size);
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintMappingGlyph(p, _glyph, QRectF(rect()), _color);
}

MappingPopup::~MappingPopup() {
  // The owner leaves the screen: its popup goes with it, no callback runs.
  if (_layer) delete _layer.data();
}

QWidget* MappingPopup::open(QWidget* trigger, std::function<void()> onOutsideClick) {
  close();
  auto* layer = new OverlayLayer(trigger);
  layer->setObjectName(QStringLiteral("vpMappingPopupLayer"));
  layer->setOutsideClickHandler(std::move(onOutsideClick));
  auto* panel = new MappingPopupPopupPanel(layer);
  panel->setObjectName(QStringLiteral("vpMappingPopup"));
  applyPopupShadow(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  _layer = layer;
  _panel = panel;
  return panel;
}

void MappingPopup::follow(QWidget* trigger, Place place) {
  if (!_layer) return;
  QPointer<QWidget> panel = _panel;
  QPointer<QWidget> layer = _layer;
  auto* follower = new AnchorFollower(trigger, layer, [panel, layer, place](const QRect* r) {
    if (!panel || !layer) return;
    if (!r) {
      panel->hide();
      return;
    }
    panel->setGeometry(place(*r, layer->size()));
    panel->show();
    panel->raise();
  });
  follower->refresh();
}

void MappingPopup::close() {
  if (!_layer) return;
  QWidget* layer = _layer.data();
  _layer = nullptr;
  _panel = nullptr;
  layer->hide();
  layer->deleteLater();  // an entry of it may be in its own click handler
}

}  // namespace vp
