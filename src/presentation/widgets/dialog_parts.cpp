#include "presentation/widgets/dialog_parts.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/pickers/picker_parts.h"

namespace vp {

namespace {

class DialogPartsIconBox : public QWidget {
 public:
  DialogPartsIconBox(DialogIcon icon, int size, QColor color, QWidget* parent) : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintDialogIcon(p, _icon, QRectF(rect()), _color);
  }

 private:
  DialogIcon _icon;
  QColor _color;
};

}  // namespace

void paintDialogIcon(QPainter& p, DialogIcon icon, const QRectF& box, const QColor& color) {
  if (icon == DialogIcon::copy) {
    paintGlyph(p, Glyph::copy, box, color);
    return;
  }
  beginGlyphGrid(p, box, color);
  const double u = std::min(box.width(), box.height()) / 24.0;
  switch (icon) {
    case DialogIcon::tableChart:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
      p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
      p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
      p.drawLine(QPointF(9.5, 9.5), QPointF(9.5, 19.5));
      break;
    case DialogIcon::addBox:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    case DialogIcon::checkCircle: {
      // The tick is cut out of the disc, in an image of its own so only the disc loses
      // those pixels and whatever lies behind shows through.
      const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      const int side = int(std::ceil(24 * u * dpr));
      QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
      disc.fill(Qt::transparent);
      QPainter ip(&disc);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.scale(side / 24.0, side / 24.0);
      ip.setPen(Qt::NoPen);
      ip.setBrush(color);
      ip.drawEllipse(QPointF(12, 12), 10, 10);
      ip.setCompositionMode(QPainter::CompositionMode_Clear);
      QPainterPath tick;
      tick.moveTo(7.5, 12.5);
      tick.lineTo(10.5, 15.5);
      tick.lineTo(16.5, 9);
      ip.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      ip.setBrush(Qt::NoBrush);
      ip.drawPath(tick);
      ip.end();
      p.drawImage(QRectF(0, 0, 24, 24), disc);
      break;
    }
    case DialogIcon::copy: break;
  }
  p.restore();
}

namespace dialog_parts {

bool FittedDialogSurface::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    if (QWidget* p = parentWidget()) p->installEventFilter(this);
    _refit();
  }
  return DialogSurface::event(event);
}

bool FittedDialogSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) _refit();
  return DialogSurface::eventFilter(watched, event);
}

QWidget* gap(int height, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(height);
  return w;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(colors::divider.name()));
  return line;
}


void DialogSurface::mousePressEvent(QMouseEvent* event) { event->accept(); }
void DialogSurface::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

QLabel* textLabel(const QString& text, int px, const QColor& color, QWidget* parent, bool medium) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  if (medium) f.setWeight(QFont::Medium);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.alphaF()));
  return label;
}

QLabel* title(const QString& text, QWidget* parent) {
  auto* label = textLabel(text, 16, colors::text, parent);
  label->setObjectName(QStringLiteral("dialogTitle"));
  return label;
}

QWidget* frame(QWidget* owner, QWidget* titleRow, QWidget* body, QWidget* actions, int bodyWidth) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new PickerFrame(bodyWidth + 48, owner);
  outer->addWidget(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  if (titleRow) {
    column->addWidget(titleRow);
    column->addSpacing(16);
  }
  column->addWidget(body);
  column->addSpacing(24);
  column->addWidget(actions);
  return panel;
}

QWidget* labeledField(const QString& label, const QString& hint, QLineEdit** field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* title = textLabel(label, 12, colors::secondaryText, box);
  column->addWidget(title);
  auto* edit = new QLineEdit(box);
  labelField(title, edit);
  edit->setPlaceholderText(hint);
  QFont f = edit->font();
  f.setPixelSize(13);
  edit->setFont(f);
  edit->setFixedHeight(34);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  column->addWidget(edit);
  *field = edit;
  return box;
}

namespace {
class EnterFilter : public QObject {
 public:
  EnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), _onEnter(std::move(onEnter)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (!key->isAutoRepeat() && _onEnter) _onEnter();
    return true;
  }

 private:
  std::function<void()> _onEnter;
};

class CentreKeeper : public QObject {
 public:
  explicit CentreKeeper(QWidget* dialog) : QObject(dialog), _dialog(dialog) { setObjectName(QStringLiteral("vpCentreKeeper")); }
  void attach() {
    if (_parent) _parent->removeEventFilter(this);
    _parent = _dialog->parentWidget();
    if (_parent) _parent->installEventFilter(this);
    place();
  }
  void place() {
    if (!_parent) return;
    _dialog->move((_parent->width() - _dialog->width()) / 2, (_parent->height() - _dialog->height()) / 2);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _parent && event->type() == QEvent::Resize) place();
    return false;
  }

 private:
  QWidget* _dialog;
  QPointer<QWidget> _parent;
};
}  // namespace

void onEnter(QLineEdit* field, std::function<void()> action) { field->installEventFilter(new EnterFilter(field, std::move(action))); }

QWidget* icon(DialogIcon which, int size, const QColor& color, QWidget* parent) {
  return new DialogPartsIconBox(which, size, color, parent);
}

void centreInParent(QWidget* dialog) {
  auto* keeper = static_cast<CentreKeeper*>(dialog->findChild<QObject*>(QStringLiteral("vpCentreKeeper"),
                                                                       Qt::FindDirectChildrenOnly));
  if (!keeper) keeper = new CentreKeeper(dialog);
  keeper->attach();
}

}  // namespace dialog_parts

}  // namespace vp
