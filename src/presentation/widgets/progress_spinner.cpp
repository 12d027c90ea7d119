/*
 * Draws a three-quarter arc in a 36 px box at the widget's centre and turns it with a timer that
 * starts on show and stops on hide, so a hidden spinner costs no ticks.
 */
#include "presentation/widgets/progress_spinner.h"

#include <QPainter>
#include <QTimerEvent>

#include "presentation/theme/app_colors.h"

namespace vp {

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpProgressSpinner"));
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
  p.setPen(QPen(colors::accent, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(box, -_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*) {
  if (!_timer) _timer = startTimer(16);
}

void ProgressSpinner::hideEvent(QHideEvent*) {
  if (_timer) killTimer(_timer);
  _timer = 0;
}

void ProgressSpinner::timerEvent(QTimerEvent* e) {
  if (e->timerId() != _timer) return;
  // 6 degrees every 16 ms gives a turn in 60 ticks, just under a second.
  _angle = (_angle + 6) % 360;
  update();
}

}  // namespace vp
