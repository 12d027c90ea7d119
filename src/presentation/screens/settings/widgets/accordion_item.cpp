/*
 * Builds a section that opens and closes by animating the height limit of a clip widget around the
 * body. A tap on the header calls toggle, which starts two independent animations: one turns the
 * chevron, the other moves the limit between 0 and the height the clip asks for. Both start from
 * where things stand at that moment, so a tap in the middle of a movement reverses it without a
 * jump. The header keeps no copy of the title, subtitle or state; it reads them from its
 * AccordionItem, which must tell it when to lay out or paint again.
 */
#include "presentation/screens/settings/widgets/accordion_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

namespace {
constexpr int kChevron = 26;
constexpr int kHeaderPadding = 12;
constexpr int kBodyInset = 4;

QFont titleFont(const QFont& f) { return settingsFont(f, 13, QFont::DemiBold); }
QFont subtitleFont(const QFont& f) { return settingsFont(f, 11); }
}  // namespace

// The full-width tappable row; it tracks the pointer to light the chevron's circle alone.
class AccordionHeader : public KitControl {
 public:
  explicit AccordionHeader(AccordionItem* item) : KitControl(item), _item(item) {
    // Without tracking, Qt sends move events only while a mouse button is down, and the chevron
    // would not light under a passing pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  bool chevronHovered() const { return _overChevron; }
  // Used both for the hover test and for painting, so the two agree. In a header 300 wide and 50
  // high the box starts at x 274, y 12. The hover test takes the whole square, corners included.
  QRectF chevronBox() const { return QRectF(width() - kChevron, (height() - kChevron) / 2.0, kChevron, kChevron); }
  // Text lines of 16 and 14 give 16 + 1 + 14 = 31, plus 24 of padding: 55. With the title alone
  // the 26 of the chevron is the larger, so the height is 50.
  QSize sizeHint() const override {
    int h = QFontMetrics(titleFont(font())).height();
    if (!_item->_subtitle.isEmpty()) h += 1 + QFontMetrics(subtitleFont(font())).height();
    return {200, std::max(h, kChevron) + 2 * kHeaderPadding};
  }
  // The subtitle takes part in the size hint, so a change needs a new layout as well as a repaint.
  void refresh() {
    updateGeometry();
    update();
  }
  QString accessibleLabel() const override { return _item->_title; }
  std::optional<bool> accessibleExpanded() const override { return _item->_expanded; }

 protected:
  void tapped() override { _item->toggle(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool over = chevronBox().contains(e->position());
    // Repaints only when the pointer crosses the edge of the box, not on every move.
    if (over != _overChevron) {
      _overChevron = over;
      update();
    }
    KitControl::mouseMoveEvent(e);
  }
  // No move event follows once the pointer has left, so the highlight has to be cleared here.
  void leaveEvent(QEvent* e) override {
    _overChevron = false;
    update();
    KitControl::leaveEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont tf = titleFont(font()), sf = subtitleFont(font());
    const QFontMetrics tm(tf), sm(sf);
    const bool hasSubtitle = !_item->_subtitle.isEmpty();
    const int block = tm.height() + (hasSubtitle ? 1 + sm.height() : 0);
    // Keeps a gap of 12 between the text and the chevron; longer text is elided.
    const int textWidth = width() - kChevron - 12;
    int y = (height() - block) / 2;
    p.setFont(tf);
    p.setPen(colors::text);
    p.drawText(QRect(0, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_item->_title, Qt::ElideRight, textWidth));
    if (hasSubtitle) {
      y += tm.height() + 1;
      p.setFont(sf);
      p.setPen(colors::secondaryText);
      p.drawText(QRect(0, y, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 sm.elidedText(_item->_subtitle, Qt::ElideRight, textWidth));
    }
    const QRectF circle = chevronBox();
    if (_overChevron) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::elevated);
      p.drawEllipse(circle);
    }
    // With the origin at the centre of the circle, the glyph turns on the spot. 0.5 turns make 180
    // degrees, so the chevron points up when expanded.
    p.translate(circle.center());
    p.rotate(360.0 * _item->_turns);
    paintGlyph(p, Glyph::chevronDown, QRectF(-9, -9, 18, 18), colors::secondaryText);
  }

 private:
  AccordionItem* _item;
  bool _overChevron = false;
};

AccordionItem::AccordionItem(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent)
    : QWidget(parent),
      _title(title),
      _subtitle(subtitle),
      _header(new AccordionHeader(this)),
      _clip(new QWidget(this)),
      _body(body),
      _turn(new QVariantAnimation(this)),
      _open(new QVariantAnimation(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_header);
  column->addWidget(_clip);
  auto* inner = new QVBoxLayout(_clip);
  inner->setContentsMargins(kBodyInset, 0, kBodyInset, kBodyInset * 3);
  inner->addWidget(_body);
  inner->setAlignment(_body, Qt::AlignTop);
  // The collapsed state: the limit of 0 is where the first opening starts, and hiding the clip
  // takes it out of the layout.
  _clip->setMaximumHeight(0);
  _clip->hide();

  _turn->setDuration(250);
  connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _turns = v.toDouble();
    _header->update();
  });
  _open->setDuration(300);
  _open->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_open, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _clip->setMaximumHeight(v.toInt());
  });
  // Stopping an animation halfway does not emit finished, so a reversed movement arrives here
  // once, at its real end, with _expanded already telling which end that is.
  connect(_open, &QVariantAnimation::finished, this, [this] {
    if (_expanded) {
      _clip->setMaximumHeight(QWIDGETSIZE_MAX);  // the body may grow while open
    } else {
      _clip->hide();
    }
  });
}

QWidget* AccordionItem::header() const { return _header; }

bool AccordionItem::chevronHovered() const { return _header->chevronHovered(); }

void AccordionItem::setSubtitle(const QString& subtitle) {
  if (_subtitle == subtitle) return;
  _subtitle = subtitle;
  _header->refresh();
}

void AccordionItem::toggle() {
  _expanded = !_expanded;
  _turn->stop();
  // Starts at the present angle, which may lie between the two ends if the last turn was cut
  // short.
  _turn->setStartValue(_turns);
  _turn->setEndValue(_expanded ? 0.5 : 0.0);
  _turn->start();

  // isHidden reports only an explicit hide, so an open section still gives its height while the
  // page around it is not shown. A clip caught at 80 on its way to 200 closes from 80 to 0.
  const int from = _clip->isHidden() ? 0 : _clip->height();
  _open->stop();
  if (_expanded) {
    // The limit must be in place before the clip is shown, or it could appear at another height
    // before the first animation step.
    _clip->setMaximumHeight(from);
    _clip->show();
  }
  _open->setStartValue(from);
  _open->setEndValue(_expanded ? _clip->sizeHint().height() : 0);
  _open->start();
}

}  // namespace vp
