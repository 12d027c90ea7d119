#include "app/vorn_plix_app.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "presentation/theme/app_fonts.h"

namespace vp {

void installAppLook() {
  QString family = loadAppFonts();
  QFont font(family);
  font.setPixelSize(14);
  QApplication::setFont(font);
  QPalette p;
  const QColor scaffold("#131519"), card("#1A1D22"), text("#F5F5F7"), secondary("#9E9EA3");
  p.setColor(QPalette::Window, scaffold);
  p.setColor(QPalette::Base, card);
  p.setColor(QPalette::AlternateBase, card);
  p.setColor(QPalette::Button, card);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::PlaceholderText, secondary);
  p.setColor(QPalette::Highlight, QColor("#14533B"));
  p.setColor(QPalette::HighlightedText, text);
  QApplication::setPalette(p);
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
