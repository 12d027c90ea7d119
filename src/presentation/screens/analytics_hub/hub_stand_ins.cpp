#include "presentation/screens/analytics_hub/hub_stand_ins.h"

#include <QLabel>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"

namespace vp {

namespace {
void titled(QWidget* w, const QString& title) {
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  auto* l = new QLabel(title, w);
  QFont f = l->font();
  f.setPointSizeF(16);
  f.setWeight(QFont::Medium);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colors::text);
  l->setPalette(p);
  col->addWidget(l);
  col->addStretch(1);
}
}  // namespace

HubTimeAnalysisStandIn::HubTimeAnalysisStandIn(state::ProviderContainer&, QWidget* parent) : QWidget(parent) {
  titled(this, QStringLiteral("Time Analysis"));
}

HubGuideStandIn::HubGuideStandIn(state::ProviderContainer&, QWidget* parent) : QWidget(parent) {
  titled(this, QStringLiteral("Guide"));
}

}  // namespace vp
