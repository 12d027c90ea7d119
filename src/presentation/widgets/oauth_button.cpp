/*
 * Paints the whole button by hand: hover fill, outline, then either the spinner or the centred
 * mark and label. setLoading switches between the two, blocks taps and runs the timer, whose ticks
 * turn the spinner and request a repaint.
 */
#include "presentation/widgets/oauth_button.h"

#include <QPainter>
#include <QSvgRenderer>

#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

QSvgRenderer& googleMark() {
  static QSvgRenderer renderer(QStringLiteral(":/assets/google_logo.svg"));
  return renderer;
}

}  // namespace

OAuthButton::OAuthButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _label(label), _onPressed(std::move(onPressed)) {
  setFixedHeight(44);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  refreshInteractivity();
}

void OAuthButton::setLoading(bool loading) {
  _loading = loading;
  // The timer id doubles as the running flag, so a repeated setLoading(true) starts no second
  // timer.
  if (_loading && !_spinnerTimer) _spinnerTimer = startTimer(16);
  if (!_loading && _spinnerTimer) {
    killTimer(_spinnerTimer);
    _spinnerTimer = 0;
  }
  refreshInteractivity();
  update();
}

void OAuthButton::tapped() {
  if (_onPressed && !_loading) _onPressed();
}

void OAuthButton::timerEvent(QTimerEvent*) {
  _spinnerAngle = (_spinnerAngle + 12) % 360;
  update();
}

QFont OAuthButton::labelFont() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  return f;
}

void OAuthButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1-pixel outline sharp and inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::text, 0.04 * hoverProgress()));
  p.drawRoundedRect(box, 10, 10);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 10, 10);
  const double cy = height() / 2.0;
  if (_loading) {
    p.setPen(QPen(colors::text, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow counter-clockwise, hence the minus for a
    // clockwise turn.
    p.drawArc(QRectF(width() / 2.0 - 8, cy - 8, 16, 16), -_spinnerAngle * 16, 270 * 16);
    return;
  }
  const QFont f = labelFont();
  const QFontMetrics fm(f);
  const int textW = fm.horizontalAdvance(_label);
  // Mark 18, gap 10, then the text: at width 200 with a 100-pixel label, x is 36 and the text
  // starts at 64.
  const double x = (width() - (18 + 10 + textW)) / 2.0;
  googleMark().render(&p, QRectF(x, cy - 9, 18, 18));
  p.setFont(f);
  p.setPen(colors::text);
  p.drawText(QRectF(x + 28, 0, width() - x - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

}  // namespace vp
