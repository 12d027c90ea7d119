#include "presentation/screens/team/team_plus_button.h"

#include <QPainter>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

namespace {

QFont teamPlusButtonFont() {
  QFont f;
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  return f;
}

constexpr int kTeamPlusGlyph = 16;
constexpr int kTeamPlusGap = 6;

}  // namespace

TeamPlusButton::TeamPlusButton(const QString& text, int padX, int padY, std::function<void(QWidget*)> onTap,
                               QWidget* parent)
    : KitControl(parent), _text(text), _padX(padX), _padY(padY), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TeamPlusButton::sizeHint() const {
  const QFontMetrics fm(teamPlusButtonFont());
  return {_padX + kTeamPlusGlyph + kTeamPlusGap + fm.horizontalAdvance(_text) + _padX,
          _padY + std::max(kTeamPlusGlyph, fm.height()) + _padY};
}

void TeamPlusButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::accent, 1));
  p.setBrush(colors::withOpacity(colors::accent, 0.12));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  paintGlyph(p, Glyph::plus, QRectF(_padX, (height() - kTeamPlusGlyph) / 2.0, kTeamPlusGlyph, kTeamPlusGlyph),
             colors::accent);
  p.setFont(teamPlusButtonFont());
  p.setPen(colors::accent);
  const int textX = _padX + kTeamPlusGlyph + kTeamPlusGap;
  p.drawText(QRect(textX, 0, width() - textX, height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
}

void TeamPlusButton::tapped() {
  if (_onTap) _onTap(this);
}

}  // namespace vp
