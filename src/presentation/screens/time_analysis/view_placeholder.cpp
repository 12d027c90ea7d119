/*
 * Shows an icon and a line of text centred in whatever space the view gets, with equal stretches
 * above and below them. The icon is a small widget that paints itself from a name on each paint
 * event, while the text lives in a label that also answers text(). The label's font comes from
 * viewFont().
 */
#include "presentation/screens/time_analysis/view_placeholder.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"

namespace vp {

namespace {

class ViewPlaceholderIconBox : public QWidget {
 public:
  ViewPlaceholderIconBox(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, _name, QRectF(0, 0, 24, 24), colors::withOpacity(colors::secondaryText, 0.5));
  }

 private:
  QString _name;
};

}  // namespace

QFont viewFont(int px, int weight, bool tabular) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  // `weight` is on QFont's own scale, 400 for normal and 700 for bold, as it is cast unchecked.
  f.setWeight(static_cast<QFont::Weight>(weight));
  return tabular ? tabularFont(f) : f;
}

ViewPlaceholder::ViewPlaceholder(const QString& iconName, const QString& text, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(8);
  column->addStretch();
  // Callers pass the plain name: "timer" is painted as "timer_outlined".
  column->addWidget(new ViewPlaceholderIconBox(iconName + QStringLiteral("_outlined"), this), 0, Qt::AlignHCenter);
  _text = new QLabel(text, this);
  _text->setFont(viewFont(13));
  QPalette pal = _text->palette();
  pal.setColor(QPalette::WindowText, colors::secondaryText);
  _text->setPalette(pal);
  column->addWidget(_text, 0, Qt::AlignHCenter);
  column->addStretch();
}

QString ViewPlaceholder::text() const { return _text->text(); }

}  // namespace vp
