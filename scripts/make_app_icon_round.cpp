// Draws assets/app_icon_round.png, the round mark of the share cards and the sidebar:
// a dark disc with a green ring and a rising three-step line.
//   g++ -std=c++20 -fPIC scripts/make_app_icon_round.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkicon
//   QT_QPA_PLATFORM=offscreen /tmp/mkicon assets/app_icon_round.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int size = 256;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient fill(QPointF(size * 0.35, size * 0.3), size * 0.75);
  fill.setColorAt(0, QColor(0x22, 0x2A, 0x30));
  fill.setColorAt(1, QColor(0x0E, 0x11, 0x14));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(4, 4, size - 8, size - 8));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x4D, 0x9C, 0x76), 10));
  p.drawEllipse(QRectF(14, 14, size - 28, size - 28));
  QPainterPath line;
  line.moveTo(64, 176);
  line.lineTo(108, 132);
  line.lineTo(140, 156);
  line.lineTo(192, 92);
  p.setPen(QPen(QColor(0xF5, 0xF5, 0xF7), 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(line);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4D, 0x9C, 0x76));
  p.drawEllipse(QPointF(192, 92), 14, 14);
  p.end();
  return image.save(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app_icon_round.png")) ? 0 : 1;
}
