/*
 * Builds a one-day calendar picker and shows it over a blurred backdrop. Each change of day in the
 * calendar goes through select(), which stores the day and rewrites the headline, so the two stay
 * in step. The buttons, the keys and a double click end in submit() or cancel(), which pass the
 * stored day or none to the close callback. The show function keeps that answer in a shared holder
 * until the backdrop reports that it has closed.
 */
#include "presentation/widgets/pickers/calendar_date_picker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "state/providers/calendar_display_settings_provider.h"

namespace vp {

namespace {

// This picker sits on the elevated surface, with the accent green as its primary colour.
class ElevatedPickerFrame : public PickerFrame {
 public:
  using PickerFrame::PickerFrame;

 protected:
  // The base painting is not called: this fill with no outline is all the frame itself draws.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(rect(), 16, 16);
  }
};

// Fields that name no real day, such as 2023-02-30, give an invalid QDate; the constructor tests
// for that.
QDate toQDate(const CalendarDate& d) { return QDate(d.year, d.month, d.day); }
CalendarDate fromQDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }

}  // namespace

CalendarDatePickerDialog::CalendarDatePickerDialog(CalendarDate initial, CalendarDatePickerOptions options,
                                                   std::function<void(std::optional<CalendarDate>)> close,
                                                   QWidget* parent)
    : QWidget(parent), _close(std::move(close)) {
  setObjectName(QStringLiteral("calendarDatePicker"));
  setFocusPolicy(Qt::StrongFocus);
  const QDate first = toQDate(options.firstDate), last = toQDate(options.lastDate);
  // An invalid initial date opens on the first day, and a valid one is pulled into the range:
  // 1995-06-01 with a first day of 2000-01-01 opens on 2000-01-01. std::clamp needs first to be no
  // later than last.
  const QDate start = std::clamp(toQDate(initial).isValid() ? toQDate(initial) : first, first, last);
  _selected = fromQDate(start);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new ElevatedPickerFrame(340, this);
  frame->setFixedWidth(340);
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  column->addWidget(pickerTitleRow(QStringLiteral("Select Date"), nullptr, frame));
  _headline = new QLabel(frame);
  _headline->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 500;").arg(colors::text.name()));
  column->addWidget(_headline);
  auto* divider = new QFrame(frame);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #262A32;"));
  column->addWidget(divider);

  _calendar = new QCalendarWidget(frame);
  themePickerCalendar(_calendar);
  // Swaps the shared sheet's background for the elevated surface by text search. It works only
  // while the sheet spells that colour as #131519; otherwise nothing is replaced.
  _calendar->setStyleSheet(_calendar->styleSheet().replace(QStringLiteral("#131519"), colors::elevated.name().toUpper(),
                                                           Qt::CaseInsensitive));
  _calendar->setMinimumDate(first);
  _calendar->setMaximumDate(last);
  _calendar->setFirstDayOfWeek(state::weeksStartOnSunday(options.firstDayOfWeek) ? Qt::Sunday : Qt::Monday);
  _calendar->setMinimumHeight(250);
  _calendar->setSelectedDate(start);
  connect(_calendar, &QCalendarWidget::selectionChanged, this, [this] { select(_calendar->selectedDate()); });
  // A click on the day already selected emits no selectionChanged, so clicks are followed too. A
  // click on another day runs select() twice with the same result.
  connect(_calendar, &QCalendarWidget::clicked, this, [this](QDate d) { select(d); });
  connect(_calendar, &QCalendarWidget::activated, this, [this](QDate d) {
    select(d);
    submit();
  });
  column->addWidget(_calendar);
  column->addWidget(pickerButtonsRow([this] { cancel(); }, [this] { submit(); }, frame));
  // The selection was set before the signals were connected, so the headline is filled here.
  select(start);
}

QString CalendarDatePickerDialog::headline() const { return _headline->text(); }

void CalendarDatePickerDialog::select(const QDate& day) {
  // An invalid day leaves both the stored day and the headline as they were.
  if (!day.isValid()) return;
  _selected = fromQDate(day);
  // English names whatever the machine's locale, like every other date text.
  _headline->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("ddd, MMM d, yyyy")));
}

void CalendarDatePickerDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: submit(); return;
    default: QWidget::keyPressEvent(event);
  }
}

void CalendarDatePickerDialog::submit() {
  if (_close) _close(_selected);
}

void CalendarDatePickerDialog::cancel() {
  if (_close) _close(std::nullopt);
}

QWidget* showCalendarDatePicker(QWidget* context, CalendarDate initial, CalendarDatePickerOptions options,
                                std::function<void(std::optional<CalendarDate>)> onResult) {
  // Shared by the two callbacks below, which outlive this call.
  auto result = std::make_shared<std::optional<CalendarDate>>();
  return showBlurredDialog(
      context,
      [initial, options, result](const DialogClose& close) -> QWidget* {
        auto* dialog = new CalendarDatePickerDialog(initial, options, [close, result](std::optional<CalendarDate> d) {
          *result = d;
          // The close value only says that a day was chosen; the day itself travels in result.
          close(d ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
        });
        return dialog;
      },
      [result, onResult = std::move(onResult)](std::optional<QVariant> value) {
        // A close without a value gives none, whichever way the dialog was dismissed.
        if (onResult) onResult(value ? *result : std::nullopt);
      });
}

QWidget* showCalendarDatePicker(QWidget* context, state::ProviderContainer& container, CalendarDate initial,
                                CalendarDate firstDate, CalendarDate lastDate,
                                std::function<void(std::optional<CalendarDate>)> onResult) {
  CalendarDatePickerOptions options;
  options.firstDate = firstDate;
  options.lastDate = lastDate;
  options.firstDayOfWeek =
      state::displaySettingsOrDefault(container.read(state::calendarDisplaySettingsProvider)).firstDayOfWeek;
  return showCalendarDatePicker(context, initial, options, std::move(onResult));
}

}  // namespace vp
