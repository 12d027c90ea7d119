/*
 * Builds the preferences section: rows of controls over a live clock, kept in step with the
 * settings providers. A tap goes to a notifier as a save request, and the controls do not move by
 * themselves. When a provider changes, its listener runs _refresh(), which reads the providers
 * again and hands the results to the summary, the rows and the clock. A row therefore shows what
 * is stored, and a failed save brings only a message. The constructor has to build every control
 * before it subscribes and calls _refresh(), because that method uses them all.
 */
#include "presentation/screens/settings/widgets/preferences_accordion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "presentation/screens/settings/app_timezone_picker.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/currency_picker.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/screens/settings/widgets/shown_with_parent.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

// An empty zone and "auto" mean the same here. The label and the caption both ask this test, so
// the two lines of the row cannot disagree about it.
bool isAutoZone(const std::string& zone) { return zone.empty() || zone == "auto"; }

// A label 140 wide on the left, the control filling the rest. A control that grows
// downwards (the currency's custom field) keeps the label level with its first line,
// `firstLineHeight` high.
QWidget* prefRow(const QString& label, QWidget* control, QWidget* parent, int firstLineHeight = 0) {
  // The controls arrive without a parent. The row takes them over here, so deleting the row
  // deletes its control too.
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  QLabel* text = textLabel(label, settingsFont(row->font(), 13, QFont::Medium), colors::secondaryText, row);
  text->setFixedWidth(140);
  if (firstLineHeight > 0) {
    text->setFixedHeight(firstLineHeight);
    line->addWidget(text, 0, Qt::AlignTop);
  } else {
    line->addWidget(text, 0, Qt::AlignVCenter);
  }
  control->setParent(row);
  line->addWidget(control, 1);
  return row;
}

// The month-first case leaves the switch and shares the last return, so a value outside the three
// cases also gets a text and not a null pointer.
const char* dateOrderText(ResolvedDateFormat format) {
  switch (format) {
    case ResolvedDateFormat::ddmmyyyy: return "DD.MM.YYYY";
    case ResolvedDateFormat::yyyymmdd: return "YYYY.MM.DD";
    case ResolvedDateFormat::mmddyyyy: break;
  }
  return "MM.DD.YYYY";
}

// Each failed save says so: the store tells of a failing file only once per run.
void showPreferenceNotSaved(QWidget* context) {
  showSnackBar(context, QStringLiteral("Not saved: the settings file cannot be written. Your previous choice stays."),
               SnackKind::failure);
}

}  // namespace

// ---- DisplayTimezoneRow -------------------------------------------------------------

DisplayTimezoneRow::DisplayTimezoneRow(state::ProviderContainer& container, QWidget* parent)
    : KitControl(parent), _container(container) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// _refresh() calls this after a change in any of the providers it listens to, so equal zones
// return early and cost no new layout or repaint. Both zones are compared because the caption
// shows the effective one while the setting is automatic.
void DisplayTimezoneRow::setZones(const std::string& stored, const std::string& effective) {
  if (stored == _stored && effective == _effective) return;
  _stored = stored;
  _effective = effective;
  updateGeometry();
  update();
}

QString DisplayTimezoneRow::labelText() const {
  return isAutoZone(_stored) ? QStringLiteral("Auto") : QString::fromStdString(formatTimezoneLabel(_stored));
}

QString DisplayTimezoneRow::captionText() const {
  if (isAutoZone(_stored)) return QStringLiteral("Currently ") + QString::fromStdString(formatTimezoneLabel(_effective));
  return QStringLiteral("IANA: ") + QString::fromStdString(_stored);
}

QSize DisplayTimezoneRow::sizeHint() const {
  const QFontMetrics main(settingsFont(font(), 13, QFont::Medium)), caption(settingsFont(font(), 11));
  return {240, 8 + main.height() + 2 + caption.height() + 8};
}

// The choice comes back through a callback, by which time the row may be gone; the guarded pointer
// then turns the answer into nothing. An answer without a zone changes nothing either. After a
// successful save nothing is set here: the new zone arrives through setZones() when the provider
// reports it.
void DisplayTimezoneRow::tapped() {
  QPointer<DisplayTimezoneRow> self(this);
  const std::optional<std::string> current = _stored;
  showAppTimezonePicker(this, current, {{"auto", "Auto", "System local"}},
                        [self](std::optional<std::string> chosen) {
                          if (!self || !chosen) return;
                          const bool ok =
                              self->_container.notifier(state::dateTimeSettingsNotifierProvider)
                                  .setDisplayTimezone(*chosen);
                          if (!ok) showPreferenceNotSaved(self);
                        });
}

void DisplayTimezoneRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QFont mainFont = tabularFont(settingsFont(font(), 13, QFont::Medium));
  const QFont captionFont = tabularFont(settingsFont(font(), 11));
  const QFontMetrics mm(mainFont), cm(captionFont);
  // Leaves 10 px on the left and 30 px on the right for the chevron. At a width of 240 the text
  // may run from 10 to 210, and the 16 px chevron stands from 214 to 230.
  const int room = width() - 10 - 30;
  int y = (height() - (mm.height() + 2 + cm.height())) / 2;
  p.setFont(mainFont);
  p.setPen(hovered() ? colors::text : colors::secondaryText);
  p.drawText(QRect(10, y, room, mm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             mm.elidedText(labelText(), Qt::ElideRight, room));
  y += mm.height() + 2;
  p.setFont(captionFont);
  p.setPen(colors::secondaryText);
  p.drawText(QRect(10, y, room, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             cm.elidedText(captionText(), Qt::ElideRight, room));
  paintGlyph(p, Glyph::chevronDown, QRectF(width() - 26, (height() - 16) / 2.0, 16, 16), colors::secondaryText);
}

// ---- DateTimePreview ----------------------------------------------------------------

DateTimePreview::DateTimePreview(DateTimeFormatter formatter, QWidget* parent)
    : QWidget(parent), _formatter(std::move(formatter)), _now(nowMs()), _timer(new QTimer(this)) {
  // The timer is only set up here; showEvent() starts it. _now already holds a time, so text() and
  // sizeHint() work before the widget is first shown.
  _timer->setInterval(1000);
  connect(_timer, &QTimer::timeout, this, &DateTimePreview::tick);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The clock keeps a formatter of its own, so a changed setting reaches it only through this call.
// Another date order or clock style can change the text's width, hence the new size hint as well
// as the repaint.
void DateTimePreview::setFormatter(DateTimeFormatter formatter) {
  _formatter = std::move(formatter);
  updateGeometry();
  update();
}

QString DateTimePreview::text() const {
  return QString::fromStdString(_formatter.date(_now) + "   " + _formatter.time(_now));
}

bool DateTimePreview::ticking() const { return _timer->isActive(); }

void DateTimePreview::tick() {
  // Whatever the clock says, also when it went back: the preview shows now.
  _now = nowMs();
  update();
}

QSize DateTimePreview::sizeHint() const {
  QFont f = tabularFont(settingsFont(font(), 13, QFont::Medium));
  // The face and the letter spacing must stay the same as in paintEvent(), since the box is
  // measured here and the text is drawn there. The added 28 is the 14 px margin on each side.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
  // Measured on a wide sample so the box does not breathe as the seconds change.
  const QFontMetrics m(f);
  return {m.horizontalAdvance(text()) + 28, m.height() + 16};
}

// The first timeout comes a full second after the start. Without the tick before it, a clock shown
// again would display the time at which it was hidden until then.
void DateTimePreview::showEvent(QShowEvent*) {
  tick();
  _timer->start();
}

void DateTimePreview::hideEvent(QHideEvent*) { _timer->stop(); }

void DateTimePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  QFont f = tabularFont(settingsFont(font(), 13, QFont::Medium));
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
  p.setFont(f);
  p.setPen(colors::text);
  p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- PreferencesAccordion -----------------------------------------------------------

PreferencesAccordion::PreferencesAccordion(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  using namespace state;
  // The body is filled while it has no parent and is handed to the accordion item further down.
  // The spinner, the failure text and the rows share its column, and _refresh() decides which of
  // them shows.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _spinner = new ProgressSpinner(body);
  column->addWidget(_spinner, 0, Qt::AlignHCenter);
  _failure = textLabel(QStringLiteral("Could not load preferences."), settingsFont(font(), 13), colors::secondaryText, body);
  column->addWidget(_failure);

  _rows = new QWidget(body);
  auto* rowsAndClock = new QVBoxLayout(_rows);
  rowsAndClock->setContentsMargins(0, 0, 0, 0);
  rowsAndClock->setSpacing(0);
  auto* rowsBox = new QWidget(_rows);
  auto* rows = new QVBoxLayout(rowsBox);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  rowsAndClock->addWidget(rowsBox);
  column->addWidget(_rows);

  // Makes the tap handler for one date order. The setter's result goes to _saved(), so a failed
  // write is reported whichever button was tapped.
  auto dates = [this](DateFormatPreference v) {
    return [this, v] { _saved(_container.notifier(dateTimeSettingsNotifierProvider).setDateFormat(v)); };
  };
  _dateFormat = new SegRow;
  // The order of the buttons matters: _refresh() selects by the setting's integer value, so the
  // button at index n must stand for the enum value n. The time format buttons below follow the
  // same rule. None starts selected; _refresh() marks the stored one.
  _dateFormat->addButton(QStringLiteral("Auto"), false, dates(DateFormatPreference::auto_));
  _dateFormat->addButton(QStringLiteral("MM.DD.YYYY"), false, dates(DateFormatPreference::mmddyyyy));
  _dateFormat->addButton(QStringLiteral("DD.MM.YYYY"), false, dates(DateFormatPreference::ddmmyyyy));
  _dateFormat->addButton(QStringLiteral("YYYY.MM.DD"), false, dates(DateFormatPreference::yyyymmdd));
  rows->addWidget(prefRow(QStringLiteral("Date Format"), _dateFormat, rowsBox));

  auto times = [this](TimeFormatPreference v) {
    return [this, v] { _saved(_container.notifier(dateTimeSettingsNotifierProvider).setTimeFormat(v)); };
  };
  _timeFormat = new SegRow;
  _timeFormat->addButton(QStringLiteral("Auto"), false, times(TimeFormatPreference::auto_));
  _timeFormat->addButton(QStringLiteral("24h"), false, times(TimeFormatPreference::twentyFourHour));
  _timeFormat->addButton(QStringLiteral("12h"), false, times(TimeFormatPreference::twelveHour));
  rows->addWidget(prefRow(QStringLiteral("Time Format"), _timeFormat, rowsBox));

  _zone = new DisplayTimezoneRow(_container);
  rows->addWidget(prefRow(QStringLiteral("Display Timezone"), _zone, rowsBox));

  _weekStart = new SegRow;
  _weekStart->addButton(QStringLiteral("Monday"), false, [this] { _setFirstDay(1); });
  _weekStart->addButton(QStringLiteral("Sunday"), false, [this] { _setFirstDay(7); });
  rows->addWidget(prefRow(QStringLiteral("Week Starts"), _weekStart, rowsBox));

  // The fallback code only fills the picker until _refresh() passes in the stored one.
  _currency = new CurrencyPicker(std::string(kFallbackCurrency), [this](const std::string& code) {
    _saved(_container.notifier(defaultCurrencyProvider).setCurrency(code));
  });
  // The whole row is kept, not just the picker, so that _refresh() can hide the label together
  // with the control. The field's minimum height keeps the label beside the field when the custom
  // text field opens below it.
  _currencyRow = prefRow(QStringLiteral("Default Currency"), _currency, rowsBox, _currency->field()->minimumHeight());
  rows->addWidget(_currencyRow);

  rowsAndClock->addSpacing(4);
  _preview = new DateTimePreview(_container.read(dateTimeFormatterProvider), _rows);
  rowsAndClock->addWidget(_preview, 0, Qt::AlignLeft);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _item = new AccordionItem(QStringLiteral("Preferences"), {}, body, this);
  outer->addWidget(_item);

  // The reported value is ignored and everything is read anew, so one generic handler serves
  // providers of different types and the summary never mixes in a value from an earlier call.
  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(dateTimeSettingsNotifierProvider, refresh));
  _subs.push_back(_container.listen(dateTimeFormatterProvider, refresh));
  _subs.push_back(_container.listen(userTimezoneNameProvider, refresh));
  _subs.push_back(_container.listen(calendarDisplaySettingsProvider, refresh));
  _subs.push_back(_container.listen(defaultCurrencyProvider, refresh));
  _subs.push_back(_container.listen(isTeamProvider, refresh));
  // Fills the controls from the current state; the listeners cover the changes after it.
  _refresh();
}

// Members are destroyed before the QWidget base, so the subscriptions go while the child widgets
// still exist.
PreferencesAccordion::~PreferencesAccordion() = default;

QString PreferencesAccordion::summary() const { return _item->subtitle(); }

// Saves a copy of the current calendar settings with the first day replaced, which is why a loaded
// value is needed first. Days are numbers here: 1 is Monday and 7 is Sunday.
void PreferencesAccordion::_setFirstDay(int day) {
  auto& notifier = _container.notifier(state::calendarDisplaySettingsProvider);
  // While the calendar settings are still loading a tap does nothing.
  if (!notifier.state().value) return;
  _saved(notifier.save(notifier.state().value->copyWith({.firstDayOfWeek = day})));
}

void PreferencesAccordion::_saved(bool ok) {
  if (!ok) showPreferenceNotSaved(this);
}

void PreferencesAccordion::_refresh() {
  using namespace state;
  const auto& settings = _container.read(dateTimeSettingsNotifierProvider);
  const DateTimeFormatter& formatter = _container.read(dateTimeFormatterProvider);
  const auto& calendar = _container.read(calendarDisplaySettingsProvider);
  const auto& currency = _container.read(defaultCurrencyProvider);
  const bool team = _container.read(isTeamProvider);
  const std::string code = currency.value ? *currency.value : std::string(kFallbackCurrency);
  const int firstDay = calendar.value ? calendar.value->firstDayOfWeek : 1;

  QStringList parts;
  // After an error a value that is still held does not count as known, so the summary goes back to
  // its defaults while the failure text shows.
  const bool known = settings.value.has_value() && !settings.hasError();
  parts << QString::fromLatin1(known ? dateOrderText(formatter.dateFormat()) : "MM.DD.YYYY");
  parts << QString::fromLatin1(!known || formatter.timeFormat() == ResolvedTimeFormat::twentyFourHour ? "24h" : "12h");
  if (!team) parts << QString::fromStdString(code);
  parts << QString::fromLatin1(firstDay == 7 ? "Sunday" : "Monday");
  _item->setSubtitle(parts.join(QStringLiteral(" · ")));

  // A reload that still holds earlier settings shows no spinner, so the rows do not vanish and
  // return.
  setShownWithParent(_spinner, settings.isLoading() && !settings.value);
  setShownWithParent(_failure, settings.hasError());
  setShownWithParent(_rows, settings.value.has_value() && !settings.hasError());
  // The lines below read the settings value. Without one the controls keep what they had.
  if (!settings.value) return;
  const DateTimeSettings& s = *settings.value;
  _dateFormat->select(static_cast<int>(s.dateFormat));
  _timeFormat->select(static_cast<int>(s.timeFormat));
  _zone->setZones(s.displayTimezone, _container.read(userTimezoneNameProvider));
  // Turns the day number into a button index: 1 gives 0, 7 gives 1, and another day gives -1,
  // which selects neither button.
  _weekStart->select(firstDay == 1 ? 0 : firstDay == 7 ? 1 : -1);
  setShownWithParent(_currencyRow, !team);
  // An equal code changes nothing in the picker, so a refresh caused by another setting leaves its
  // custom state alone.
  _currency->setValue(code);
  _preview->setFormatter(formatter);
}

}  // namespace vp
