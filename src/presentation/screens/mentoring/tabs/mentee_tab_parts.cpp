#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"

#include <QLabel>
#include <QPainter>

#include "domain/mentoring/mentee_snapshot.h"

#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"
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

QWidget* makeMenteeTradeImagesPreview(state::ProviderContainer& container, const state::JsonMapList& images,
                                      QWidget* parent) {
  // Until the trades table's screenshot preview can be shown here, the trade's first image.
  auto* w = new MenteeScreenshotPanel(container, images.empty() ? std::string() : mentoring::rowText(images.front(), "storage_path"),
                                      MenteeScreenshotPanel::Look::inPanel, parent);
  w->setObjectName(QStringLiteral("menteeTradeImagesPreview"));
  return w;
}

QWidget* makeMenteeEntryScreenshotPanel(state::ProviderContainer& container, const std::string& storagePath,
                                        QWidget* parent) {
  return new MenteeScreenshotPanel(container, storagePath, MenteeScreenshotPanel::Look::inPanel, parent);
}

QWidget* makeMenteeSetupImageTile(state::ProviderContainer& container, const std::string& storagePath, QWidget* parent) {
  return new MenteeScreenshotPanel(container, storagePath, MenteeScreenshotPanel::Look::tile, parent);
}

}  // namespace vp
