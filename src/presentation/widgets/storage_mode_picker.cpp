/*
 * Draws the storage choice as cards and runs the selection page around them. A tap goes from a
 * card through the picker to the screen as a complete new view; the screen keeps it and hands it
 * back, and only then do the cards change. Each card moves one progress value between 0 and 1,
 * from which its colours, ring or switch are painted. The screen also asks whether the cloud holds
 * data and shows a note if it does. Continue turns the view into a storage mode, then stores it
 * directly or passes it to the change routine.
 */
#include "presentation/widgets/storage_mode_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "services/sync_service.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {

namespace {

const QColor kPickerNoteAmber(0xF5, 0xB9, 0x45);
constexpr int kPickerAnimMs = 150;
constexpr int kRadioRingSize = 18;

// Makes a label that lets the mouse through, so a tap on the text reaches the card underneath.
QLabel* pickerLabel(const QString& text, int px, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(weight);
  label->setFont(f);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Replaces the label's whole style sheet, so any other style set on the label is lost. Red, green
// and blue go in as 0 to 255, alpha as a fraction of 1.
void setPickerLabelColor(QLabel* label, const QColor& c) {
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                           .arg(c.red())
                           .arg(c.green())
                           .arg(c.blue())
                           .arg(c.alphaF()));
}

// The card's switch: a pill track with a round knob, green while on.
class StorageSwitch : public QWidget {
 public:
  // The switch handles no mouse events; QWidget ignores them by default, so a press on it passes
  // on to the card, its parent.
  explicit StorageSwitch(StorageCardBase* card) : QWidget(card), _card(card) {
    setFixedSize(36, 20);
    setObjectName(QStringLiteral("storageServiceSwitch"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The position is read from the card at paint time, so the card has to call update() on the
    // switch whenever its progress changes; ServiceToggleCard::_onProgress does this.
    const double t = _card->onProgress();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(colors::divider.redF() + (colors::accent.redF() - colors::divider.redF()) * t,
                                colors::divider.greenF() + (colors::accent.greenF() - colors::divider.greenF()) * t,
                                colors::divider.blueF() + (colors::accent.blueF() - colors::divider.blueF()) * t));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // The knob is 16 wide and keeps 2 clear at both ends: with the width of 36, x runs from 2
    // (off) through 10 (half way) to 18 (on), where the knob ends at 34.
    const double x = 2 + t * (width() - 20);
    p.setBrush(colors::white);
    p.drawEllipse(QRectF(x, 2, 16, 16));
  }

 private:
  StorageCardBase* _card;
};

}  // namespace

// ---- StorageCardBase ------------------------------------------------------------------

StorageCardBase::StorageCardBase(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  _anim = new QVariantAnimation(this);
  _anim->setDuration(kPickerAnimMs);
  // Order matters: _progress is set before the _onProgress() hook runs, since the subclasses
  // derive their title colour from it. The hook is empty while this base is being constructed, so
  // each subclass calls its own once its labels exist.
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    _onProgress();
    update();
  });
}

void StorageCardBase::setOn(bool on) {
  // The picker sets all four cards at every refresh; an unchanged card returns here, so a running
  // animation is not restarted.
  if (on == _on) return;
  _on = on;
  // A run still in progress must end first, or its next step would overwrite the value set below.
  _anim->stop();
  if (!isVisible()) {
    // Nothing to watch: take the end look at once.
    _progress = on ? 1 : 0;
    _onProgress();
    update();
    return;
  }
  // Starts from the look painted now, so a change of mind half way does not jump: switched off at
  // 0.4, the card goes from 0.4 to 0, still over the full duration.
  _anim->setStartValue(_progress);
  _anim->setEndValue(on ? 1.0 : 0.0);
  _anim->start();
}

QColor StorageCardBase::fillColor() const {
  return mix(colors::surface, colors::withOpacity(colors::accent, 0.08), _progress);
}
QColor StorageCardBase::borderColor() const {
  return mix(colors::divider, colors::withOpacity(colors::accent, 0.6), _progress);
}
QColor StorageCardBase::titleColor() const { return mix(colors::white, colors::accent, _progress); }
// The border grows from 1 to 1.5 wide; half way it is 1.25.
double StorageCardBase::borderWidth() const { return 1.0 + 0.5 * _progress; }

void StorageCardBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = borderWidth();
  // The faint green lies over the page background, as a translucent fill would.
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  // The pen is centred on the outline, so the box is drawn in by half its width to keep the whole
  // stroke inside the widget.
  const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  // Three layers make the cross-fade. At 0.5 the surface colour is painted first, the page
  // background over it at half opacity, then the green at 0.04. At 1 the surface is left out and
  // the background is opaque, so only the green tints it.
  if (_progress < 1) p.drawRoundedRect(box, 10, 10);
  if (_progress > 0) {
    p.setBrush(colors::withOpacity(colors::windowBackground, _progress));
    p.drawRoundedRect(box, 10, 10);
    p.setBrush(colors::withOpacity(colors::accent, 0.08 * _progress));
    p.drawRoundedRect(box, 10, 10);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(borderColor(), w));
  p.drawRoundedRect(box, 10, 10);
}

// ---- StorageRadioCard -----------------------------------------------------------------

StorageRadioCard::StorageRadioCard(const QString& title, const QString& subtitle, std::function<void()> onTap,
                                   QWidget* parent)
    : StorageCardBase(std::move(onTap), parent) {
  auto* column = new QVBoxLayout(this);
  // The left margin of 16 + 18 + 12 = 46 keeps the texts clear of the ring, which is painted and
  // so has no place in the layout.
  column->setContentsMargins(16 + kRadioRingSize + 12, 14, 16, 14);
  column->setSpacing(3);
  _title = pickerLabel(title, 14, QFont::DemiBold, this);
  _subtitle = pickerLabel(subtitle, 12, QFont::Normal, this);
  setPickerLabelColor(_subtitle, colors::secondaryText);
  column->addWidget(_title);
  column->addWidget(_subtitle);
  // Gives the title its first colour; it needs _title, so it comes after the labels are made.
  _onProgress();
}

QString StorageRadioCard::title() const { return _title->text(); }
QString StorageRadioCard::subtitle() const { return _subtitle->text(); }

void StorageRadioCard::_onProgress() { setPickerLabelColor(_title, titleColor()); }

void StorageRadioCard::paintEvent(QPaintEvent* e) {
  // The base paints the card first; the ring then goes on top with a second painter.
  StorageCardBase::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = onProgress();
  // The ring is centred on the card's height: on a card 60 high it starts at y = 21. The inset of
  // 0.75, half the stroke, keeps the stroke inside the 18 square.
  const QRectF ring(16, (height() - kRadioRingSize) / 2.0, kRadioRingSize, kRadioRingSize);
  p.setPen(QPen(mix(colors::hoveredBorder, colors::accent, t), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
  if (t > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, t));
    // The dot has a fixed diameter of 9, half the ring, and appears by opacity, not by growing.
    const double d = kRadioRingSize / 2.0;
    p.drawEllipse(QRectF(ring.center().x() - d / 2, ring.center().y() - d / 2, d, d));
  }
}

// ---- ServiceToggleCard ----------------------------------------------------------------

ServiceToggleCard::ServiceToggleCard(std::function<void()> onTap, QWidget* parent)
    : StorageCardBase(std::move(onTap), parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  _title = pickerLabel({}, 14, QFont::DemiBold, this);
  _subtitle = pickerLabel({}, 12, QFont::Normal, this);
  _subtitle->setWordWrap(true);
  setPickerLabelColor(_subtitle, colors::secondaryText);
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  _noteRow = new QWidget(this);
  // The attribute covers the children too, so the icon needs none of its own.
  _noteRow->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* noteLine = new QHBoxLayout(_noteRow);
  noteLine->setContentsMargins(0, 6, 0, 0);
  noteLine->setSpacing(6);
  auto* icon = new QLabel(_noteRow);
  icon->setFixedSize(14, 14);
  icon->setPixmap(materialIcon(QStringLiteral("cloud_upload_outlined"), kPickerNoteAmber).pixmap(14, 14));
  noteLine->addWidget(icon, 0, Qt::AlignTop);
  _note = pickerLabel({}, 12, QFont::Normal, _noteRow);
  _note->setWordWrap(true);
  setPickerLabelColor(_note, kPickerNoteAmber);
  noteLine->addWidget(_note, 1);
  texts->addWidget(_noteRow);
  _noteRow->hide();
  row->addLayout(texts, 1);
  _switch = new StorageSwitch(this);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  // Must come after the switch is made, because _onProgress() uses both _title and _switch.
  _onProgress();
}

void ServiceToggleCard::setTexts(const QString& title, const QString& subtitle, const QString& note) {
  _title->setText(title);
  _subtitle->setText(subtitle);
  _note->setText(note);
}

void ServiceToggleCard::setNoteVisible(bool visible) { _noteRow->setVisible(visible); }
// Asks for the hidden flag, not isVisible(), which would be false for a wanted note as long as the
// card's window is not shown.
bool ServiceToggleCard::noteVisible() const { return !_noteRow->isHidden(); }
QString ServiceToggleCard::title() const { return _title->text(); }
QString ServiceToggleCard::subtitle() const { return _subtitle->text(); }
QString ServiceToggleCard::note() const { return _note->text(); }

void ServiceToggleCard::_onProgress() {
  setPickerLabelColor(_title, titleColor());
  _switch->update();
}

// ---- StorageModePicker ----------------------------------------------------------------

MentorToggleTexts mentorToggleTexts(bool isMentor) {
  if (isMentor)
    return {QStringLiteral("Mentee sync (Team Sync)"),
            QStringLiteral("Access your mentees' data, or sync with your Team company."),
            QStringLiteral("Mentee and Team data is pulled from cloud even when storage is Local.")};
  return {QStringLiteral("Mentor sync (Team Sync)"),
          QStringLiteral("Share sessions with your mentor, or sync with your Team company."),
          QStringLiteral("Mentor- and Team-shared sessions will sync via cloud even when storage is Local.")};
}

QLabel* StorageModePicker::_sectionLabel(const QString& text, QWidget* parent) {
  auto* label = pickerLabel(text, 11, QFont::DemiBold, parent);
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  label->setFont(f);
  setPickerLabelColor(label, colors::secondaryText);
  return label;
}

StorageModePicker::StorageModePicker(bool isMentor, state::StorageView view, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), _isMentor(isMentor), _view(view), _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("storageModePicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_sectionLabel(QStringLiteral("STORAGE"), this));
  column->addSpacing(8);
  auto* cards = new QHBoxLayout;
  cards->setSpacing(12);
  // The callbacks read _view when tapped, not when built, so they always start from the latest
  // view the owner has set. A tap on the card already selected still reports.
  _local = new StorageRadioCard(QStringLiteral("Local"), QStringLiteral("On this device only"),
                                [this] { _report(_view.copyWith(false)); }, this);
  _local->setObjectName(QStringLiteral("storageLocalCard"));
  _cloud = new StorageRadioCard(QStringLiteral("Cloud"), QStringLiteral("Syncs across devices"),
                                [this] { _report(_view.copyWith(true)); }, this);
  _cloud->setObjectName(QStringLiteral("storageCloudCard"));
  cards->addWidget(_local, 1);
  cards->addWidget(_cloud, 1);
  column->addLayout(cards);
  column->addSpacing(20);
  column->addWidget(_sectionLabel(QStringLiteral("SERVICES"), this));
  column->addSpacing(8);
  // Empty arguments to copyWith leave their fields as they are. With Cloud, mentor on and broker
  // off, a tap here reports Cloud, mentor off, broker off.
  _mentor = new ServiceToggleCard([this] { _report(_view.copyWith({}, !_view.mentorOn)); }, this);
  _mentor->setObjectName(QStringLiteral("storageMentorToggle"));
  column->addWidget(_mentor);
  column->addSpacing(10);
  _broker = new ServiceToggleCard([this] { _report(_view.copyWith({}, {}, !_view.brokerOn)); }, this);
  _broker->setObjectName(QStringLiteral("storageBrokerToggle"));
  // The broker texts do not depend on the mentor flag, so they are set once; the mentor card gets
  // its texts in _refresh().
  _broker->setTexts(QStringLiteral("Broker sync"), QStringLiteral("Import + sync broker-connected trades."),
                    QStringLiteral("Broker trades are stored & verified in the cloud — shown here as a read-only "
                                   "copy — even when storage is Local."));
  column->addWidget(_broker);
  // The cards are not visible yet, so they take their first state without animating.
  _refresh();
}

// Does not report back, so an owner may call it from inside its own change callback without
// starting a loop.
void StorageModePicker::setView(const state::StorageView& view) {
  _view = view;
  _refresh();
}

// Changes the wording only; the toggles in the view stay as they were.
void StorageModePicker::setIsMentor(bool isMentor) {
  _isMentor = isMentor;
  _refresh();
}

void StorageModePicker::_refresh() {
  const MentorToggleTexts t = mentorToggleTexts(_isMentor);
  _mentor->setTexts(t.title, t.subtitle, t.note);
  _local->setOn(!_view.isCloud);
  _cloud->setOn(_view.isCloud);
  _mentor->setOn(_view.mentorOn);
  _broker->setOn(_view.brokerOn);
  // A note shows only for a service that is on while storage is Local. Switching to Cloud hides
  // both notes but leaves the toggles on, so they return with Local.
  _mentor->setNoteVisible(!_view.isCloud && _view.mentorOn);
  _broker->setNoteVisible(!_view.isCloud && _view.brokerOn);
}

namespace {

// Whether the cloud already holds journal data of the signed-in user. Asked anew for each
// screen: the screen disposes it when it goes.
class CloudHasDataNotifier : public state::AsyncNotifier<bool> {
 public:
  void answer(bool has) { setData(has); }
};

const state::NotifierProvider<CloudHasDataNotifier> _cloudHasDataProvider(
    "_cloudHasDataProvider", [](state::Ref& ref) {
      auto notifier = std::make_shared<CloudHasDataNotifier>();
      std::shared_ptr<SyncService> service;
      // A sync service that cannot be read counts as none: the answer is then false, and the
      // screen simply shows no note.
      try {
        service = ref.read(state::syncServiceProvider);
      } catch (...) {
      }
      if (!service || !service->isEnabled()) {
        notifier->answer(false);
        return notifier;
      }
      // The reply may come after the screen has gone and the provider has been invalidated. The
      // weak pointer keeps the callback from holding the notifier alive, and a late answer is
      // dropped.
      std::weak_ptr<CloudHasDataNotifier> weak = notifier;
      service->hasRemoteData([weak, service](bool has) {
        if (auto self = weak.lock()) self->answer(has);
      });
      return notifier;
    });

// Unlike setPickerLabelColor, this writes the colour with name(), which drops any alpha, so pass
// opaque colours.
QLabel* modeLabel(const QString& text, int px, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  label->setFont(f);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return label;
}

// The box that tells what happens to the journal already in the cloud.
class CloudDataNote : public QWidget {
 public:
  explicit CloudDataNote(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cloudDataNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(20, 20);
    icon->setPixmap(materialIcon(QStringLiteral("cloud_done_outlined"), colors::accent).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(line(QStringLiteral("Cloud"),
                          QStringLiteral(" — your journal is backed up: sign in on any device and it all comes "
                                         "back automatically.")));
    lines->addWidget(line(QStringLiteral("Local"), QStringLiteral(" — your journal stays on this device only.")));
    row->addLayout(lines, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::surface);
    // The half-pixel inset puts the 1 px outline on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }

 private:
  QLabel* line(const QString& bold, const QString& rest) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::secondaryText.name()));
    // Both texts are escaped because the label reads rich text. All three values are filled in by
    // a single arg() call, so a percent sign in one of them is not taken for a placeholder.
    label->setText(QStringLiteral("<span style=\"font-weight:600; color:%1;\">%2</span>%3")
                       .arg(colors::text.name(), bold.toHtmlEscaped(), rest.toHtmlEscaped()));
    return label;
  }
};

}  // namespace

// ---- ModeContinueButton ---------------------------------------------------------------

ModeContinueButton::ModeContinueButton(std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _onPressed(std::move(onPressed)) {
  setObjectName(QStringLiteral("modeSelectionContinue"));
  setFixedSize(200, 44);
}

void ModeContinueButton::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  // A _timer of 0 means that no timer runs; startTimer gives a non-zero id on success. The timer
  // runs only while busy, so an idle button costs no repaints.
  if (_busy && !_timer) _timer = startTimer(16);
  if (!_busy && _timer) {
    killTimer(_timer);
    _timer = 0;
  }
  // acceptsPointer() answers from _busy, so the flag must already have its new value here.
  refreshInteractivity();
  update();
}

void ModeContinueButton::timerEvent(QTimerEvent*) {
  // At 12 degrees per 16 ms tick a full turn takes 30 ticks, about half a second. After 348 the
  // angle wraps to 0.
  _angle = (_angle + 12) % 360;
  update();
}

void ModeContinueButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::primary);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  if (_busy) {
    p.setPen(QPen(colors::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);  // 20 × 20 with the stroke
    // drawArc counts in sixteenths of a degree and runs counter-clockwise, so the negated start
    // turns the ring clockwise. The arc spans 270 degrees, leaving a quarter open.
    p.drawArc(ring, -_angle * 16, 270 * 16);
    return;
  }
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  p.setPen(mix(colors::onPrimary, colors::white, hoverProgress()));
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Continue"));
}

// ---- ModeSelectionScreen --------------------------------------------------------------

ModeSelectionScreen::ModeSelectionScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("modeSelectionScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colors::windowBackground);
  setPalette(pal);

  const bool isMentor = _container.read(state::isMentorProvider);
  // The first selection, once: the legacy choice when there is one, else Cloud with both
  // services on, broker sync off for a mentor.
  if (!_initialised) {
    _initialised = true;
    const auto& legacy = _container.read(state::legacyStorageModeProvider);
    // The value is an optional inside an optional: a finished read can still hold no mode. All
    // three tests must pass before the double dereference. _selection has to be set by the end of
    // this block, since the picker below dereferences it.
    if (legacy.kind == state::StorageModeValue::Kind::data && legacy.value && *legacy.value)
      _selection = state::storageViewFor(**legacy.value);
    else
      _selection = state::StorageView{true, true, !isMentor};
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page fills the viewport when there is room, and its stretches centre the column; when
  // there is not, it scrolls.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* pageRows = new QVBoxLayout(page);
  pageRows->setContentsMargins(24, 32, 24, 32);
  pageRows->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  auto* column = new QWidget(page);
  column->setMaximumWidth(520);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The factor of 100 against 1 and 1 gives the column nearly all the width until it reaches its
  // maximum of 520; beyond that the side stretches share the rest.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  pageRows->addLayout(centre);
  pageRows->addStretch(1);
  scroll->setWidget(page);

  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* title = modeLabel(QStringLiteral("How would you like to store your data?"), 22, colors::text, column);
  title->setObjectName(QStringLiteral("modeSelectionTitle"));
  rows->addWidget(title);
  rows->addSpacing(8);
  rows->addWidget(modeLabel(QStringLiteral("You can change this anytime in Settings."), 13, colors::secondaryText,
                            column));
  rows->addSpacing(24);
  _noteSlot = new QWidget(column);
  auto* noteRows = new QVBoxLayout(_noteSlot);
  // The 20 below the note belongs to the slot, so the gap disappears together with the hidden
  // slot.
  noteRows->setContentsMargins(0, 0, 0, 20);
  _noteSlot->hide();
  rows->addWidget(_noteSlot);
  _picker = new StorageModePicker(isMentor, *_selection, [this](const state::StorageView& v) { _setSelection(v); },
                                  column);
  rows->addWidget(_picker);
  rows->addSpacing(32);
  _continueButton = new ModeContinueButton([this] { _continue(); }, column);
  rows->addWidget(_continueButton, 0, Qt::AlignHCenter);

  // Listens only now because the callback uses _picker. A later change of the flag rewords the
  // mentor card; the selection, including the broker default chosen above, is left alone.
  _mentorSub = _container.listen(state::isMentorProvider, [this](bool mentor) { _picker->setIsMentor(mentor); });
  try {
    // The subscription handles later answers and the read below the state as it is now. Loading,
    // an error and a false answer all count as no data. If either call throws, the note stays
    // hidden and the page still works.
    _cloudDataSub = _container.listen(_cloudHasDataProvider, [this](const state::AsyncValue<bool>& v) {
      _showCloudDataNote(v.kind == state::AsyncValue<bool>::Kind::data && v.value && *v.value);
    });
    const auto& now = _container.read(_cloudHasDataProvider);
    _showCloudDataNote(now.kind == state::AsyncValue<bool>::Kind::data && now.value && *now.value);
  } catch (...) {
    _showCloudDataNote(false);
  }
}

ModeSelectionScreen::~ModeSelectionScreen() {
  // Both callbacks hold a bare `this`, so they are cancelled before the invalidation, which could
  // otherwise notify a screen being destroyed.
  _cloudDataSub.cancel();
  _mentorSub.cancel();
  // Auto-disposed: the next screen asks the cloud again.
  _container.invalidate(_cloudHasDataProvider);
}

// The picker's callback ends here: the tapped view becomes the selection and goes back to the
// picker, which then redraws its cards.
void ModeSelectionScreen::_setSelection(const state::StorageView& view) {
  _selection = view;
  _picker->setView(view);
}

void ModeSelectionScreen::_setBusy(bool busy) {
  _busy = busy;
  _continueButton->setBusy(busy);
}

void ModeSelectionScreen::_showCloudDataNote(bool show) {
  // A repeated true keeps the note that is there, so there is never a second one in the slot.
  if (show && !_note) {
    _note = new CloudDataNote(_noteSlot);
    _noteSlot->layout()->addWidget(_note);
  }
  _noteSlot->setVisible(show);
  if (!show && _note) {
    // The widget is deleted later from the event loop, but the pointer is cleared at once:
    // cloudDataNote() returns null straight away, and a new show builds a fresh note.
    _note->deleteLater();
    _note = nullptr;
  }
}

void ModeSelectionScreen::_continue() {
  // The busy flag also stops a second call while a change is under way, since this method is
  // public and can be called without the button.
  if (!_selection || _busy) return;
  _setBusy(true);
  const bool isMentor = _container.read(state::isMentorProvider);
  const state::StorageMode target = state::storageViewToMode(*_selection, isMentor);
  // With no stored mode the current one counts as localOnly.
  state::StorageMode current = state::StorageMode::localOnly;
  const auto& legacy = _container.read(state::legacyStorageModeProvider);
  if (legacy.kind == state::StorageModeValue::Kind::data && legacy.value && *legacy.value) current = **legacy.value;
  // Nothing changes over, so the mode is written without the change routine. This still matters
  // when none was stored: a selection that maps to localOnly equals the default above and has to
  // be saved all the same. The button stays busy.
  if (target == current) {
    _container.notifier(state::syncModeNotifierProvider).setStorageMode(target);
    return;
  }
  // The screen may be gone when the callback runs; the QPointer is null by then, so nothing is
  // touched. If the mode was not stored, Continue works again and the selection is unchanged.
  QPointer<ModeSelectionScreen> self(this);
  applyStorageModeChange(this, target, current, _container, [self](bool stored) {
    // Stored: the router leaves the screen; the busy look stays until then.
    if (!stored && self) self->_setBusy(false);
  });
}

}  // namespace vp
