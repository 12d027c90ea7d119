#include "presentation/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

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
