#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"

#include <QLabel>
#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

QFont menteeTabFont(int px, int weight) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QLabel* menteeTabMessage(const QString& text, QWidget* parent, int px) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("menteeTabMessage"));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(menteeTabFont(px));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  return label;
}

MenteeDividerBar::MenteeDividerBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("menteeDividerBar"));
  setFixedHeight(24);
}

void MenteeDividerBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
  p.fillRect(QRect(0, 0, width(), 1), colors::divider);
  p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
}

QWidget* makeMenteeTradeImagesPreview(state::ProviderContainer&, const state::JsonMapList&, QWidget* parent) {
  auto* w = menteeTabMessage(QStringLiteral("Trade images"), parent, 12);
  w->setObjectName(QStringLiteral("menteeTradeImagesPreview"));
  return w;
}

QWidget* makeMenteeEntryScreenshotPanel(state::ProviderContainer&, const std::string&, QWidget* parent) {
  auto* w = menteeTabMessage(QStringLiteral("Screenshot"), parent, 12);
  w->setObjectName(QStringLiteral("menteeEntryScreenshotPanel"));
  return w;
}

QWidget* makeMenteeSetupImageTile(state::ProviderContainer&, const std::string&, QWidget* parent) {
  auto* w = menteeTabMessage(QString(), parent, 12);
  w->setObjectName(QStringLiteral("menteeSetupImagePanel"));
  w->setFixedHeight(120);
  return w;
}

}  // namespace vp
