/*
 * Listeners on the invite code and on the mentor cloud switch both end in `_refresh()`, which
 * reads the two states afresh and derives the visible parts from them and from `_revealed`. The
 * spinner and `_content` are built once and never shown together; the accessors and `sizeHint()`
 * read their hidden flags instead of a separate state. Taps go through two inner areas: one copies
 * or, when locked, asks for mentor cloud, the other flips `_revealed`. The pill resizes itself
 * after a refresh or layout request unless its parent's layout already manages it.
 */
#include "presentation/screens/mentoring/widgets/mentor_code_pill.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/cloud_required_dialog.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/platform/qt_text.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp {

namespace {

// A tap area inside the pill: the pill itself draws the hover, so this one paints nothing
// but its rounded press target.
class MentorCodePillTapArea : public KitControl {
 public:
  explicit MentorCodePillTapArea(std::function<void()> onTap, QWidget* parent = nullptr)
      : KitControl(parent), _onTap(std::move(onTap)) {}

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// The image is marked with the parent's pixel ratio so that the label measures it in logical
// pixels; unmarked, a denser image would overflow the fixed `size` square.
QLabel* mentorCodePillIcon(const QString& name, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  QImage image = renderMaterialIcon(name, colors::secondaryText, size, dpr);
  image.setDevicePixelRatio(dpr);
  label->setPixmap(QPixmap::fromImage(image));
  return label;
}

// `spacing` is in pixels added after each letter, not a percentage. The colour goes through the
// palette's `WindowText` role, which a plain QLabel draws its text with.
QLabel* mentorCodePillText(const QString& text, int px, double spacing, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// Looks into nested layouts too, since a widget in a row inside a column is no direct item of the
// top layout. A widget item has no layout of its own, so the recursive call gets null and answers
// false.
bool mentorCodePillLaidOut(const QLayout* layout, const QWidget* widget) {
  if (!layout) return false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget || mentorCodePillLaidOut(item->layout(), widget)) return true;
  }
  return false;
}

}  // namespace

MentorCodePill::MentorCodePill(state::ProviderContainer& container, QWidget* parent)
    : KitControl(parent), _container(container) {
  setObjectName(QStringLiteral("mentorCodePill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _spinner = new ProgressSpinner(this);
  _spinner->setFixedSize(16, 16);
  outer->addWidget(_spinner);

  _content = new QWidget(this);
  auto* row = new QHBoxLayout(_content);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(6);
  _copyArea = new MentorCodePillTapArea([this] { _copy(); }, _content);
  _copyArea->setObjectName(QStringLiteral("mentorCodePillCopy"));
  auto* copyRow = new QHBoxLayout(_copyArea);
  copyRow->setContentsMargins(0, 0, 0, 0);
  copyRow->setSpacing(6);
  copyRow->addWidget(mentorCodePillText(QStringLiteral("CODE"), 9, 1.2, colors::secondaryText, _copyArea));
  _codeLabel = mentorCodePillText({}, 14, 2, colors::accent, _copyArea);
  _codeLabel->setObjectName(QStringLiteral("mentorCodePillCode"));
  copyRow->addWidget(_codeLabel);
  _lock = mentorCodePillIcon(QStringLiteral("lock_outlined"), 13, _copyArea);
  copyRow->addWidget(_lock);
  row->addWidget(_copyArea);
  // The eye only flips the flag; the text and the icon follow from `_refresh()`, so the two can't
  // disagree.
  _eye = new MentorCodePillTapArea(
      [this] {
        _revealed = !_revealed;
        _refresh();
      },
      _content);
  _eye->setObjectName(QStringLiteral("mentorCodePillEye"));
  auto* eyeRow = new QHBoxLayout(_eye);
  eyeRow->setContentsMargins(0, 0, 0, 0);
  _eyeIcon = new QLabel(_eye);
  _eyeIcon->setFixedSize(14, 14);
  eyeRow->addWidget(_eyeIcon);
  row->addWidget(_eye);
  outer->addWidget(_content);

  _subscriptions.push_back(_container.listen(state::mentorInviteCodeProvider, [this](const auto&) { _refresh(); }));
  _subscriptions.push_back(_container.listen(state::mentorCloudEnabledProvider, [this](bool) { _refresh(); }));
  // Fills the pill from the current states, as the labels are still empty here.
  _refresh();
}

// The tests below use `isHidden()`, a part's own flag, and not `isVisible()`, which is also false
// while an ancestor is not shown. The answers therefore hold before the pill first appears.
QString MentorCodePill::shownCode() const { return _content->isHidden() ? QString() : _codeLabel->text(); }
QWidget* MentorCodePill::copyArea() const { return _content->isHidden() ? nullptr : _copyArea; }
QWidget* MentorCodePill::eyeButton() const { return _content->isHidden() || _locked ? nullptr : _eye; }
bool MentorCodePill::loading() const { return !_spinner->isHidden(); }

// With neither the spinner nor the content up, as after an error or for a mentor without a code,
// the hint is 0 x 0 and the pill takes no room.
QSize MentorCodePill::sizeHint() const {
  if (!_spinner->isHidden()) return {16, 16};
  if (_content->isHidden()) return {0, 0};
  return _content->sizeHint();
}

QSize MentorCodePill::minimumSizeHint() const { return sizeHint(); }

void MentorCodePill::_refresh() {
  const auto& code = _container.read(state::mentorInviteCodeProvider);
  _locked = !_container.read(state::mentorCloudEnabledProvider);
  // Only a first load shows the spinner: a reload that still holds a value keeps the code on
  // screen.
  const bool isLoading = code.isLoading() && !code.hasValue();
  // Two levels can be empty, the async value and the optional row inside it, and both must be
  // checked before the double dereference. An error counts as no row, even if a value is held.
  const db::InviteCode* row = code.hasError() || !code.valueOrNull() || !*code.valueOrNull()
                                  ? nullptr
                                  : &**code.valueOrNull();
  _code = row ? qs(row->code) : QString();
  _spinner->setVisible(isLoading);
  _content->setVisible(!isLoading && row);
  if (!_content->isHidden()) {
    // The mask has one dot per character, so a code of 6 shows 6 dots. A locked pill is masked
    // whatever `_revealed` says, and the flag keeps its value for when the lock goes.
    _codeLabel->setText(!_locked && _revealed ? _code : QString(_code.size(), QChar(0x2022)));
    _lock->setVisible(_locked);
    _eye->setVisible(!_locked);
    const qreal dpr = devicePixelRatioF();
    QImage eye = renderMaterialIcon(_revealed ? QStringLiteral("visibility_outlined")
                                              : QStringLiteral("visibility_off_outlined"),
                                    colors::secondaryText, 14, dpr);
    eye.setDevicePixelRatio(dpr);
    _eyeIcon->setPixmap(QPixmap::fromImage(eye));
    setToolTip(_locked ? QStringLiteral("Mentee sync is off — tap to enable")
                       : QStringLiteral("Tap code or copy icon to copy. Tap eye to hide."));
  } else {
    setToolTip({});
  }
  // No fixed size: the labels' own sizes settle after this (their layouts run later), and a
  // size fixed now would keep the code cut to what it measured before.
  _fitWhenFree();
  // For a pill inside a layout, this is what makes the layout ask for the new `sizeHint()`;
  // `_fitWhenFree()` leaves that case alone.
  updateGeometry();
  update();
}

// The base class handles the event first; a layout request then means that an inner size hint may
// have changed, so a free pill is measured again.
bool MentorCodePill::event(QEvent* e) {
  const bool handled = KitControl::event(e);
  if (e->type() == QEvent::LayoutRequest) _fitWhenFree();
  return handled;
}

void MentorCodePill::_fitWhenFree() {
  // Placed by hand rather than by a layout: the pill keeps its own size.
  const QWidget* parent = parentWidget();
  // A pill held by a layout is not resized here, because that would fight the geometry the layout
  // gives it.
  if (!parent || !mentorCodePillLaidOut(parent->layout(), this)) resize(sizeHint());
}

// Copies `_code` and not the label's text, so a code masked with the eye is still copied in full.
void MentorCodePill::_copy() {
  if (_locked) return _promptEnableMentorCloud();
  if (auto clipboard = _container.read(state::clipboardProvider)) clipboard->setText(_code.toStdString());
  showSnackBar(this, QStringLiteral("Invite code copied"), 2000, colors::accent);
}

void MentorCodePill::_promptEnableMentorCloud() {
  // The action may run after the pill is gone, so it holds a guarded pointer, which turns null on
  // destruction, instead of `this`.
  QPointer<MentorCodePill> self(this);
  runWhenMentorCloud(
      [self] {
        if (!self) return;
        // Set before the refresh, which reads it: a code hidden earlier with the eye comes up
        // readable, provided the refresh finds the pill unlocked.
        self->_revealed = true;
        self->_refresh();
      },
      QStringLiteral("reveal or copy your invite code"), this, _container);
}

void MentorCodePill::paintEvent(QPaintEvent*) {
  if (hoverProgress() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = colors::elevated;
  // The fill fades with the hover: a progress of 0.5 paints it half opaque, and at 0 nothing is
  // painted at all.
  fill.setAlphaF(float(hoverProgress()));
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(path, fill);
}

}  // namespace vp
