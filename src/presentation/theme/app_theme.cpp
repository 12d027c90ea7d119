#include "presentation/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <vector>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"

namespace vp {

namespace {

QString family() {
  // loadAppFonts() leaves the application font on the app family.
  return QApplication::font().family();
}

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTip_WakeUpDelay:
      return AppTheme::tooltipDelayMs;
    case SH_ToolTip_FallAsleepDelay:
      return 0;  // every tooltip waits its full delay again
    case SH_Menu_Scrollable:
      return 1;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      return 18;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void AppStyle::polish(QPalette& palette) { palette = AppTheme::darkPalette(); }

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QAbstractButton*>(widget)) widget->setCursor(Qt::PointingHandCursor);
}

// Check boxes are round: green tinted fill and mark when checked, a ring when not.
void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (element != PE_IndicatorCheckBox) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const bool enabled = option->state & State_Enabled;
  const bool checked = option->state & State_On;
  const bool hovered = option->state & State_MouseOver;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
  if (hovered && enabled) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors::withOpacity(colors::accent, 0.08));
    painter->drawEllipse(QRectF(option->rect));
  }
  if (checked && enabled) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors::withOpacity(colors::accent, 0.22));
  } else {
    painter->setBrush(Qt::NoBrush);
    painter->setPen(checked ? Qt::NoPen : QPen(enabled ? colors::hoveredBorder : colors::divider, 1.5));
  }
  if (!enabled && checked) painter->setPen(QPen(colors::divider, 1.5));
  painter->drawEllipse(box);
  if (checked) {
    QPainterPath mark;
    const QRectF r = box.adjusted(box.width() * 0.25, box.height() * 0.3, -box.width() * 0.25, -box.height() * 0.3);
    mark.moveTo(r.left(), r.center().y());
    mark.lineTo(r.left() + r.width() * 0.38, r.bottom());
    mark.lineTo(r.right(), r.top());
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(enabled ? colors::accent : colors::secondaryText, 1.8, Qt::SolidLine, Qt::RoundCap,
                         Qt::RoundJoin));
    painter->drawPath(mark);
  }
  painter->restore();
}

// A long scroll bar is drawn onto a picture of itself a stretch at a time. Its base drawing
// strokes its edges a pixel at a time, and the raster engine hands every batch of more than
// about a hundred such pixels to its worker threads: a 1920 px bar woke them dozens of times
// a paint and waited for each, over a millisecond. Held to a stretch no edge yields such a
// batch; the pixels are those of drawing the bar whole. The picture is copied when it is
// opaque, the same as drawing in place; a bar that lets its background through is drawn in
// place as it always was.
void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  constexpr int kStretch = 32;
  const QRect r = option ? option->rect : QRect();
  const bool horizontal = r.width() >= r.height();
  const int length = horizontal ? r.width() : r.height();
  QPaintDevice* device = painter ? painter->device() : nullptr;
  // Only a scroll bar painting itself: its box is the widget's, at the origin, and what the
  // base style draws past the box (some of it does) is cut away by the widget's bounds.
  if (control != CC_ScrollBar || !widget || widget->rect() != r || length <= 2 * kStretch || !device ||
      !painter->paintEngine() ||
      painter->paintEngine()->type() != QPaintEngine::Raster || painter->opacity() < 1.0 ||
      painter->transform().type() > QTransform::TxTranslate ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const qreal ratio = device->devicePixelRatioF();
  QImage picture(qCeil(r.width() * ratio), qCeil(r.height() * ratio), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPaintEngine* engine = picture.paintEngine();
  const int pixels = horizontal ? picture.width() : picture.height();
  const int step = qCeil(kStretch * ratio);
  auto opaque = [&picture](const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = area.left(); x <= area.right(); ++x)
        if (qAlpha(line[x]) != 255) return false;
    }
    return true;
  };
  // Where the bar's parts begin and end along it. A stretch away from them is drawn on a
  // picture of its own, a little wider than itself, so that not even the stroking of the long
  // edges goes past it; one holding a part's end is drawn on the whole picture held to the
  // stretch, as the corners of an outline come out as on the whole bar only so.
  std::vector<int> ends{0, pixels};
  for (const SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSlider, SC_ScrollBarGroove,
                                SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
    const QRect box = subControlRect(control, option, part, widget);
    if (box.isEmpty()) continue;
    ends.push_back(qFloor((horizontal ? box.left() : box.top()) * ratio));
    ends.push_back(qCeil(((horizontal ? box.right() : box.bottom()) + 1) * ratio));
  }
  constexpr int kMargin = 4;
  QImage piece;
  for (int at = 0; at < pixels; at += step) {
    const int size = std::min(step, pixels - at);
    const QRect stretch = horizontal ? QRect(at, 0, size, picture.height()) : QRect(0, at, picture.width(), size);
    const bool holdsAnEnd = std::any_of(ends.begin(), ends.end(), [&](int end) {
      return end >= at - kMargin && end <= at + size + kMargin;
    });
    if (!holdsAnEnd) {
      const QRect drawn = horizontal ? stretch.adjusted(-kMargin, 0, kMargin, 0) : stretch.adjusted(0, -kMargin, 0, kMargin);
      if (piece.size() != drawn.size()) {
        piece = QImage(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        piece.setDevicePixelRatio(ratio);
      }
      piece.fill(Qt::transparent);
      {
        QPainter p(&piece);
        p.setRenderHints(painter->renderHints());
        p.setFont(painter->font());
        p.setLayoutDirection(painter->layoutDirection());
        p.translate(-QPointF(drawn.topLeft()) / ratio);
        QProxyStyle::drawComplexControl(control, option, &p, widget);
      }
      QPainter into(&picture);
      into.setCompositionMode(QPainter::CompositionMode_Source);
      into.drawImage(QRectF(QPointF(stretch.topLeft()) / ratio, QSizeF(stretch.size()) / ratio), piece,
                     QRectF(QPointF(stretch.topLeft() - drawn.topLeft()), QSizeF(stretch.size())));
      continue;
    }
    engine->setSystemClip(QRegion(stretch));
    {
      QPainter p(&picture);
      p.setRenderHints(painter->renderHints());
      p.setFont(painter->font());
      p.setLayoutDirection(painter->layoutDirection());
      QProxyStyle::drawComplexControl(control, option, &p, widget);
    }
    engine->setSystemClip(QRegion());
    // The first stretch tells a bar that lets its background through.
    if (at == 0 && !opaque(stretch)) {
      engine->setSystemClip(QRegion());
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
  }
  engine->setSystemClip(QRegion());
  if (!opaque(picture.rect())) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  painter->drawImage(QPoint(0, 0), picture);
}

QPalette AppTheme::darkPalette() {
  QPalette p;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, colors::surface);
    p.setColor(group, QPalette::WindowText, colors::text);
    p.setColor(group, QPalette::Base, colors::surface);
    p.setColor(group, QPalette::AlternateBase, colors::elevated);
    p.setColor(group, QPalette::ToolTipBase, colors::elevated);
    p.setColor(group, QPalette::ToolTipText, colors::text);
    p.setColor(group, QPalette::PlaceholderText, colors::secondaryText);
    p.setColor(group, QPalette::Text, colors::text);
    p.setColor(group, QPalette::Button, colors::elevated);
    p.setColor(group, QPalette::ButtonText, colors::text);
    p.setColor(group, QPalette::BrightText, colors::white);
    p.setColor(group, QPalette::Highlight, colors::primary);
    p.setColor(group, QPalette::HighlightedText, colors::onPrimary);
    p.setColor(group, QPalette::Link, colors::accent);
    p.setColor(group, QPalette::Light, colors::hoveredBorder);
    p.setColor(group, QPalette::Midlight, colors::divider);
    p.setColor(group, QPalette::Mid, colors::divider);
    p.setColor(group, QPalette::Dark, colors::schemeBackground);
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, colors::disabledText);
  p.setColor(QPalette::Disabled, QPalette::Text, colors::disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, colors::disabledText);
  return p;
}

QPalette AppTheme::lightPalette() {
  QPalette p;
  const QColor ink = QColor::fromRgbF(0, 0, 0, 0.87f);
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::ButtonText, ink);
  p.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0, 0, 0, 0.54f));
  p.setColor(QPalette::Highlight, colors::accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

QString AppTheme::darkStyleSheet() {
  // Only what the palette and the proxy style cannot say.
  return QStringLiteral(
      // Widgets' tool tips show as the kit's bubble; the few the platform still draws (item
      // views) get a plain opaque box: no shaped or translucent window to go blank.
      "QToolTip { background: #1A1D22; color: #F5F5F7; border: 1px solid #262A32;"
      " padding: 6px 10px; font-size: 12px; font-weight: 500; opacity: 255; }"
      "QMenu { background: #1A1D22; border: 1px solid #262A32; border-radius: 14px; padding: 4px; }"
      "QMenu::item { color: #F5F5F7; padding: 6px 12px; border-radius: 6px; }"
      "QMenu::item:selected { background: rgba(77,156,118,26); }"
      "QDialog { background: #1A1D22; }"
      "QLineEdit, QPlainTextEdit, QTextEdit { background: transparent; color: #F5F5F7;"
      " border: 1px solid #262A32; border-radius: 8px; padding: 6px 8px; font-size: 13px;"
      " selection-background-color: #14533B; }"
      "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: #4D9C76; }"
      "QPushButton { background: #1A1D22; color: #F5F5F7; border: 1px solid #262A32; border-radius: 10px;"
      " padding: 10px 14px; font-size: 14px; font-weight: 500; }"
      "QPushButton:flat { background: transparent; border: none; color: #9E9EA3; padding: 8px 10px; }"
      "QScrollBar:vertical { background: transparent; width: 8px; }"
      "QScrollBar::handle:vertical { background: #262A32; border-radius: 4px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
      "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: #262A32; }");
}

QFont AppTheme::textFont(TextRole role) {
  QFont f(family());
  switch (role) {
    case TextRole::titleLarge:
      f.setWeight(QFont::DemiBold);
      break;
    case TextRole::titleMedium:
    case TextRole::titleSmall:
    case TextRole::labelLarge:
      f.setWeight(QFont::Medium);
      break;
    case TextRole::bodyLarge:
    case TextRole::bodyMedium:
    case TextRole::bodySmall:
    case TextRole::labelMedium:
    case TextRole::labelSmall:
      f.setWeight(QFont::Normal);
      break;
    default:
      break;  // display and headline roles keep the default weight
  }
  return f;
}

void AppTheme::installDark(QApplication& app) {
  const QString fam = loadAppFonts();
  QFont font(fam);
  font.setPixelSize(14);
  app.setFont(font);
  app.setStyle(new AppStyle);  // the application owns the style
  app.setPalette(darkPalette());
  app.setStyleSheet(darkStyleSheet());
  installKitToolTips(app);
}

}  // namespace vp
