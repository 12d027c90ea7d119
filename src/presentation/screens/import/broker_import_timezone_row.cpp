/*
 * Shows a caption over a clickable box and hands a picked zone id to a callback. The constructor
 * settles the label once from the zones it is given, and a pick changes neither the label nor the
 * stored zones, so a new choice shows only in a newly built row. A tap runs from the box through
 * openPicker, which opens the picker at shownValue and reports back through _onChanged.
 */
#include "presentation/screens/import/broker_import_timezone_row.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "domain/utils/timezone_labels.h"
#include "presentation/screens/settings/app_timezone_picker.h"
#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

class TimezoneBox : public QWidget {
 public:
  TimezoneBox(QString label, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpTimezoneBox"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::tallField);
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the border crisp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(colors::text);
    // Leaves 12 px on the left and 30 px on the right for the arrow: at the row's width of 220 the
    // text gets 178 px and is elided beyond that.
    const QRect textRect = rect().adjusted(12, 0, -30, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, textRect.width()));
    // The drop-down arrow.
    const QPointF c(width() - 16, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(c + QPointF(-4, -2));
    arrow.lineTo(c + QPointF(0, 2));
    arrow.lineTo(c + QPointF(4, -2));
    p.setPen(QPen(colors::secondaryText, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release, and only inside the box, so pressing and then dragging off cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _label;
  std::function<void()> _onTap;
};

}  // namespace

BrokerImportTimezoneRow::BrokerImportTimezoneRow(std::optional<std::string> zoneId,
                                                 std::optional<std::string> fallbackZoneId,
                                                 std::function<void(const std::string&)> onChanged,
                                                 std::optional<std::string> importZoneId, QWidget* parent)
    : QWidget(parent),
      _zone(std::move(zoneId)),
      _fallback(std::move(fallbackZoneId)),
      _importZone(std::move(importZoneId)),
      _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("vpBrokerImportTimezoneRow"));
  setFixedWidth(220);
  // Null, empty and "auto" all count as no choice. With "auto" and a known import zone, the label
  // names the import zone while shownValue still returns "auto".
  const bool chosen = _zone && !_zone->empty() && *_zone != "auto";
  if (chosen)
    _label = QString::fromStdString(formatTimezoneLabel(*_zone));
  else if (_importZone && !_importZone->empty())
    _label = QString::fromStdString(formatTimezoneLabel(*_importZone));
  else
    _label = QStringLiteral("Auto");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("Timezone"), this);
  QFont f = caption->font();
  f.setPixelSize(12);
  caption->setFont(f);
  caption->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::secondaryText.name()));
  column->addWidget(caption);
  _box = new TimezoneBox(_label, [this] { openPicker(); }, this);
  column->addWidget(_box);
}

std::string BrokerImportTimezoneRow::shownValue() const {
  if (_zone && !_zone->empty()) return *_zone;
  if (_fallback && !_fallback->empty()) return *_fallback;
  return "auto";
}

void BrokerImportTimezoneRow::openPicker() {
  // The guarded pointer turns null if the row is destroyed while the picker is open, so a late
  // answer is dropped. An answer without an id changes nothing either.
  QPointer<BrokerImportTimezoneRow> self(this);
  showAppTimezonePicker(this, shownValue(), {{"auto", "Auto", "System local"}},
                        [self](std::optional<std::string> id) {
                          if (self && id && self->_onChanged) self->_onChanged(*id);
                        });
}

}  // namespace vp
