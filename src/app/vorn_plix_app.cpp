#include "app/vorn_plix_app.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "presentation/theme/app_fonts.h"
#include "presentation/theme/app_theme.h"

namespace vp {

void installAppLook() {
  // Dark only, whatever the desktop prefers.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) AppTheme::installDark(*app);
}

VornPlixApp::VornPlixApp(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vorn Plix"));
  resize(1280, 800);
  auto* central = new QWidget(this);
  central->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(central);
  auto* title = new QLabel(QStringLiteral("Vorn Plix"), central);
  QFont f = title->font();
  f.setPixelSize(28);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  setCentralWidget(central);
}

}  // namespace vp
