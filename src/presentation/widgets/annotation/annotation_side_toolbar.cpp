#include "presentation/widgets/annotation/annotation_side_toolbar.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"

namespace vp::annotation {

namespace {

constexpr int kBox = 40;
constexpr int kGlyph = 18;
const QColor kGreen(0x4D, 0x9C, 0x76);
const QColor kDanger(0xF0, 0x66, 0x66);
const QColor kDefault(0x9E, 0x9E, 0xA3);

AppIconButton* iconButton(const QString& objectName, const QString& glyph, std::function<void()> action,
                          bool enabled = true, QColor color = kDefault, std::optional<QColor> hover = std::nullopt,
                          QWidget* parent = nullptr) {
  auto* b = new AppIconButton(Glyph::none, std::move(action), kBox, kGlyph, parent);
  b->setObjectName(objectName);
  b->setCustomIcon(materialIcon(glyph, color));
  b->setColor(color);
  if (hover) b->setHoverColor(*hover);
  b->setButtonEnabled(enabled);
  // What a screen reader says for each glyph-only button.
  static const QHash<QString, QString> names{
      {QStringLiteral("close"), QStringLiteral("Close")},       {QStringLiteral("prev"), QStringLiteral("Previous")},
      {QStringLiteral("next"), QStringLiteral("Next")},         {QStringLiteral("draw"), QStringLiteral("Draw")},
      {QStringLiteral("dataPanel"), QStringLiteral("Trade data")}, {QStringLiteral("delete"), QStringLiteral("Delete")}};
  if (objectName == QLatin1String("notes"))
    b->setAccessibleName(glyph == QLatin1String("visibility") ? QStringLiteral("Hide notes") : QStringLiteral("Show notes"));
  else if (names.contains(objectName))
    b->setAccessibleName(names.value(objectName));
  return b;
}

}  // namespace

PrevNextPill::PrevNextPill(int currentNumber, std::function<void()> onPrev, std::function<void()> onNext, bool canPrev,
                           bool canNext, QWidget* parent)
    : QWidget(parent) {
  setFixedWidth(kBox);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const bool upEnabled = canPrev && onPrev;
  const bool downEnabled = canNext && onNext;
  _up = iconButton(QStringLiteral("prev"), QStringLiteral("keyboard_arrow_up"), std::move(onPrev), upEnabled);
  _down = iconButton(QStringLiteral("next"), QStringLiteral("keyboard_arrow_down"), std::move(onNext), downEnabled);
  _number = new QLabel(QString::number(currentNumber), this);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  _number->setFont(tabularFont(f));
  _number->setAlignment(Qt::AlignCenter);
  _number->setFixedSize(kBox, 20);
  _number->setStyleSheet(QStringLiteral("color:#F5F5F7;background:transparent;"));
  col->addWidget(_up);
  col->addWidget(_number);
  col->addWidget(_down);
}

QString PrevNextPill::numberText() const { return _number->text(); }

AnnotationSideToolbar::AnnotationSideToolbar(AnnotationSideToolbarInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  _column->setSizeConstraint(QLayout::SetFixedSize);
  _rebuild();
}

void AnnotationSideToolbar::setInputs(AnnotationSideToolbarInputs inputs) {
  _inputs = std::move(inputs);
  _rebuild();
}

QWidget* AnnotationSideToolbar::part(const QString& name) const {
  return findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void AnnotationSideToolbar::_rebuild() {
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
      w->setObjectName(QString());
    }
    delete item;
  }
  const auto& in = _inputs;
  auto add = [this](QWidget* w) {
    w->setParent(this);
    _column->addWidget(w, 0, Qt::AlignHCenter);
  };
  add(iconButton(QStringLiteral("close"), QStringLiteral("close"), in.onClose, true, kDanger, kDanger));
  if ((in.onPrev || in.onNext) && in.currentNumber) {
    auto* pill = new PrevNextPill(*in.currentNumber, in.onPrev, in.onNext, in.canPrev, in.canNext);
    pill->setObjectName(QStringLiteral("prevNext"));
    add(pill);
  } else {
    if (in.onPrev) add(iconButton(QStringLiteral("prev"), QStringLiteral("keyboard_arrow_up"), in.onPrev, in.canPrev));
    if (in.onNext)
      add(iconButton(QStringLiteral("next"), QStringLiteral("keyboard_arrow_down"), in.onNext, in.canNext));
  }
  if (in.onEnterDrawing) add(iconButton(QStringLiteral("draw"), QStringLiteral("edit"), in.onEnterDrawing));
  if (in.onToggleNotes && in.hasNotes) {
    add(in.notesVisible
            ? iconButton(QStringLiteral("notes"), QStringLiteral("visibility"), in.onToggleNotes, true, kGreen)
            : iconButton(QStringLiteral("notes"), QStringLiteral("visibility_off"), in.onToggleNotes));
  }
  if (in.onToggleDataPanel) {
    add(in.dataPanelVisible
            ? iconButton(QStringLiteral("dataPanel"), QStringLiteral("table_rows"), in.onToggleDataPanel, true, kGreen)
            : iconButton(QStringLiteral("dataPanel"), QStringLiteral("table_rows_outlined"), in.onToggleDataPanel));
  }
  if (in.onDelete)
    add(iconButton(QStringLiteral("delete"), QStringLiteral("delete_outline"), in.onDelete, true, kDanger, kDanger));
}

}  // namespace vp::annotation
