/*
 * Builds the fonts, labels and small painted widgets that the mentoring screens share, and turns
 * errors, Unix times and team invite codes into text. The label builders and the initials disc
 * take their fonts from mentoringFont, and each paintEvent draws from its widget's own fields.
 */
#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/elided_label.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"

namespace vp {

QFont mentoringFont(int px, int weight, bool tabular) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return tabular ? tabularFont(f) : f;
}

QLabel* mentoringLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent, bool tabular) {
  return textLabel(text, mentoringFont(px, weight, tabular), color, parent);
}

ElidedLabel* mentoringElided(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  auto* l = new ElidedLabel(text, mentoringFont(px, weight), color, parent);
  // An ignored width hint keeps a long text from pushing its neighbours aside.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

MentoringIcon::MentoringIcon(QString name, int size, QColor color, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _color(color) {
  setFixedSize(size, size);
  // Clicks pass through to the widget underneath, so an icon on a clickable bar doesn't swallow
  // the tap.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MentoringIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintMaterialIcon(p, _name, QRectF(rect()), _color);
}

void MentoringCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(_border, 1));
  p.setBrush(colors::surface);
  // The 1 px border is stroked half to each side of its path, so the half-pixel inset keeps the
  // whole line inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

void MentoringInitialsDisc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.2));
  p.drawEllipse(rect());
  if (!_icon.isEmpty()) {
    // Centres the icon: in a 28 px disc an 11 px icon starts at (28 - 11) / 2.0 = 8.5.
    const QRectF box((width() - _fontPx) / 2.0, (height() - _fontPx) / 2.0, _fontPx, _fontPx);
    paintMaterialIcon(p, _icon, box, colors::accent);
    return;
  }
  p.setPen(colors::accent);
  p.setFont(mentoringFont(_fontPx, QFont::DemiBold));
  p.drawText(rect(), Qt::AlignCenter, _text);
}

void MentoringRule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(_inset, 0, width() - 2 * _inset, 1), colors::divider);
}

QString mentoringFailureText(std::exception_ptr error, bool stripException) {
  QString text = QString::fromStdString(state::detail::exceptionText(error));
  if (stripException) {
    const int at = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of "Exception: "; text before the match stays, so "Sync Exception: offline"
    // becomes "Sync offline".
    if (at >= 0) text.remove(at, 11);
  }
  return text;
}

QString mentoringDate(state::ProviderContainer& container, int64_t unixSeconds) {
  return QString::fromStdString(container.read(state::dateTimeFormatterProvider).date(unixSeconds * 1000));
}

bool _isTeamLink(const std::string& inviteCode) { return inviteCode.rfind("TEAM:", 0) == 0; }

std::string teamLinkGroupId(const std::string& inviteCode) {
  // A bare "TEAM:" yields the same empty string as a code without the prefix.
  return _isTeamLink(inviteCode) ? inviteCode.substr(5) : std::string();
}

}  // namespace vp
