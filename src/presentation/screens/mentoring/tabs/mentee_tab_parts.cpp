/*
 * Builds the small widgets that the mentee tabs share and paints them by hand where they are
 * chips, toggles or strips. A chip or toggle takes its state in the constructor and has no setter
 * for it: a tap only calls the callback, and the new state shows once the owner makes a new
 * widget. MenteeModeToggle differs, as it follows a provider for as long as it lives. Each
 * sizeHint uses the same font and paddings as the paintEvent beside it, so the two must change
 * together.
 */
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"

#include <QLabel>
#include <QPainter>

#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/utils/material_icons.h"

#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"
#include "presentation/theme/app_colors.h"

namespace vp {

QFont menteeTabFont(int px, int weight) {
  QFont f(QStringLiteral("Geist"));
  // Pixels, not points: the size hints below add fixed pixel paddings to text measured in this
  // font.
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QLabel* menteeTabMessage(const QString& text, QWidget* parent, int px) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("menteeTabMessage"));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(menteeTabFont(px));
  // name() gives #rrggbb, so an alpha in the colour would be lost here.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  return label;
}

MenteeDividerBar::MenteeDividerBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("menteeDividerBar"));
  setFixedHeight(24);
}

// The lines go on after the fill, which would cover them otherwise. At the fixed height of 24 they
// lie at y = 0 and y = 23.
void MenteeDividerBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
  p.fillRect(QRect(0, 0, width(), 1), colors::divider);
  p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
}

// Of three images only the first is shown. An empty list must be caught before front(), which is
// undefined on it; the panel then gets an empty path.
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

// ---- the tables tab's chips ------------------------------------------------------------

MenteeSubTabChip::MenteeSubTabChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("vpMenteeSubTabChip"));
  setAccessibleName(label);
  // With the Fixed policy a layout gives the chip exactly its sizeHint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Used for measuring and for painting alike: semi-bold text is wider, so a selected chip can need
// more room than an unselected one.
QFont MenteeSubTabChip::_font() const { return menteeTabFont(11, _selected ? QFont::DemiBold : QFont::Medium); }

// A selected chip ignores the hover; an unselected one blends from transparent towards a faint
// accent as hoverProgress() grows.
QColor MenteeSubTabChip::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  return mix(Qt::transparent, colors::withOpacity(colors::accent, 0.1), hoverProgress());
}

QColor MenteeSubTabChip::labelColor() const {
  if (_selected) return colors::accent;
  return mix(colors::secondaryText, colors::text, hoverProgress());
}

QSize MenteeSubTabChip::sizeHint() const {
  const QFontMetrics fm(_font());
  // The text is centred, so the 20 px are 10 on each side: a 40 px label makes a chip of 60 by 22.
  return {fm.horizontalAdvance(_label) + 20, 22};
}

void MenteeSubTabChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setFont(_font());
  p.setPen(labelColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

MenteeFilterToggleChip::MenteeFilterToggleChip(bool active, bool open, int count, std::function<void()> onTap,
                                               QWidget* parent)
    : KitControl(parent), _active(active), _open(open), _count(count), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("vpMenteeFilterToggle"));
  // label() reads _count, which the initialiser list has already set.
  setAccessibleName(label());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString MenteeFilterToggleChip::label() const {
  return _count > 0 ? QStringLiteral("Filter (%1)").arg(_count) : QStringLiteral("Filter");
}

QFont MenteeFilterToggleChip::_font() const { return menteeTabFont(11, _active ? QFont::DemiBold : QFont::Medium); }

QColor MenteeFilterToggleChip::fillColor() const {
  if (_active) return colors::withOpacity(colors::accent, 0.1);
  return mix(Qt::transparent, colors::elevated, hoverProgress());
}

QColor MenteeFilterToggleChip::borderColor() const {
  if (_active) return colors::withOpacity(colors::accent, 0.5);
  return mix(colors::divider, colors::hoveredBorder, hoverProgress());
}

QColor MenteeFilterToggleChip::contentColor() const { return _active ? colors::accent : colors::secondaryText; }

// Left margin 8, icon 14, gap 4, text, right margin 10: a 32 px label gives a width of 68.
// paintEvent repeats the first three as its text start at x = 26.
QSize MenteeFilterToggleChip::sizeHint() const {
  const QFontMetrics fm(_font());
  return {8 + 14 + 4 + fm.horizontalAdvance(label()) + 10, 24};
}

void MenteeFilterToggleChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(borderColor(), 1));
  p.setBrush(fillColor());
  // The half-pixel inset puts the 1 px pen on whole pixels inside the widget; on the bare rect
  // half of the line would be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const QColor c = contentColor();
  paintMaterialIcon(p, _open ? QStringLiteral("filter_alt") : QStringLiteral("filter_alt_outlined"),
                    QRectF(8, (height() - 14) / 2.0, 14, 14), c);
  p.setFont(_font());
  p.setPen(c);
  // The text box ends 4 px before the edge. At a width of 68 it is 38 px wide for a 32 px label,
  // so rounding does not clip the text.
  p.drawText(QRectF(26, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
}

MenteeCompareToggle::MenteeCompareToggle(bool active, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _active(active), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("vpMenteeCompareToggle"));
  setAccessibleName(label());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString MenteeCompareToggle::label() const {
  return _active ? QStringLiteral("Exit compare") : QStringLiteral("Compare");
}

// Both states use the same weight, so only the change of wording changes the width.
QSize MenteeCompareToggle::sizeHint() const {
  const QFontMetrics fm(menteeTabFont(12, QFont::DemiBold));
  return {fm.horizontalAdvance(label()) + 24, 28};
}

void MenteeCompareToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_active ? colors::withOpacity(colors::accent, 0.12) : colors::surface);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setFont(menteeTabFont(12, QFont::DemiBold));
  p.setPen(_active ? colors::accent : colors::text);
  p.drawText(rect(), Qt::AlignCenter, label());
}

// The base class gets the present mode and a callback that writes the holder. The callback copies
// `mode`, which arrives only as a reference, but refers to the container itself.
MenteeModeToggle::MenteeModeToggle(state::ProviderContainer& container,
                                   const state::NotifierProvider<state::ValueNotifier<MetricMode>>& mode,
                                   QWidget* parent)
    : MetricModeToggle(container.read(mode), [&container, mode](MetricMode m) { container.notifier(mode).set(m); },
                       parent) {
  // Changes made elsewhere reach the switch through this listener. It uses `this`, so the
  // subscription is a member and goes when the toggle goes.
  _sub = container.listen(mode, [this](MetricMode m) { setMode(m); });
}

QLabel* menteeSectionTitle(const QString& text, QWidget* parent, int weight) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("menteeSectionTitle"));
  label->setFont(menteeTabFont(16, weight));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  return label;
}

}  // namespace vp
