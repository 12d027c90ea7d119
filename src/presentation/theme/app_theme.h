#pragma once
// The application look: a proxy style over Fusion, a fixed dark palette and a small
// style sheet. Dark is the only look ever shown, whatever the desktop prefers.
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QApplication;

namespace vp {

// The fifteen text roles; each carries the app family and one colour, no size.
enum class TextRole {
  displayLarge, displayMedium, displaySmall,
  headlineLarge, headlineMedium, headlineSmall,
  titleLarge, titleMedium, titleSmall,
  bodyLarge, bodyMedium, bodySmall,
  labelLarge, labelMedium, labelSmall,
};

class AppStyle : public QProxyStyle {
 public:
  AppStyle();
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void polish(QPalette& palette) override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

struct AppTheme {
  static constexpr int tooltipDelayMs = 400;

  static QPalette darkPalette();
  static QPalette lightPalette();  // built for completeness; never installed
  static QString darkStyleSheet();
  // The font of a text role (family, weight) in the app family; colour is the palette's.
  static QFont textFont(TextRole role);
  // Installs the dark look on the whole application: style, palette, sheet, font.
  static void installDark(QApplication& app);
};

}  // namespace vp
