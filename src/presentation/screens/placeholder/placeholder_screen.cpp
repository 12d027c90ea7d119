#include "presentation/screens/placeholder/placeholder_screen.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"

namespace vp {

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), _title(title) {
  setObjectName(QStringLiteral("PlaceholderScreen"));
  setAccessibleName(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 28, 32, 28);
  layout->setSpacing(6);
  auto* heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setPixelSize(22);
  f.setWeight(QFont::DemiBold);
  heading->setFont(f);
  QPalette p = heading->palette();
  p.setColor(QPalette::WindowText, colors::text);
  heading->setPalette(p);
  layout->addWidget(heading);
  if (!detail.isEmpty()) {
    auto* line = new QLabel(detail, this);
    QPalette lp = line->palette();
    lp.setColor(QPalette::WindowText, colors::secondaryText);
    line->setPalette(lp);
    line->setWordWrap(true);
    layout->addWidget(line);
  }
  layout->addStretch(1);
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colors::windowBackground);
}

}  // namespace vp
