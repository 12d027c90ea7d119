/*
 * Runs the life of a cell editor that works through a dialog, and converts between stored ISO 8601
 * text and date values. The first show schedules openDialog, the layer it returns is kept for
 * cleanup, and the shared reported flag lets a single outcome through. The text readers trim their
 * input and expand the basic form before parsing.
 */
#include "presentation/screens/trades/widgets/cell_editors/dialog_cell_editor.h"

#include <QTimer>

#include <cctype>
#include <cstdio>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

// The bounds test comes first, so true also means that s reaches at least from + count characters
// and may be cut there.
bool digitsAt(std::string_view s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// "20240501T143000Z" -> "2024-05-01T14:30:00Z"; extended texts pass unchanged.
std::string expandBasicForm(std::string_view s) {
  std::string out(s);
  if (!digitsAt(s, 0, 8)) return out;
  out = std::string(s.substr(0, 4)) + "-" + std::string(s.substr(4, 2)) + "-" + std::string(s.substr(6));
  // With the two dashes in, the date fills positions 0 to 9, so a time can start only at 10. A
  // bare "20240501" has nothing there and returns as "2024-05-01".
  const size_t t = out.find_first_of("Tt ", 10);
  if (t != 10) return out;
  std::string_view rest = std::string_view(out).substr(11);
  size_t clock = 0;
  while (clock < rest.size() && std::isdigit(static_cast<unsigned char>(rest[clock]))) ++clock;
  // Only hhmm and hhmmss lack colons. In "14:30Z" the digit run stops after 2, so the time is left
  // alone; "1430Z" gives 4 and becomes "14:30Z".
  if (clock != 4 && clock != 6) return out;
  std::string time = std::string(rest.substr(0, 2)) + ":" + std::string(rest.substr(2, 2));
  if (clock == 6) time += ":" + std::string(rest.substr(4, 2));
  return out.substr(0, 11) + time + std::string(rest.substr(clock));
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

DialogCellEditor::DialogCellEditor(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), _onCancel(std::move(onCancel)) {}

StoredValueDialogEditor::StoredValueDialogEditor(state::ProviderContainer& container,
                                                 std::optional<std::string> initialValue,
                                                 std::function<void(std::string)> onCommit,
                                                 std::function<void()> onCancel, QWidget* parent)
    : DialogCellEditor(std::move(onCancel), parent),
      _container(container),
      _initialValue(std::move(initialValue)),
      _onCommit(std::move(onCommit)) {}

DialogCellEditor::~DialogCellEditor() {
  if (_dialogLayer) {
    // Hidden at once, but deleted from the event loop, because the editor may be destroyed while a
    // handler of the dialog is still running.
    _dialogLayer->hide();
    _dialogLayer->deleteLater();
  }
}

void DialogCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  QPointer<DialogCellEditor> self(this);
  // Qt drops the timer if the editor dies first, and an editor already marked as reported opens
  // nothing.
  QTimer::singleShot(0, this, [self] {
    if (self && !self->_reported) self->_dialogLayer = self->openDialog();
  });
}

// Tests and claims the report in one step, so the first caller wins. It is static because the
// editor may no longer exist when the dialog answers.
bool DialogCellEditor::mayReport(const QPointer<DialogCellEditor>& editor) {
  if (!editor || editor->_reported) return false;
  editor->_reported = true;
  return true;
}

void DialogCellEditor::reportCancel() {
  // Calls a copy, since the callback may destroy this editor and the member with it.
  if (auto onCancel = _onCancel) onCancel();
}

std::optional<CalendarDate> readStoredDate(std::string_view text) {
  const std::string expanded = expandBasicForm(trimmed(text));
  // Parsing and splitting both in UTC keeps a day without a zone as written on every machine. An
  // offset can shift it: "2024-05-01T01:00:00+02:00" is 23:00 UTC the day before, so it gives 30
  // April.
  const auto ms = parseIso8601Ms(expanded, utcZone());
  if (!ms) return std::nullopt;
  const DateTimeFields f = utcFields(*ms);
  return CalendarDate{f.year, f.month, f.day};
}

std::string storedDateText(const CalendarDate& date) {
  DateTimeFields f;
  f.year = date.year;
  f.month = date.month;
  f.day = date.day;
  return isoUtcMs(epochMsFromUtcFields(f));
}

std::string storedTimeText(const TimeOfDayWithSeconds& time, int64_t nowMs) {
  DateTimeFields f = utcFields(nowMs);
  f.hour = time.hour;
  f.minute = time.minute;
  f.second = time.second;
  f.millisecond = 0;
  return isoUtcMs(epochMsFromUtcFields(f));
}

std::optional<int64_t> readStoredInstant(std::string_view text) {
  return parseIso8601Ms(expandBasicForm(trimmed(text)), localZone());
}

}  // namespace vp
