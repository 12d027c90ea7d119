/*
 * Asks for a duration in five whole-number fields and returns it as compact text. The constructor
 * fills the fields from the current text or a suggestion, and submit() adds them up again in
 * seconds. An empty or zero entry is still a result, one whose text is not set, while cancel()
 * gives none, so a caller can tell clearing from dismissing.
 */
#include "presentation/widgets/pickers/holding_time_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/compute/duration_format.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_entry.h"

namespace vp {

HoldingTimeDialog::HoldingTimeDialog(const std::string& currentText, std::optional<std::chrono::seconds> suggested,
                                     std::function<void(std::optional<HoldingTimeResult>)> close, QWidget* parent)
    : QWidget(parent), _close(std::move(close)) {
  setObjectName(QStringLiteral("holdingTimeDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new PickerFrame(380, this);
  frame->setFixedWidth(380);
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(16);
  column->addWidget(pickerTitleRow(QStringLiteral("Holding Time"), nullptr, frame));

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  // The labels, the fill values below and the parts in submit() share this order, as all are
  // matched to _fields by index.
  static const char* const kLabels[] = {"Weeks", "Days", "Hours", "Minutes", "Seconds"};
  for (int i = 0; i < 5; ++i) {
    auto* cell = new QVBoxLayout();
    cell->setSpacing(4);
    auto* label = new QLabel(QString::fromLatin1(kLabels[i]), frame);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::secondaryText.name()));
    cell->addWidget(label);
    auto* edit = new QLineEdit(frame);
    edit->setPlaceholderText(QStringLiteral("0"));
    edit->setAlignment(Qt::AlignCenter);
    // Up to four digits, with no limit per unit, so 90 minutes can be entered. Five fields of 9999
    // make 6947915139 seconds, which is beyond 32 bits but fits a long long.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setMinimumHeight(34);
    edit->setFont(tabularFont(edit->font()));
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #0C0C0E; color: #F5F5F7; border: 1px solid #262A32;"
                                       " border-radius: 8px; padding: 0 4px; }"
                                       "QLineEdit:focus { border-color: #4D9C76; }"));
    // Keys go to the focused field first, so the filter sits on each field to see Enter and Escape
    // before the line edit does.
    edit->installEventFilter(this);
    cell->addWidget(edit);
    row->addLayout(cell, 1);
    _fields[i] = edit;
  }
  column->addLayout(row);
  column->addWidget(pickerButtonsRow([this] { cancel(); }, [this] { submit(); }, frame));
  installEventFilter(this);

  std::optional<long long> fill;
  // Text that parses wins over the suggestion; a suggestion under one second is ignored.
  if (auto parsed = parseDurationFlexible(currentText)) fill = *parsed;
  else if (suggested && suggested->count() >= 1) fill = suggested->count();
  if (fill) {
    const auto f = durationFieldsFromSeconds(*fill);
    const long long values[] = {f.weeks, f.days, f.hours, f.minutes, f.seconds};
    // Zero parts stay empty and show the placeholder: 90061 seconds fills 1 in days, hours,
    // minutes and seconds and leaves weeks blank.
    for (int i = 0; i < 5; ++i)
      if (values[i] != 0) _fields[i]->setText(QString::number(values[i]));
  }
  // Runs once control is back in the event loop. The field is the timer's context, so nothing runs
  // if it is destroyed first.
  QTimer::singleShot(0, _fields[weeks], [edit = _fields[weeks]] { edit->setFocus(); });
}

void HoldingTimeDialog::submit() {
  DurationFields f;
  long long* parts[] = {&f.weeks, &f.days, &f.hours, &f.minutes, &f.seconds};
  // An empty field converts to 0. With 36 hours and 90 minutes the total is 135000 seconds.
  for (int i = 0; i < 5; ++i) *parts[i] = _fields[i]->text().trimmed().toLongLong();
  const long long total = secondsFromDurationFields(f);
  HoldingTimeResult result;
  if (total >= 1) result.text = formatDurationCompact(std::chrono::seconds(total));
  if (_close) _close(result);
}

void HoldingTimeDialog::cancel() {
  if (_close) _close(std::nullopt);
}

bool HoldingTimeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats of a held key are passed on, so an Enter still down from opening the dialog does not
    // submit it.
    if (!key->isAutoRepeat()) {
      if (key->key() == Qt::Key_Escape) {
        cancel();
        // Returning true ends the key here, so no other widget acts on it as well.
        return true;
      }
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        submit();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* showHoldingTimeDialog(QWidget* context, const std::string& currentText,
                               std::optional<std::chrono::seconds> suggested,
                               std::function<void(std::optional<HoldingTimeResult>)> onResult) {
  auto result = std::make_shared<std::optional<HoldingTimeResult>>();
  return showBlurredDialog(
      context,
      [currentText, suggested, result](const DialogClose& close) -> QWidget* {
        // The text and the suggestion are captured by copy, so the builder does not depend on the
        // caller's string.
        return new HoldingTimeDialog(currentText, suggested, [close, result](std::optional<HoldingTimeResult> r) {
          *result = r;
          close(r ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
        });
      },
      [result, onResult = std::move(onResult)](std::optional<QVariant> value) {
        // Until the dialog answers, result is none, and a close without a value gives none too.
        if (onResult) onResult(value ? *result : std::nullopt);
      });
}

}  // namespace vp
